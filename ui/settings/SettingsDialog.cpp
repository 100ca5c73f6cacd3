/*
 * Shows the desktop settings as widgets and passes each change to the preferences at once, so
 * there is no OK or Apply step. The widgets hold no truth of their own: refresh() reloads them
 * from the preferences after changed(), when the speech state changes and at each opening. A write
 * that fails therefore puts the widget back to the stored value. Import, export and the server
 * respawn are only announced by signals for others to carry out.
 */
#include "ui/settings/SettingsDialog.h"

#include "core/Countdown.h"
#include "media/speech/ModuleSpeech.h"
#include "store/DesktopSettings.h"
#include "ui/settings/DesktopPreferences.h"
#include "ui/settings/MomentSoundsSection.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

SettingsDialog::SettingsDialog(DesktopPreferences &preferences, QWidget *parent)
    : QDialog(parent), m_preferences(preferences)
{
    setWindowTitle(QStringLiteral("Nastavení"));

    m_notifications = new QCheckBox(QStringLiteral("Oznámení na ploše"), this);
    m_warning = new QComboBox(this);
    // The minutes travel as item data, since the position in the list says nothing about them.
    for (int minutes : DesktopSettingsStore::warningChoices())
        m_warning->addItem(warningChoiceText(minutes), minutes);
    m_speech = new QCheckBox(QStringLiteral("Hlasová oznámení"), this);
    m_speechReason = new QLabel(this);
    m_speechReason->setTextFormat(Qt::PlainText);  // the reason may quote an engine's name and words
    m_speechReason->setWordWrap(true);
    // Wide enough that a reason wraps into a few lines, not into a column;
    // as tall as its lines need.
    m_speechReason->setMinimumWidth(m_speechReason->fontMetrics().averageCharWidth() * 45);
    m_speechReason->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::MinimumExpanding);
    m_list = new QCheckBox(QStringLiteral("Seznam navrchu"), this);
    m_list->setToolTip(QStringLiteral("Okno „Nejbližší spawny“ nad ostatními okny; v hlavním okně "
                                      "ho zobrazí a skryje %1.")
                           .arg(DesktopPreferences::ListShortcut.toString(QKeySequence::NativeText)));
    m_clickThrough = new QCheckBox(QStringLiteral("Propouštět kliknutí"), this);
    m_clickThrough->setToolTip(QStringLiteral("Kliknutí do seznamu dostane okno pod ním (hra)."));
    m_opacity = new QSpinBox(this);
    m_opacity->setRange(DesktopSettingsStore::MinimumOpacity, 100);
    m_opacity->setSuffix(QStringLiteral(" %"));
    m_opacity->setAccessibleName(QStringLiteral("Neprůhlednost seznamu"));

    m_colourBlind = new QCheckBox(QStringLiteral("Barvy pro barvoslepé"), this);
    m_colourBlind->setToolTip(QStringLiteral("Dlaždice a seznam navrchu v barvách, které od sebe rozliší i "
                                             "barvoslepí: modrá před minimem, žlutá po minimu, rezavá po průměru, "
                                             "šedá po maximu."));

    // Made without a parent: the outer layout takes it over in addLayout() below.
    auto *form = new QFormLayout;
    form->addRow(m_notifications);
    form->addRow(QStringLiteral("Upozornit předem"), m_warning);
    form->addRow(m_speech);
    form->addRow(m_speechReason);
    form->addRow(m_list);
    form->addRow(m_clickThrough);
    form->addRow(QStringLiteral("Neprůhlednost seznamu"), m_opacity);
    form->addRow(m_colourBlind);
    // Made before the buttons below it, so Tab reaches it first.
    m_momentSounds = new MomentSoundsSection(m_preferences, this);
    // Buttons with the action role leave the dialog open; only the one with the reject role closes
    // it, through rejected().
    auto *buttons = new QDialogButtonBox(this);
    QPushButton *importButton = buttons->addButton(QStringLiteral("Importovat…"), QDialogButtonBox::ActionRole);
    QPushButton *exportButton = buttons->addButton(QStringLiteral("Exportovat…"), QDialogButtonBox::ActionRole);
    importButton->setToolTip(QStringLiteral("Načte jména, respawny, nápovědy a časy zabití z exportu registru "
                                            "nebo z user.reg Wine."));
    exportButton->setToolTip(QStringLiteral("Uloží upravené dlaždice do souboru .reg pro Editor registru."));
    connect(importButton, &QPushButton::clicked, this, &SettingsDialog::importRequested);
    connect(exportButton, &QPushButton::clicked, this, &SettingsDialog::exportRequested);
    QPushButton *respawnButton = buttons->addButton(QStringLiteral("Respawn serveru…"), QDialogButtonBox::ActionRole);
    respawnButton->setToolTip(QStringLiteral("Vynásobí respawn všech náhodných dlaždic, nebo vrátí výchozí."));
    connect(respawnButton, &QPushButton::clicked, this, &SettingsDialog::serverRespawnRequested);
    buttons->addButton(QStringLiteral("Zavřít"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_momentSounds);
    // The extra section comes first, then the added ones in their order. Either kind may yield
    // nullptr, which takes no place in the layout.
    if (QWidget *section = m_preferences.makeExtraSection(this))
        layout->addWidget(section);
    for (const auto &make : m_preferences.sections())
        if (QWidget *section = make(this))
            layout->addWidget(section);
    layout->addWidget(buttons);

    // The setters' bool result is dropped by the connection; a refusal comes back through
    // changed() instead.
    connect(m_notifications, &QCheckBox::toggled, &m_preferences, &DesktopPreferences::setNotifications);
    // activated() fires only for the user's own choice, unlike toggled() and valueChanged(), which
    // also follow changes made by code.
    connect(m_warning, &QComboBox::activated, this,
            [this](int index) { m_preferences.setWarningMinutes(m_warning->itemData(index).toInt()); });
    connect(m_speech, &QCheckBox::toggled, &m_preferences, &DesktopPreferences::setSpeech);
    connect(m_list, &QCheckBox::toggled, &m_preferences, &DesktopPreferences::setListOnTop);
    connect(m_clickThrough, &QCheckBox::toggled, &m_preferences, &DesktopPreferences::setClickThrough);
    connect(m_opacity, &QSpinBox::valueChanged, &m_preferences, &DesktopPreferences::setListOpacity);
    connect(m_colourBlind, &QCheckBox::toggled, &m_preferences, &DesktopPreferences::setColourBlind);
    connect(&m_preferences, &DesktopPreferences::changed, this, &SettingsDialog::refresh);
    // The voice check may finish while the dialog is open; this then enables the checkbox or shows
    // the reason without a reopening.
    connect(&m_preferences.speech(), &ModuleSpeech::stateChanged, this, &SettingsDialog::refresh);
    // The first fill, with the signals of the widgets blocked, so opening the dialog writes
    // nothing to the store.
    refresh();
}

