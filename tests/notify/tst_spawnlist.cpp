// "Nejbližší spawny", the list on top, on a real window with a fake clock:
// its rows as the tray lists them (order, texts, stage colours, what a
// screen reader reads), the ticks, a click on a row, its window kind, its
// place across a restart and letting clicks through; and the "Nastavení"
// dialog that switches it, with the store refusing a write.

#include "support/TestSupport.h"

#include "core/NextSpawns.h"
#include "media/speech/ModuleSpeech.h"
#include "media/speech/SpokenAlerts.h"
#include "notify/DesktopNotifier.h"
#include "store/DesktopSettings.h"
#include "ui/VclColor.h"
#include "ui/settings/DesktopPreferences.h"
#include "ui/settings/SettingsDialog.h"
#include "ui/spawnlist/SpawnListWindow.h"

#include <QAccessible>
#include <QCheckBox>
#include <QDBusConnection>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

#include <sqlite3.h>

namespace {

int rejectCommit(void *)
{
    return 1;  // turns the COMMIT into a ROLLBACK
}

struct Row
{
    QString name, window, left;
    QColor background;
};

QList<Row> rows(const SpawnListWindow &list)
{
    QList<Row> out;
    for (int i = 0; i < list.list()->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = list.list()->topLevelItem(i);
        out.append({item->text(0), item->text(1), item->text(2), item->background(0).color()});
    }
    return out;
}

// The names a screen reader gets for the list's cells, in order.
QStringList accessibleNames(QTreeWidget *tree)
{
    QStringList names;
    QAccessibleInterface *table = QAccessible::queryAccessibleInterface(tree);
    for (int i = 0; table && i < table->childCount(); ++i) {
        QAccessibleInterface *cell = table->child(i);
        // A tree's cells are tree items; a list's, cells.
        if (cell && (cell->role() == QAccessible::TreeItem || cell->role() == QAccessible::Cell))
            names.append(cell->text(QAccessible::Name));
    }
    return names;
}

} // namespace

class TestSpawnList : public QObject
{
    Q_OBJECT

private:
    struct Desktop
    {
        WindowFixture fixture;
        DesktopSettingsStore settings{fixture.store()};
        DesktopNotifier notifier{fixture.model(), QDBusConnection(QStringLiteral("none"))};
        // No module folder: speech is unavailable, as on a desktop without it.
        ModuleSpeech speech{QStringList{}};
        SpokenAlerts alerts{fixture.model(), speech};
        DesktopPreferences preferences{fixture.window(), fixture.model(), settings, notifier, alerts, speech,
                                       fixture.messages};
    };

private Q_SLOTS:
    void rowsFollowTheModel();
    void stageColumn_data();
    void stageColumn();
    void colourBlindPalette();
    void rowClickShowsTheMainWindow();
    void windowKindAndClickThrough();
    void placeKeptAcrossARestart();
    void settingsDialog();
    void refusedWriteChangesNothing();
};

