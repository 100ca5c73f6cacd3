/*
 * Puts the program in the system tray, with the next spawns in the tooltip and a menu for the
 * window, the alarm, notifications and the warning time. Model changes are filtered by what they
 * can alter, then gathered by a zero-length timer that renews the tooltip if it is stale and the
 * menu if it is open. The menu is also renewed each time it opens, reading its ticks from the
 * window, the notifier and the model. Choices that are stored go to the store first and take
 * effect only if the write succeeds.
 */
#include "ui/tray/TrayIcon.h"

#include "core/Clock.h"
#include "core/Countdown.h"
#include "core/NextSpawns.h"
#include "core/SlotModel.h"
#include "notify/DesktopNotifier.h"
#include "store/DesktopSettings.h"
#include "store/StoreError.h"
#include "ui/MessageSink.h"
#include "ui/TForm1.h"
#include "ui/history/UndoHistory.h"

#include <QActionGroup>
#include <QCheckBox>
#include <QCoreApplication>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>

#include <utility>

TrayIcon::TrayIcon(TForm1 &window, SlotModel &model, DesktopSettingsStore &settings, DesktopNotifier &notifier,
                   MessageSink &messages, QObject *parent)
    : QObject(parent), m_window(window), m_model(model), m_settings(settings), m_notifier(notifier),
      m_messages(messages)
{
    // The menu has no parent and setContextMenu() does not take ownership, so the destructor
    // deletes it.
    m_menu = new QMenu;
    buildMenu();
    m_icon = new QSystemTrayIcon(m_window.windowIcon(), this);
    m_icon->setContextMenu(m_menu);
    connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Trigger is the plain click; the click that opens the menu has another reason and leaves
        // the window alone.
        if (reason == QSystemTrayIcon::Trigger)
            toggleWindow();
    });

    // 56 changes in one tick make one refresh, after the tick.
    m_refresh = new QTimer(this);
    m_refresh->setSingleShot(true);
    m_refresh->setInterval(0);
    connect(m_refresh, &QTimer::timeout, this, [this] {
        // Cleared as it is read, so a later refresh for the menu alone does not redo the tooltip.
        if (std::exchange(m_toolTipStale, false))
            refreshToolTip();
        // A menu on screen follows at once; a closed one is rebuilt as it opens.
        if (m_menu->isVisible())
            refreshMenu();
    });
    // An ordinary second of a countdown, for instance, starts the timer only while the menu is
    // open, and leaves the tooltip as it is.
    connect(&m_model, &SlotModel::slotChanged, m_refresh, [this](int slot, SlotModel::Changes changes) {
        // The tooltip lists names and spawn windows, which only a kill, a
        // reset, new settings or a new stage change; the menu also shows the
        // time left. A blink step only recolours elapsed tiles, which the
        // lists leave out.
        if (SlotModel::affectsSchedule(changes))
            m_toolTipStale = true;
        else if (!m_menu->isVisible() || (changes == SlotModel::Colour && !m_model.isCountingDown(slot)))
            return;
        m_refresh->start();
    });
    refreshToolTip();
}

TrayIcon::~TrayIcon()
{
    // The icon refers to the menu: it goes first.
    delete m_icon;
    delete m_menu;
}

void TrayIcon::buildMenu()
{
    m_heading = m_menu->addAction(nextSpawnsHeading());
    m_heading->setEnabled(false);
    // refreshMenu() inserts the spawns before this separator, which keeps them under the heading.
    m_entriesEnd = m_menu->addSeparator();

    m_showHide = m_menu->addAction(QString());
    connect(m_showHide, &QAction::triggered, this, &TrayIcon::toggleWindow);

    // Checking the window's box runs its own handler (store, panel).
    m_alarm = m_menu->addAction(QStringLiteral("Budík"));
    m_alarm->setCheckable(true);
    // triggered() comes from the user's click and not from setChecked(), so the ticks set in
    // refreshMenu() do not run the handlers.
    connect(m_alarm, &QAction::triggered, this, [this](bool on) { m_window.budikbox->setChecked(on); });

    m_notifications = m_menu->addAction(QStringLiteral("Oznámení na ploše"));
    m_notifications->setCheckable(true);
    connect(m_notifications, &QAction::triggered, this, &TrayIcon::setNotifications);

    QMenu *warning = m_menu->addMenu(QStringLiteral("Upozornit předem"));
    m_warningGroup = new QActionGroup(warning);
    m_warningGroup->setExclusive(true);
    for (int minutes : DesktopSettingsStore::warningChoices()) {
        QAction *choice = warning->addAction(warningChoiceText(minutes));
        choice->setCheckable(true);
        choice->setData(minutes);
        m_warningGroup->addAction(choice);
        connect(choice, &QAction::triggered, this, [this, minutes] { setWarningMinutes(minutes); });
    }

    // The window's undo and its history, for every boss.
    m_menu->addSeparator();
    m_menu->addAction(m_window.undoHistory().undoAction());
    connect(m_menu->addAction(QStringLiteral("Historie…")), &QAction::triggered, this,
            [this] { m_window.guarded([this] { m_window.HistorieClick(nullptr); }); });

    m_menu->addSeparator();
    m_quit = m_menu->addAction(QStringLiteral("Ukončit"));
    // Queued, so the application quits from the event loop, after the click has been dealt with.
    connect(m_quit, &QAction::triggered, qApp, &QCoreApplication::quit, Qt::QueuedConnection);

    connect(m_menu, &QMenu::aboutToShow, this, &TrayIcon::refreshMenu);
    // Last, because it uses the actions made above; it also gives the show or hide entry its first
    // text.
    refreshMenu();
}

