/*
 * Builds the program's window and brings it to life at start-up. The constructor first makes the
 * widgets, timers and menu, then takes the alarm latch, reads the store, and creates and restores
 * the tiles one by one from that reading. After that, signals do the work: connectHandlers leads
 * timers, buttons and menu entries through guarded, which turns a StoreError into a message, to
 * the window's handler methods, while the model's signals lead to painting, ringing and the tick
 * timers. The order of the constructor's steps matters, because some connections must catch the
 * changes that the restore makes and one must miss them.
 */
#include "ui/TForm1.h"

#include "ui/alarm/OpenDialog.h"
#include "store/SettingsStore.h"
#include "ui/KillTimeDialog.h"
#include "ui/MessageSink.h"
#include "core/TickScheduler.h"
#include "ui/TileWidgets.h"
#include "ui/VclColor.h"
#include "ui/history/UndoHistory.h"

#include <QuorvantelVersion.h>

#include <QAction>
#include <QCheckBox>
#include <QGuiApplication>
#include <QImageReader>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace {

const QString Caption = QStringLiteral("Quorvantel verze " QUORVANTEL_RELEASE " – freeware, šiřte volně");

template<typename Widget>
Widget *place(Widget *widget, const QString &objectName, const QRect &geometry)
{
    widget->setObjectName(objectName);
    widget->setGeometry(geometry);
    return widget;
}

QPushButton *makeButton(QWidget *parent, const QString &name, const QRect &geometry,
                        const QString &caption, const QString &hint)
{
    auto *button = place(new QPushButton(caption, parent), name, geometry);
    button->setToolTip(hint);
    return button;
}

// Changes the Window colour in a copy of the box's palette. A child widget does not fill its own
// background by default, so without the auto-fill the colour would not show.
void paintBoxColour(QCheckBox *box, TColor colour)
{
    QPalette palette = box->palette();
    palette.setColor(QPalette::Window, toQColor(colour));
    box->setPalette(palette);
    box->setBackgroundRole(QPalette::Window);
    box->setAutoFillBackground(true);
}

// ButtonFace stands for no colour of its own: such a box is left unpainted and shows what lies
// behind it.
QCheckBox *makeCheckBox(QWidget *parent, const QString &name, const QRect &geometry,
                        const QString &caption, const QString &hint, TColor colour)
{
    auto *box = place(new QCheckBox(caption, parent), name, geometry);
    box->setToolTip(hint);
    if (colour != TileColor::ButtonFace)
        paintBoxColour(box, colour);
    return box;
}

QTimer *makeTimer(QObject *parent, const QString &name, int interval)
{
    auto *timer = new QTimer(parent);
    timer->setObjectName(name);
    timer->setInterval(interval);
    return timer;
}

} // namespace

// `slots`, m_model and m_store are references to what the services hold, so the model and the
// store must outlive the window.
TForm1::TForm1(const Services &services, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint
                          | Qt::MSWindowsFixedSizeDialogHint),
      slots(services.model.countdowns()), slotCount(services.model.count()), m_services(services),
      m_model(services.model), m_store(services.store), m_facePictures(std::make_unique<TileFacePictures>())
{
    // The start-up sequence. Nothing rings while the tiles are restored: the
    // latch is set before anything else and released by `delay` 2 s later.
    createComponents();
    m_model.setAlarmLatch(true);
    delay->start();
    // Connected after delayTimer (in connectHandlers), and slots run in the order of connection,
    // so that handler has run when startupFinished goes out. Single-shot, so a later run of
    // `delay` does not announce the start-up again.
    connect(delay, &QTimer::timeout, this, &TForm1::startupFinished, Qt::SingleShotConnection);
    CheckStoreVersion();
    m_undoHistory = new UndoHistory(m_model, m_store, m_services.messages, this);
    m_undoHistory->setAlarmPanel({[this] { return shownAlarmPanel(); },
                                  [this](const AlarmPanelState &state) { showAlarmPanel(state); }});
    Menu->addAction(m_undoHistory->undoAction());
    // Ctrl+Z and Ctrl+Shift+Z anywhere in the window.
    addActions({m_undoHistory->undoAction(), m_undoHistory->redoAction()});
    // Read once for everything: the alarm panel, the tiles and the list of problems come from the
    // same state of the store.
    const StoredSettings stored = m_store.load(slotCount);
    m_startupProblems = stored.problems;
    LoadAlarmSettings(stored);
    // Connected before the tiles exist, so that each LoadSlot below can paint what it changes in
    // the model; paintSlot ignores a slot without a panel.
    connect(&m_model, &SlotModel::slotChanged, this, &TForm1::paintSlot);
    connect(&m_model, &SlotModel::ringMomentReached, this, &TForm1::ringMoment);
    // The ring-time boxes show the stage colours they ring at.
    connect(&m_model, &SlotModel::paletteChanged, this, [this] {
        const StagePalette palette = m_model.palette();
        paintBoxColour(minbox, paletteColour(TileColor::MinimumReached, palette));
        paintBoxColour(prubox, paletteColour(TileColor::AverageReached, palette));
        paintBoxColour(maxbox, paletteColour(TileColor::MaximumReached, palette));
    });
    // Slots are numbered row by row: slot = row * GridColumns + column, so slot GridColumns opens
    // the second row.
    int slot = 0;
    for (int row = 0; row < GridRows; ++row) {
        for (int column = 0; column < GridColumns; ++column, ++slot) {
            if (slot >= slotCount)
                continue;
            // The tile must exist before LoadSlot, or paintSlot would drop the restored state.
            CreateSlotTile(slot, column, row);
            LoadSlot(slot, stored.slots[slot]);
        }
    }
    arrangeTabOrder();
    // Connected only after the restore, so its many changes do not each ask for a new schedule;
    // the single update() below takes account of all restored tiles. Being connected after
    // paintSlot, it runs when the tile is already painted.
    connect(&m_model, &SlotModel::slotChanged, this, [this](int, SlotModel::Changes changes) {
        if (SlotModel::affectsSchedule(changes))
            m_ticks->requestUpdate();
    });
    m_ticks->update();
    // Queued, so the modal boxes open from the event loop and not inside the constructor, when the
    // window is not shown yet.
    if (!m_startupProblems.isEmpty() || !m_startupNotices.isEmpty())
        QMetaObject::invokeMethod(this, &TForm1::reportStartupProblems, Qt::QueuedConnection);
}