// Running tiles in the tray's order, at most ten, in their stage colours,
// each row readable as one sentence; the ticks move them along.
void TestSpawnList::rowsFollowTheModel()
{
    Desktop d;
    SlotModel &model = d.fixture.model();
    d.fixture.clock.set(localMoment(12, 0));
    model.kill(1, localMoment(11, 10), SlotModel::KillOptions::restored());   // Angeling: in its window
    model.kill(2, localMoment(11, 50), SlotModel::KillOptions::restored());   // Arc Angeling: counting
    model.kill(55, localMoment(11, 50), SlotModel::KillOptions::restored());  // Pizza, fixed: 5 min left
    QVERIFY(d.preferences.setListOnTop(true));
    SpawnListWindow *list = d.preferences.listWindow();
    QVERIFY(list && list->isVisible());

    const QList<Row> shown = rows(*list);
    QCOMPARE(shown.size(), 3);
    QCOMPARE(shown[0].name, QStringLiteral("Angeling"));
    QCOMPARE(shown[0].window, QStringLiteral("11:40 ~ 12:40"));
    // The header says what the window is; the tile shows average ~ maximum.
    QVERIFY(!list->list()->isHeaderHidden());
    QTreeWidgetItem *header = list->list()->headerItem();
    QCOMPARE((QStringList{header->text(0), header->text(1), header->text(2)}),
             (QStringList{"Boss", "Okno (min ~ max)", "Zbývá"}));
    QCOMPARE(d.fixture->spawn_[1]->text(), QStringLiteral("spawn 12:10 ~ 12:40"));
    QCOMPARE(shown[0].left, QStringLiteral("00:40"));
    QCOMPARE(shown[0].background, toQColor(model.look(1).colour));
    QCOMPARE(shown[1].name, QStringLiteral("Pizza"));
    QCOMPARE(shown[1].window, QStringLiteral("12:05:00"));
    QCOMPARE(shown[1].left, QStringLiteral("00:05:00"));
    QCOMPARE(shown[2].name, QStringLiteral("Arc Angeling"));
    QCOMPARE(shown[2].background, toQColor(TileColor::Running));
    QVERIFY(shown[0].background != shown[2].background);  // the stage shows
    // The view lays its rows out once the window is on screen.
    QVERIFY(QTest::qWaitForWindowExposed(list));
    const QString angeling = QStringLiteral("Angeling, okno min ~ max 11:40 ~ 12:40, zbývá 00:40, minimum dosaženo");
    QTRY_VERIFY(accessibleNames(list->list()).contains(angeling));
    const QStringList spoken = accessibleNames(list->list());
    QVERIFY(spoken.indexOf(angeling)
            < spoken.indexOf(QStringLiteral("Pizza, spawn 12:05:00, zbývá 00:05:00, před minimem")));

    // A second tick counts the fixed tile down.
    d.fixture.tickAt(localMoment(12, 0, 1));
    QTRY_COMPARE(list->list()->topLevelItem(1)->text(2), QStringLiteral("00:04:59"));

    // At most ten rows, the nearest.
    for (int slot = 10; slot < 22; ++slot)
        model.kill(slot, localMoment(12, 0), SlotModel::KillOptions::restored());
    QTRY_COMPARE(list->list()->topLevelItemCount(), SpawnListWindow::Rows);
    const QList<NextSpawn> nearest = nextSpawns(model, d.fixture.clock.now(), SpawnListWindow::Rows);
    const QList<Row> ten = rows(*list);
    for (int i = 0; i < SpawnListWindow::Rows; ++i)
        QCOMPARE(ten[i].name, nearest[i].name);

    // Reset tiles leave it.
    for (int slot = 10; slot < 22; ++slot)
        model.reset(slot);
    model.reset(1);
    QTRY_COMPARE(list->list()->topLevelItemCount(), 2);
    QCOMPARE(list->list()->topLevelItem(0)->text(0), QStringLiteral("Pizza"));
}

// The stage in words in the last column, beside the row's colour.
void TestSpawnList::stageColumn_data()
{
    QTest::addColumn<int>("slot");
    QTest::addColumn<int>("killMinute");  // at 11:mm, the clock at 12:00
    QTest::addColumn<QString>("stage");
    // Angeling and Arc Angeling respawn in 60 ± 30 minutes; Pizza in 15 exactly.
    QTest::newRow("before the minimum") << 2 << 50 << "před min.";
    QTest::newRow("minimum reached") << 1 << 10 << "min.";
    QTest::newRow("average reached") << 1 << 0 << "průměr";
    QTest::newRow("fixed, counting") << 55 << 50 << "před min.";
}

void TestSpawnList::stageColumn()
{
    QFETCH(int, slot);
    QFETCH(int, killMinute);
    QFETCH(QString, stage);
    Desktop d;
    d.fixture.clock.set(localMoment(12, 0));
    d.fixture.model().kill(slot, localMoment(11, killMinute), SlotModel::KillOptions::restored());
    QVERIFY(d.preferences.setListOnTop(true));
    SpawnListWindow *list = d.preferences.listWindow();
    QCOMPARE(list->list()->headerItem()->text(3), QStringLiteral("Fáze"));
    QCOMPARE(list->list()->topLevelItemCount(), 1);
    QCOMPARE(list->list()->topLevelItem(0)->text(3), stage);
}

