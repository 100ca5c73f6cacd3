/*
 * Shows the next spawns as rows of a tree widget and keeps the window's place in the store. A
 * change of the model starts a zero-length timer that ends in refresh(); while the window is
 * hidden such changes are ignored, and showEvent() catches up. Moves and resizes start a second
 * timer that ends in saveGeometryNow(), and hiding or destroying the window runs a pending save at
 * once.
 */
#include "ui/spawnlist/SpawnListWindow.h"

#include "core/Clock.h"
#include "core/NextSpawns.h"
#include "core/SlotModel.h"
#include "store/DesktopSettings.h"
#include "store/StoreError.h"
#include "ui/MessageSink.h"
#include "ui/VclColor.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The header labels are given in this order, and ColumnCount, being last, is the number of
// columns, 4.
enum Column { NameColumn, WindowColumn, LeftColumn, StageColumn, ColumnCount };

constexpr int SettleMs = 500;
const QSize DefaultSize(300, 230);

} // namespace

SpawnListWindow::SpawnListWindow(SlotModel &model, DesktopSettingsStore &settings, QWidget &mainWindow,
                                 MessageSink &messages)
    : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint), m_model(model), m_settings(settings),
      m_mainWindow(mainWindow), m_messages(messages)
{
    setWindowTitle(QStringLiteral("Nejbližší spawny"));
    setObjectName(QStringLiteral("nejblizsi_spawny"));
    setWindowIcon(mainWindow.windowIcon());

    m_list = new QTreeWidget(this);
    m_list->setColumnCount(ColumnCount);
    // The header says what the window column means: not what the tile shows.
    // The stage in words as well as in the row's colour.
    m_list->setHeaderLabels(
        {QStringLiteral("Boss"), spawnWindowHeader(), QStringLiteral("Zbývá"), QStringLiteral("Fáze")});
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setUniformRowHeights(true);
    m_list->header()->setStretchLastSection(false);
    m_list->header()->setSectionResizeMode(NameColumn, QHeaderView::Stretch);
    m_list->header()->setSectionResizeMode(StageColumn, QHeaderView::ResizeToContents);
    m_list->header()->setSectionResizeMode(WindowColumn, QHeaderView::ResizeToContents);
    m_list->header()->setSectionResizeMode(LeftColumn, QHeaderView::ResizeToContents);
    m_list->setAccessibleName(windowTitle());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_list);
    connect(m_list, &QTreeWidget::itemClicked, this, [this] {
        m_mainWindow.showNormal();
        m_mainWindow.raise();
        m_mainWindow.activateWindow();
    });

    m_saveGeometry = new QTimer(this);
    m_saveGeometry->setSingleShot(true);
    m_saveGeometry->setInterval(SettleMs);
    connect(m_saveGeometry, &QTimer::timeout, this, &SpawnListWindow::saveGeometryNow);

    const DesktopSettings stored = m_settings.load();
    QRect geometry = stored.listGeometry;
    // Nothing stored yet: the list goes near the top right corner. With the fallback screen of
    // 1280 x 800, right() is 1279, so x is 1279 - 300 - 20 = 959 and y is 0 + 40 = 40.
    if (geometry.isNull()) {
        const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                              : QRect(0, 0, 1280, 800);
        geometry = QRect(QPoint(screen.right() - DefaultSize.width() - 20, screen.top() + 40), DefaultSize);
    }
    setGeometry(geometry);
    // Until this is set the move and resize handlers store nothing, so placing the window above
    // does not start a save.
    m_placed = true;
    setOpacityPercent(stored.listOpacity);
    setClickThrough(stored.clickThrough);

    // All of a tick's changes make one refresh, after the tick; a hidden list
    // waits until it is shown.
    m_refresh = new QTimer(this);
    m_refresh->setSingleShot(true);
    m_refresh->setInterval(0);
    connect(m_refresh, &QTimer::timeout, this, &SpawnListWindow::refresh);
    connect(&m_model, &SlotModel::slotChanged, this, [this](int slot, SlotModel::Changes changes) {
        if (!isVisible())
            return;
        // A blink step recolours only elapsed tiles, which the list leaves out.
        if (changes == SlotModel::Colour && !m_model.isCountingDown(slot))
            return;
        m_refresh->start();
    });
}

// Not left to hideEvent(): by the time the base class hides the window, this class's overrides are
// no longer called.
SpawnListWindow::~SpawnListWindow()
{
    if (m_saveGeometry->isActive())
        saveGeometryNow();
}