void SettingsDialog::showEvent(QShowEvent *event)
{
    // Whether Czech can be spoken is asked at every opening: a voice may
    // have been installed, or a speech server started, since the last one.
    m_preferences.speech().recheck();
    // Shows the state recheck() has left; a later result arrives through stateChanged. Qt already
    // counts the dialog as visible here, so this call also fits its height.
    refresh();
    QDialog::showEvent(event);
}

// Grows the dialog when a longer speech reason needs more lines, and never shrinks it: at a height
// of 600 a need of 640 resizes it to 640, while a need of 500 leaves it as the user has it. The
// width is kept.
void SettingsDialog::fitContents()
{
    QLayout *box = layout();
    if (!box)
        return;
    // Drops the cached sizes and lays out at once. Otherwise the height below could still be that
    // of the previous reason, as Qt would redo the layout only later from the event loop.
    box->invalidate();
    box->activate();
    // A wrapping label makes the height depend on the width, so it is asked for the present width;
    // the plain size hint applies only when nothing in the layout wraps.
    const int needed = box->hasHeightForWidth() ? box->totalHeightForWidth(width()) : box->totalSizeHint().height();
    if (needed > height())
        resize(width(), needed);
}

void SettingsDialog::refresh()
{
    // Without the blockers setChecked() and setValue() would emit their change signals, which
    // write the store and emit changed(), leading back here. They hold until the function returns.
    const QSignalBlocker blockers[] = {QSignalBlocker(m_notifications), QSignalBlocker(m_warning),
                                       QSignalBlocker(m_speech),         QSignalBlocker(m_list),
                                       QSignalBlocker(m_clickThrough),   QSignalBlocker(m_opacity),
                                       QSignalBlocker(m_colourBlind)};
    m_notifications->setChecked(m_preferences.notificationsOn());
    // A stored value that is not among the choices gives index -1, and the box then shows no
    // choice.
    m_warning->setCurrentIndex(m_warning->findData(m_preferences.warningMinutes()));
    // The stored wish is shown even while the checkbox is disabled below, so a missing voice does
    // not look like speech switched off.
    m_speech->setChecked(m_preferences.speechOn());
    m_list->setChecked(m_preferences.listOnTop());
    m_clickThrough->setChecked(m_preferences.clickThrough());
    m_opacity->setValue(m_preferences.listOpacity());
    m_colourBlind->setChecked(m_preferences.colourBlind());

    const ModuleSpeech &speech = m_preferences.speech();
    // Speech can be switched only in the Ready state; the others disable the checkbox and say why.
    switch (speech.state()) {
    case ModuleSpeech::State::NotLoaded:
    case ModuleSpeech::State::Loading:
        m_speech->setEnabled(false);
        m_speechReason->setText(QStringLiteral("Zjišťuji, zda je k dispozici český hlas…"));
        break;
    case ModuleSpeech::State::Ready:
        m_speech->setEnabled(true);
        m_speechReason->clear();
        break;
    case ModuleSpeech::State::Unavailable: {
        constexpr qsizetype MaxDetailLength = 300;  // characters of the engine's words shown
        m_speech->setEnabled(false);
        // The engine's words come from outside and are often English: only
        // as a bounded detail after the Czech reason.
        const QString detail = speech.unavailableDetail().simplified();
        // simplified() has folded line breaks and runs of spaces, so a detail of blanks alone
        // counts as none; one of 450 characters is cut to 300. Passing both texts to a single
        // arg() fills the places in one pass, so a "%2" inside the reason is not taken for a place
        // to fill.
        m_speechReason->setText(detail.isEmpty() ? speech.unavailableReason()
                                                 : QStringLiteral("%1 (hlášení výstupu: %2)")
                                                       .arg(speech.unavailableReason(), detail.left(MaxDetailLength)));
        break;
    }
    }
    // An empty label is hidden, so that it takes no room in the form when speech is ready.
    m_speechReason->setVisible(!m_speechReason->text().isEmpty());
    // Before the dialog is shown there is no user-chosen size to correct; showEvent() calls
    // refresh() again.
    if (isVisible())
        fitContents();
}