// "Barvy pro barvoslepé" repaints the rows at once and is kept in the store.
void TestSpawnList::colourBlindPalette()
{
    Desktop d;
    SlotModel &model = d.fixture.model();
    d.fixture.clock.set(localMoment(12, 0));
    model.kill(2, localMoment(11, 50), SlotModel::KillOptions::restored());
    QVERIFY(d.preferences.setListOnTop(true));
    SpawnListWindow *list = d.preferences.listWindow();
    QCOMPARE(rows(*list).at(0).background, toQColor(TileColor::Running));

    SettingsDialog dialog(d.preferences, &d.fixture.window());
    QCOMPARE(dialog.colourBlindBox()->text(), QStringLiteral("Barvy pro barvoslepé"));
    QVERIFY(!dialog.colourBlindBox()->isChecked());
    dialog.colourBlindBox()->setChecked(true);
    QTRY_COMPARE(rows(*list).at(0).background, toQColor(ColourBlindColor::Running));
    QCOMPARE(d.fixture->panel_[2]->colour(), ColourBlindColor::Running);
    QVERIFY(d.settings.load().colourBlind);

    dialog.colourBlindBox()->setChecked(false);
    QTRY_COMPARE(rows(*list).at(0).background, toQColor(TileColor::Running));
    QCOMPARE(d.fixture->panel_[2]->colour(), TileColor::Running);
    QVERIFY(!d.settings.load().colourBlind);

    // At start-up the stored choice is applied, the ring-time boxes included.
    d.settings.writeColourBlind(true);
    d.preferences.apply(d.settings.load());
    QCOMPARE(d.fixture->panel_[2]->colour(), ColourBlindColor::Running);
    QCOMPARE(d.fixture->minbox->palette().color(QPalette::Window), toQColor(ColourBlindColor::MinimumReached));
    QCOMPARE(d.fixture->maxbox->palette().color(QPalette::Window), toQColor(ColourBlindColor::MaximumReached));
}

void TestSpawnList::rowClickShowsTheMainWindow()
{
    Desktop d;
    d.fixture.model().kill(1, d.fixture.clock.now(), SlotModel::KillOptions::restored());
    QVERIFY(d.preferences.setListOnTop(true));
    SpawnListWindow *list = d.preferences.listWindow();
    d.fixture->hide();
    QTreeWidget *tree = list->list();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(tree->topLevelItem(0)).center());
    QVERIFY(d.fixture->isVisible());
}