// Puts the status, the members and then the action above the quit entry. Call it once, and before
// setGuildStatus(): the two lines start hidden, and a status set earlier reaches only the tooltip.
void TrayIcon::addGuildAction(QAction *action)
{
    m_guildStatus = new QAction(m_menu);
    m_guildMembers = new QAction(m_menu);
    for (QAction *line : {m_guildStatus, m_guildMembers}) {
        line->setEnabled(false);
        line->setVisible(false);
        m_menu->insertAction(m_quit, line);
    }
    m_menu->insertAction(m_quit, action);
}

// An empty status hides both lines, even when members are given. A name "Tom & Eva" is set as "Tom
// && Eva" and so shown with one "&".
void TrayIcon::setGuildStatus(const QString &status, const QStringList &members)
{
    m_guildStatusText = status;
    if (m_guildStatus) {
        m_guildStatus->setText(QStringLiteral("Cech: ") + status);
        m_guildStatus->setVisible(!status.isEmpty());
        // Names from the network (validated by the sync) as plain text: a
        // "&" would otherwise become a mnemonic.
        m_guildMembers->setText(QStringLiteral("Online: ")
                                + members.join(QStringLiteral(", ")).replace(u'&', QStringLiteral("&&")));
        m_guildMembers->setVisible(!status.isEmpty() && !members.isEmpty());
    }
    refreshToolTip();
}

void TrayIcon::refreshToolTip()
{
    QStringList lines = trayToolTipLines(m_model, m_model.clock().now());
    // With no spawn to list the heading is left out and a name stands in, so the tooltip is not
    // empty.
    if (lines.isEmpty())
        lines << QStringLiteral("Quorvantel");
    else
        lines.prepend(nextSpawnsHeading());
    if (!m_guildStatusText.isEmpty())
        lines << QStringLiteral("Cech: ") + m_guildStatusText;
    m_icon->setToolTip(lines.join(QLatin1Char('\n')));
}

void TrayIcon::refreshMenu()
{
    // The old entries leave the menu and are freed before new ones are made, so m_entries holds
    // just those on show.
    for (QAction *entry : std::as_const(m_entries)) {
        m_menu->removeAction(entry);
        delete entry;
    }
    m_entries.clear();
    for (const NextSpawn &spawn : nextSpawns(m_model, m_model.clock().now(), MenuEntries)) {
        auto *entry = new QAction(spawn.name + QStringLiteral("  ") + spawn.window + QStringLiteral("  zbývá ")
                                      + spawn.left,
                                  m_menu);
        entry->setEnabled(false);
        m_menu->insertAction(m_entriesEnd, entry);
        m_entries.append(entry);
    }

    // Read afresh each time, since the window, the box, the notifier and the model can change
    // without this menu.
    m_showHide->setText(m_window.isVisible() ? QStringLiteral("Skrýt okno") : QStringLiteral("Zobrazit okno"));
    m_alarm->setChecked(m_window.budikbox->isChecked());
    m_notifications->setChecked(m_notifier.isEnabled());
    for (QAction *choice : m_warningGroup->actions())
        choice->setChecked(choice->data().toInt() == m_model.warningMinutes());
}

void TrayIcon::toggleWindow()
{
    if (m_window.isVisible()) {
        m_window.hide();
        return;
    }
    m_window.show();
    m_window.raise();
    m_window.activateWindow();
}

void TrayIcon::setNotifications(bool on)
{
    // The store first: after a refused write the setting stays as it was.
    try {
        m_settings.writeNotifications(on);
    } catch (const StoreError &error) {
        m_messages.showError(error.message());
        // The click has already flipped the tick; this sets it back to what the notifier says.
        refreshMenu();
        return;
    }
    m_notifier.setEnabled(on);
}

// The model is told only after the store has taken the value. With 5 set and a refused 10, the
// model keeps 5 and refreshMenu() moves the tick from 10 back to 5.
void TrayIcon::setWarningMinutes(int minutes)
{
    try {
        m_settings.writeWarningMinutes(minutes);
    } catch (const StoreError &error) {
        m_messages.showError(error.message());
        refreshMenu();
        return;
    }
    m_model.setWarningMinutes(minutes);
}