// clickThrough() reads the attribute, while the window flag is what lets input reach other
// programs' windows. If the flag already agrees, nothing more is done, which saves a hide and
// show.
void SpawnListWindow::setClickThrough(bool on)
{
    setAttribute(Qt::WA_TransparentForMouseEvents, on);
    if (bool(windowFlags() & Qt::WindowTransparentForInput) == on)
        return;
    // A new window flag hides the window: show it again where it was.
    const bool wasVisible = isVisible();
    const QRect where = geometry();
    setWindowFlag(Qt::WindowTransparentForInput, on);
    setGeometry(where);
    if (wasVisible)
        show();
}

void SpawnListWindow::setOpacityPercent(int percent)
{
    // Values out of range are clamped, not refused: 150 becomes 100 and so 1.0.
    setWindowOpacity(qBound(DesktopSettingsStore::MinimumOpacity, percent, 100) / 100.0);
}

void SpawnListWindow::refresh()
{
    // One reading of the clock serves every row, so the times and stages in the list agree.
    const qint64 now = m_model.clock().now();
    const QList<NextSpawn> spawns = nextSpawns(m_model, now, Rows);
    // Rows are reused, not rebuilt. Surplus ones go from the end: from 10 down to 7, rows 9, 8 and
    // 7. takeTopLevelItem() gives up the item, so it has to be deleted here.
    while (m_list->topLevelItemCount() > spawns.size())
        delete m_list->takeTopLevelItem(m_list->topLevelItemCount() - 1);
    while (m_list->topLevelItemCount() < spawns.size())
        m_list->addTopLevelItem(new QTreeWidgetItem(m_list));
    for (int row = 0; row < spawns.size(); ++row) {
        const NextSpawn &spawn = spawns[row];
        QTreeWidgetItem *item = m_list->topLevelItem(row);
        // setData() leaves an unchanged value alone: only what changed repaints.
        item->setText(NameColumn, spawn.name);
        const QString stage = stageShortText(m_model.spawnStage(spawn.slot, now));
        item->setText(StageColumn, stage);
        item->setText(WindowColumn, spawn.window);
        item->setText(LeftColumn, spawn.left);
        // A screen reader reads the whole row from its first cell, with what
        // the window means.
        const bool fixed = m_model.settings(spawn.slot).fixed;
        const QString sentence =
            fixed ? QStringLiteral("%1, spawn %2, zbývá %3, %4") : QStringLiteral("%1, okno min ~ max %2, zbývá %3, %4");
        // The arg() with several strings fills all places in one pass, so a "%2" inside a boss
        // name stays as it is.
        item->setData(NameColumn, Qt::AccessibleTextRole,
                      sentence.arg(spawn.name, spawn.window, spawn.left,
                                   stageSpokenText(m_model.spawnStage(spawn.slot, now))));
        item->setData(NameColumn, Qt::UserRole, spawn.slot);
        const QBrush background(toQColor(m_model.paintedColour(spawn.slot)));
        for (int column = 0; column < ColumnCount; ++column) {
            item->setBackground(column, background);
            // Black whatever the desktop theme, since the background is the model's colour and not
            // the palette's.
            item->setForeground(column, QBrush(Qt::black));
        }
    }
}

void SpawnListWindow::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    // Only a close from the window system is spontaneous. A close() by the program gives no
    // signal, so it does not count as the user switching the list off.
    if (event->spontaneous())
        Q_EMIT closedByUser();
}

void SpawnListWindow::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    // Each event restarts the wait: moves at 0, 200 and 400 ms give one save at about 900 ms.
    if (m_placed && isVisible())
        m_saveGeometry->start();
}

void SpawnListWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_placed && isVisible())
        m_saveGeometry->start();
}

void SpawnListWindow::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (m_saveGeometry->isActive())
        saveGeometryNow();
}

void SpawnListWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    refresh();
}

void SpawnListWindow::saveGeometryNow()
{
    m_saveGeometry->stop();
    // geometry() is without the window frame, just as setGeometry() takes it at the next start. An
    // unchanged place is not written again.
    if (m_settings.load().listGeometry == geometry())
        return;
    try {
        m_settings.writeListGeometry(geometry());
    } catch (const StoreError &error) {
        // This also runs from the destructor and from event handlers, which a StoreError of the
        // write must not leave. A failed save is not retried until the next move or resize.
        m_messages.showError(error.message());
    }
}