// Defined here and not in the header, where TileFacePictures is only declared: the unique_ptr
// needs the full type to delete it.
TForm1::~TForm1() = default;

// Creates what the rest of the constructor builds on, with connectHandlers last because it takes
// the widgets, actions and timers for granted. The tiles come later, from the constructor.
void TForm1::createComponents()
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(Caption);
    // Qt's own PNG reader, without letting every image plugin (GIF, ICO,
    // JPEG, ...) be loaded to probe the file first.
    QImageReader icon(QStringLiteral(":/quorvantel.png"), "png");
    icon.setAutoDetectImageFormat(false);
    setWindowIcon(QIcon(QPixmap::fromImage(icon.read())));
    setFixedSize(1044, 674);
    move(256, 237);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, toQColor(TileColor::WindowBackground));
    setPalette(palette);
    setAutoFillBackground(true);
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(11);
    setFont(font);

    // The latch must hold a full two seconds and the countdown ticks should
    // fall on their second: Qt's default coarse timers may fire 5 % early.
    Timer1 = makeTimer(this, QStringLiteral("Timer1"), TickPeriod::Timer1);
    blik = makeTimer(this, QStringLiteral("blik"), TickPeriod::Blink);
    Timer2 = makeTimer(this, QStringLiteral("Timer2"), TickPeriod::Timer2);
    delay = makeTimer(this, QStringLiteral("delay"), 2000);
    // With coarse timing `delay` could end after 1900 ms and a one-second tick come 50 ms early.
    // Timer1 stays coarse, where 5 % of its minute is 3 s.
    for (QTimer *timer : {blik, Timer2, delay})
        timer->setTimerType(Qt::PreciseTimer);
    // The tick timers run while a tile needs them, each on its phase; added
    // before their handlers are connected.
    m_ticks = new TickScheduler(this);
    m_ticks->add(Timer1, [this] { return m_model.needsRandomTicks(); });
    m_ticks->add(Timer2, [this] { return m_model.needsFixedTicks(); });
    m_ticks->add(blik, [this] { return m_model.needsBlink(); });

    Menu = new PopupMenu(this);
    Menu->setObjectName(QStringLiteral("Menu"));
    Upravit = Menu->addAction(QStringLiteral("Upravit"));
    Ulozit = Menu->addAction(QStringLiteral("Uložit"));
    Default = Menu->addAction(QStringLiteral("Původní"));
    Upravit->setObjectName(QStringLiteral("Upravit"));
    Ulozit->setObjectName(QStringLiteral("Ulozit"));
    Default->setObjectName(QStringLiteral("Default"));
    Menu->addSeparator();
    ZabitV = Menu->addAction(QStringLiteral("Zabit v…"));
    ZabitV->setObjectName(QStringLiteral("ZabitV"));
    Historie = Menu->addAction(QStringLiteral("Historie…"));
    Historie->setObjectName(QStringLiteral("Historie"));
    // Not for a tile in edit mode: its settings are not yet saved.
    connect(Menu, &QMenu::aboutToShow, this, [this] {
        // Read as the menu opens, since one menu serves all the tiles. The -1 for no tile is
        // tested first, so isEditing never gets it as a slot.
        const int slot = popupSlot();
        ZabitV->setEnabled(slot >= 0 && !m_model.isEditing(slot));
    });
    askKillTime = [this](const QString &boss, QTime preset, bool withSeconds) {
        return KillTimeDialog::ask(this, boss, preset, withSeconds);
    };

    OpenDialog1 = new OpenDialog(this);
    OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));

    // The pictures first: the tiles created later lie above them.
    obrazek = place(new QLabel(this), QStringLiteral("obrazek"), QRect(18, 18, 871, 565));
    popis = place(new QLabel(this), QStringLiteral("popis"), QRect(18, 18, 871, 565));
    for (QLabel *picture : {obrazek, popis}) {
        picture->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        picture->hide();
    }
    createOptionColumn();
    connectHandlers();
}