// Above the other windows without a taskbar entry; click-through is the
// platform's "transparent for input", switched without losing the place.
void TestSpawnList::windowKindAndClickThrough()
{
    Desktop d;
    QVERIFY(d.preferences.setListOnTop(true));
    SpawnListWindow *list = d.preferences.listWindow();
    QCOMPARE(list->windowTitle(), QStringLiteral("Nejbližší spawny"));
    QVERIFY(list->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QCOMPARE(list->windowFlags() & Qt::WindowType_Mask, Qt::Tool);
    QVERIFY(!list->windowFlags().testFlag(Qt::WindowTransparentForInput));
    const QRect where = list->geometry();

    QVERIFY(d.preferences.setClickThrough(true));
    QVERIFY(list->windowFlags().testFlag(Qt::WindowTransparentForInput));
    QVERIFY(list->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(list->isVisible());
    QCOMPARE(list->geometry(), where);
    QVERIFY(d.settings.load().clickThrough);

    QVERIFY(d.preferences.setClickThrough(false));
    QVERIFY(!list->windowFlags().testFlag(Qt::WindowTransparentForInput));
    QVERIFY(list->isVisible());

    QVERIFY(d.preferences.setListOpacity(60));
    QCOMPARE(list->windowOpacity(), 0.6);
    // Off hides it; the shortcut's toggle brings it back.
    QVERIFY(d.preferences.setListOnTop(false));
    QVERIFY(!list->isVisible());
    d.preferences.toggleList();
    QVERIFY(list->isVisible());
    QVERIFY(d.settings.load().listOnTop);
}

// Moved and resized, the list comes back there at the next start; closed
// by the user, it stays off.
void TestSpawnList::placeKeptAcrossARestart()
{
    WindowFixture fixture;
    const QRect moved(37, 410, 333, 251);
    {
        DesktopSettingsStore settings(fixture.store());
        SpawnListWindow list(fixture.model(), settings, fixture.window(), fixture.messages);
        list.show();
        list.setGeometry(moved);
        QCOMPARE(list.geometry(), moved);
        list.hide();  // a pending place is written at once
    }
    QCOMPARE(DesktopSettingsStore(fixture.store()).load().listGeometry, moved);
    fixture.rebuild();
    DesktopSettingsStore settings(fixture.store());
    SpawnListWindow again(fixture.model(), settings, fixture.window(), fixture.messages);
    again.show();
    QCOMPARE(again.geometry(), moved);
    QVERIFY(fixture.messages.errors.isEmpty());
}

void TestSpawnList::settingsDialog()
{
    Desktop d;
    SettingsDialog dialog(d.preferences, &d.fixture.window());
    dialog.show();
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Nastavení"));
    QCOMPARE(dialog.notificationsBox()->text(), QStringLiteral("Oznámení na ploše"));
    QCOMPARE(dialog.speechBox()->text(), QStringLiteral("Hlasová oznámení"));
    QCOMPARE(dialog.listBox()->text(), QStringLiteral("Seznam navrchu"));
    QCOMPARE(dialog.clickThroughBox()->text(), QStringLiteral("Propouštět kliknutí"));
    // Everything off but notifications, as nothing is stored.
    QVERIFY(dialog.notificationsBox()->isChecked());
    QVERIFY(!dialog.speechBox()->isChecked());
    QVERIFY(!dialog.listBox()->isChecked());
    QVERIFY(!dialog.clickThroughBox()->isChecked());

    // Without the speech module the setting is disabled, and says why.
    QTRY_COMPARE(d.speech.state(), ModuleSpeech::State::Unavailable);
    QVERIFY(!dialog.speechBox()->isEnabled());
    QVERIFY(dialog.speechReason()->isVisible());
    QVERIFY(dialog.speechReason()->text().contains(QStringLiteral("quorvantel_speech.so")));

    // Each box writes the store and takes effect.
    dialog.listBox()->click();
    QVERIFY(d.settings.load().listOnTop);
    QVERIFY(d.preferences.listWindow() && d.preferences.listWindow()->isVisible());
    dialog.clickThroughBox()->click();
    QVERIFY(d.preferences.listWindow()->windowFlags().testFlag(Qt::WindowTransparentForInput));
    dialog.notificationsBox()->click();
    QVERIFY(!d.notifier.isEnabled());
    QVERIFY(!d.settings.load().notificationsOn);
    // The shortcut's toggle shows in the open dialog.
    d.preferences.toggleList();
    QVERIFY(!dialog.listBox()->isChecked());
    QVERIFY(d.fixture.messages.errors.isEmpty());
}

void TestSpawnList::refusedWriteChangesNothing()
{
    Desktop d;
    SettingsDialog dialog(d.preferences, &d.fixture.window());
    dialog.show();
    sqlite3_commit_hook(d.fixture.store().connection(), rejectCommit, nullptr);
    dialog.listBox()->click();
    dialog.notificationsBox()->click();
    sqlite3_commit_hook(d.fixture.store().connection(), nullptr, nullptr);
    QCOMPARE(d.fixture.messages.errors.size(), 2);
    QVERIFY(!d.preferences.listWindow());
    QVERIFY(!dialog.listBox()->isChecked());
    QVERIFY(d.notifier.isEnabled());
    QVERIFY(dialog.notificationsBox()->isChecked());
}

QTEST_MAIN(TestSpawnList)
#include "tst_spawnlist.moc"