// The ring-time controls are children of the `options` panel and placed relative to it: minbox at
// (10, 236) appears at (920, 250) in the window. The other controls are children of the window,
// made after the panel and so lying above it.
void TForm1::createOptionColumn()
{
    options = place(new TilePanel(this), QStringLiteral("options"), QRect(910, 14, 121, 385));
    caszvoneni = place(new QLabel(QStringLiteral("Čas zvonění:"), options), QStringLiteral("caszvoneni"),
                       QRect(12, 212, 62, 13));
    caszvoneni->adjustSize();
    // Above 1x the outline face stands in for the bitmap one (ui/Fonts.cpp),
    // and its caron (the "Č") rises above its ascent: room for it, with a
    // pixel to spare for the scaled rounding.
    if (qGuiApp->devicePixelRatio() > 1.0) {
        const QFontMetrics metrics = caszvoneni->fontMetrics();
        // tightBoundingRect measures from the baseline, upwards negative: a top of -12 with an
        // ascent of 10 gives an overshoot of 2 and a margin of 3. Ink that stays within the ascent
        // gives a margin of 1.
        const int overshoot = -metrics.tightBoundingRect(caszvoneni->text()).top() - metrics.ascent();
        caszvoneni->setContentsMargins(0, qMax(0, overshoot) + 1, 0, 0);
        caszvoneni->adjustSize();
    }
    caszvoneni->setEnabled(false);
    minbox = makeCheckBox(options, QStringLiteral("minbox"), QRect(10, 236, 97, 17),
                          QStringLiteral("minimální doba"),
                          QStringLiteral("Barva tlačítka při dosažení minimální doby respawnu (od této doby "
                                         "se může MVP kdykoli objevit)"),
                          TileColor::MinimumReached);
    prubox = makeCheckBox(options, QStringLiteral("prubox"), QRect(10, 264, 97, 17),
                          QStringLiteral("průměrná doba"),
                          QStringLiteral("Barva tlačítka při dosažení průměrné doby respawnu (50% šance na spawn)"),
                          TileColor::AverageReached);
    maxbox = makeCheckBox(options, QStringLiteral("maxbox"), QRect(10, 290, 97, 17),
                          QStringLiteral("maximální doba"),
                          QStringLiteral("Barva tlačítka při maximální době respawnu (100% šance na spawn)"),
                          TileColor::MaximumReached);
    uloz_budik = makeButton(options, QStringLiteral("uloz_budik"), QRect(40, 316, 37, 25),
                            QStringLiteral("Ulož"), QStringLiteral("Uloží nastavení budíku do registru"));
    // No handler runs for this: the toggled signals are connected later, in connectHandlers.
    prubox->setChecked(true);
    // These and the three controls at the end of the method start disabled; of the alarm's
    // controls only budikbox can be used at first.
    for (QWidget *control : std::initializer_list<QWidget *>{minbox, prubox, maxbox, uloz_budik})
        control->setEnabled(false);

    vymazall = makeButton(this, QStringLiteral("vymazall"), QRect(928, 64, 83, 25),
                          QStringLiteral("Vymazat registr"), QStringLiteral("Smaže veškeré nastavení "));
    budikbox = makeCheckBox(this, QStringLiteral("budikbox"), QRect(926, 110, 51, 17), QStringLiteral("Budík"),
                            QStringLiteral("Zapne/Vypne budík"), TileColor::ButtonFace);
    cesta = makeButton(this, QStringLiteral("cesta"), QRect(921, 160, 99, 25),
                       QStringLiteral("Nahrát vlastní zvuk"), QStringLiteral("Nahraje vlastní zvuk budíku"));
    vlastnibox = makeCheckBox(this, QStringLiteral("vlastnibox"), QRect(926, 136, 77, 17),
                              QStringLiteral("Vlastní zvuk"),
                              QStringLiteral("Umožní nahrát vlastní zvuk budíku (formát wav)"), TileColor::ButtonFace);
    prehrat = makeButton(this, QStringLiteral("prehrat"), QRect(932, 190, 73, 25), QStringLiteral("Přehrát"),
                         QString());
    napoveda = makeButton(this, QStringLiteral("napoveda"), QRect(934, 364, 75, 25), QStringLiteral("Nápověda"),
                          QStringLiteral("Zobrazí nápovědu"));
    porestartu_but = makeButton(this, QStringLiteral("porestartu_but"), QRect(932, 26, 75, 25),
                                QStringLiteral("Po restartu"),
                                QStringLiteral("Zkrátí průměrnou dobu respawnu na polovinu (kromě pevných)."));
    for (QWidget *control : std::initializer_list<QWidget *>{cesta, vlastnibox, prehrat})
        control->setEnabled(false);

}

void TForm1::connectHandlers()
{
    // Wraps a handler method in a slot without parameters, so the same form fits timeout, clicked,
    // triggered and toggled. sender() is asked while the slot runs, the only time it is valid, and
    // the inner lambda holds the method pointer by value, since it outlives this call.
    auto handle = [this](auto handler) {
        return [this, handler] { guarded([&] { (this->*handler)(sender()); }); };
    };
    // The model follows the alarm boxes at once (before their handlers run):
    // the ring decision reads its copy.
    for (QCheckBox *box : {budikbox, vlastnibox, minbox, prubox, maxbox})
        connect(box, &QCheckBox::toggled, this, [this] { m_model.setAlarmFlags(checkedAlarmFlags()); });
    connect(Timer1, &QTimer::timeout, this, handle(&TForm1::Timer1Timer));
    connect(Timer2, &QTimer::timeout, this, handle(&TForm1::Timer2Timer));
    connect(blik, &QTimer::timeout, this, handle(&TForm1::blikTimer));
    connect(delay, &QTimer::timeout, this, handle(&TForm1::delayTimer));
    connect(Upravit, &QAction::triggered, this, handle(&TForm1::Uprav));
    connect(Ulozit, &QAction::triggered, this, handle(&TForm1::Uloz));
    connect(Default, &QAction::triggered, this, handle(&TForm1::Puvodni));
    connect(ZabitV, &QAction::triggered, this, handle(&TForm1::ZabitVClick));
    connect(Historie, &QAction::triggered, this, handle(&TForm1::HistorieClick));
    connect(vymazall, &QPushButton::clicked, this, handle(&TForm1::vymazallClick));
    connect(porestartu_but, &QPushButton::clicked, this, handle(&TForm1::porestartu_butClick));
    // A check box's handler runs on every change of its state, also when the
    // program makes it (the restore of the alarm settings relies on that).
    connect(budikbox, &QCheckBox::toggled, this, handle(&TForm1::budikboxClick));
    connect(vlastnibox, &QCheckBox::toggled, this, handle(&TForm1::vlastniboxClick));
    connect(cesta, &QPushButton::clicked, this, handle(&TForm1::cestaClick));
    connect(uloz_budik, &QPushButton::clicked, this, handle(&TForm1::uloz_budikClick));
    connect(prehrat, &QPushButton::clicked, this, handle(&TForm1::prehratClick));
    connect(napoveda, &QPushButton::clicked, this, handle(&TForm1::napovedaClick));
}

void TForm1::showError(const QString &message)
{
    m_services.messages.showError(message);
}

void TForm1::reportStartupProblems()
{
    // std::exchange empties each list before its first box opens, so nothing is shown twice even
    // if this runs again while a box's event loop is open. Notices are whole messages and get a
    // box each; the skipped values share one.
    for (const QString &notice : std::exchange(m_startupNotices, {}))
        showError(notice);
    const QStringList problems = std::exchange(m_startupProblems, {});
    if (problems.isEmpty())
        return;
    showError(QStringLiteral("Některá uložená nastavení nešlo načíst a program je vynechal:\n\n")
              + problems.join(QLatin1Char('\n')));
}

// Gives -1 when the menu has no tile behind it; a caller must check that before using it as an
// index.
int TForm1::popupSlot() const
{
    const TileButton *button = Menu->PopupComponent();
    return button ? button->Tag : -1;
}
