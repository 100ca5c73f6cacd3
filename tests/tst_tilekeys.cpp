/*
 * Sends simulated key presses to a shown main window and checks where they lead: in the focus, the
 * model, the store and the undo history. Each test builds its own WindowFixture and calls
 * showActive() first, since a widget has the keyboard focus only in an active window. focusTile()
 * then sets the starting tile, and focusedSlot() turns Qt's focus widget back into a slot number
 * for the checks. The last two tests look at what the focus shows to the user, in the pixels of
 * the panel and in the accessible texts.
 */
#include "support/TestSupport.h"

#include "core/SlotTable.h"
#include "ui/TileWidgets.h"
#include "ui/history/UndoHistory.h"

#include <QAccessible>
#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

// The tiles by keyboard: Tab visits them row by row after the option column,
// the arrow keys move within the grid, Space and Enter act as a left click,
// the Menu key and Shift+F10 open the tile menu, and the focused tile shows a
// frame inside its bevel without a change of its colours.
class TestTileKeys : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void tabVisitsTheTilesRowByRow();
    void clickKeys_data();
    void clickKeys();
    void arrowKeys_data();
    void arrowKeys();
    void menuKeys_data();
    void menuKeys();
    void focusFrameKeepsTheColours();
    void focusedTileIsAnnounced();
};

namespace {

// What the tile is doing before the key is pressed; the data rows carry it as an int.
enum State { Idle, Running, Editing };

void showActive(WindowFixture &f)
{
    f->show();
    f->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&f.window()));
}

void focusTile(WindowFixture &f, int slot)
{
    f->buton_[slot]->setFocus(Qt::TabFocusReason);
    QVERIFY(f->buton_[slot]->hasFocus());
}

// Gives -1 when the focus is on no tile or nowhere; qobject_cast accepts a null pointer. As -1 is
// no slot, a focus that leaves the grid fails the comparison.
int focusedSlot()
{
    const auto *button = qobject_cast<const TileButton *>(QApplication::focusWidget());
    return button ? button->Tag : -1;
}

} // namespace

void TestTileKeys::tabVisitsTheTilesRowByRow()
{
    WindowFixture f;
    showActive(f);
    // The last stop before the grid, so the first Tab of the loop must land on slot 0.
    f->porestartu_but->setFocus(Qt::TabFocusReason);
    QList<int> visited;
    for (int i = 0; i < f->slotCount; ++i) {
        // Sent to whichever widget has the focus now, so the loop follows the real chain of Tab
        // stops.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << focusedSlot();
    }
    // Slots are numbered row by row, so the expected order is simply 0, 1, 2 and so on.
    QList<int> expected;
    for (int slot = 0; slot < f->slotCount; ++slot)
        expected << slot;
    QCOMPARE(visited, expected);
    // Shift+Tab on the first tile goes back to the option column.
    focusTile(f, 0);
    // Qt reports Shift+Tab as Key_Backtab, not as Key_Tab with Shift.
    QTest::keyClick(f->buton_[0], Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(f->porestartu_but));
}

void TestTileKeys::clickKeys_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("runningAfter");
    QTest::newRow("Space on an idle tile: kill") << int(Idle) << int(Qt::Key_Space) << true;
    QTest::newRow("Enter on an idle tile: kill") << int(Idle) << int(Qt::Key_Return) << true;
    // Key_Enter is the keypad's key and Key_Return the main one, so each needs its own row.
    QTest::newRow("keypad Enter on an idle tile: kill") << int(Idle) << int(Qt::Key_Enter) << true;
    QTest::newRow("Space on a running tile: reset") << int(Running) << int(Qt::Key_Space) << false;
    QTest::newRow("Enter on a running tile: reset") << int(Running) << int(Qt::Key_Return) << false;
    QTest::newRow("Space on a tile in edit mode: nothing") << int(Editing) << int(Qt::Key_Space) << false;
    QTest::newRow("Enter on a tile in edit mode: nothing") << int(Editing) << int(Qt::Key_Return) << false;
}

void TestTileKeys::clickKeys()
{
    QFETCH(int, state);
    QFETCH(int, key);
    QFETCH(bool, runningAfter);
    constexpr int slot = 9;
    WindowFixture f;
    showActive(f);
    if (state == Running) {
        // Killed at 12:00, then the clock moves to 12:05, so the key press resets a tile that has
        // been running for five minutes.
        f->Kliknuti(f->buton_[slot]);
        f.clock.set(localMoment(12, 5));
    }
    if (state == Editing) {
        // Uprav is called without a sender, so the tile to edit is named through the menu's popup
        // component, which has to be set first.
        f->Menu->setPopupComponent(f->buton_[slot]);
        f->Uprav(nullptr);
    }
    focusTile(f, slot);
    // Read after the setup, so the kill that prepares a running tile is not counted: there the
    // cursor goes from 1 to 2.
    const int steps = int(f->undoHistory().stack().cursor());
    QTest::keyClick(f->buton_[slot], Qt::Key(key), key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    QCOMPARE(f->model().isRunning(slot), runningAfter);
    // A kill or a reset is exactly one undo step, which also catches a key that acts twice; in
    // edit mode nothing is added.
    QCOMPARE(int(f->undoHistory().stack().cursor()), steps + (state == Editing ? 0 : 1));
    if (runningAfter) {
        // The labels a click at 12:00 gives.
        QCOMPARE(f->zabit_[slot]->text(), QStringLiteral("zabit 12:00"));
        QVERIFY(f->zabit_[slot]->isVisibleTo(f->panel_[slot]));
        QCOMPARE(f.storedKillTime(slot), localMoment(12, 0));
    } else {
        // The store holds -1 for a tile that is not running.
        QCOMPARE(f.storedKillTime(slot), qint64(-1));
    }
    QCOMPARE(focusedSlot(), slot);  // the focus stays on the tile
}

void TestTileKeys::arrowKeys_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("to");
    constexpr int last = GridColumns * GridRows - 1;
    QTest::newRow("Right") << 9 << int(Qt::Key_Right) << 10;
    QTest::newRow("Left") << 9 << int(Qt::Key_Left) << 8;
    QTest::newRow("Down: the next row") << 9 << int(Qt::Key_Down) << 9 + GridColumns;
    QTest::newRow("Up: the row above") << 9 << int(Qt::Key_Up) << 9 - GridColumns;
    // Slot GridColumns starts the second row. Staying there shows that Left does not wrap to
    // GridColumns - 1, the end of the first row; the next row checks the same edge from the other
    // side.
    QTest::newRow("Left at the left edge stays") << GridColumns << int(Qt::Key_Left) << GridColumns;
    QTest::newRow("Right at the right edge stays") << GridColumns - 1 << int(Qt::Key_Right) << GridColumns - 1;
    QTest::newRow("Up in the first row stays") << 3 << int(Qt::Key_Up) << 3;
    QTest::newRow("Down in the last row stays") << last << int(Qt::Key_Down) << last;
}

void TestTileKeys::arrowKeys()
{
    QFETCH(int, from);
    QFETCH(int, key);
    QFETCH(int, to);
    WindowFixture f;
    showActive(f);
    focusTile(f, from);
    QTest::keyClick(f->buton_[from], Qt::Key(key));
    QCOMPARE(focusedSlot(), to);
    // Moving away must not also act as a click on the tile left behind.
    QVERIFY(!f->model().isRunning(from));
}

void TestTileKeys::menuKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Menu key") << int(Qt::Key_Menu) << int(Qt::NoModifier);
    QTest::newRow("Shift+F10") << int(Qt::Key_F10) << int(Qt::ShiftModifier);
}

void TestTileKeys::menuKeys()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    constexpr int slot = 20;
    WindowFixture f;
    showActive(f);
    focusTile(f, slot);
    QSignalSpy asked(f->buton_[slot], &TileButton::popupRequested);
    QTest::keyClick(f->buton_[slot], Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(asked.count(), 1);
    QVERIFY(f->Menu->isVisible());
    QCOMPARE(f->Menu->PopupComponent(), f->buton_[slot]);
    // At the tile, as a right click in its middle.
    const QRect tile(f->buton_[slot]->mapToGlobal(QPoint()), f->buton_[slot]->size());
    // The signal's second argument is the position in global coordinates, hence the tile's
    // rectangle is mapped to global as well.
    QVERIFY(tile.contains(asked.first().at(1).toPoint()));
    // An open popup takes the keyboard, so it is closed and the tile focused again before the next
    // key.
    f->Menu->close();
    // F10 alone opens nothing.
    focusTile(f, slot);
    QTest::keyClick(f->buton_[slot], Qt::Key_F10);
    QCOMPARE(asked.count(), 1);
}

void TestTileKeys::focusFrameKeepsTheColours()
{
    constexpr int slot = 12;
    WindowFixture f;
    showActive(f);
    f->Kliknuti(f->buton_[slot]);  // a running tile: lowered bevel, labels shown
    TilePanel *panel = f->panel_[slot];
    // Puts the focus outside the grid, so the reference picture has no frame.
    f->porestartu_but->setFocus(Qt::TabFocusReason);
    const QImage without = panel->grab().toImage().convertToFormat(QImage::Format_RGB32);
    focusTile(f, slot);
    const QImage with = panel->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(with.size(), without.size());
    // The frame: one line three pixels in from the edge, past the
    // two-pixel bevel and before the button; every other pixel as before.
    const QRect frame = panel->rect().adjusted(3, 3, -4, -4);
    int framePixels = 0;
    for (int y = 0; y < with.height(); ++y) {
        for (int x = 0; x < with.width(); ++x) {
            // right() and bottom() of a QRect are its last pixels. On a panel of 100 by 60 the
            // frame runs from 3 to 95 across and from 3 to 55 down.
            const bool onFrame = ((x == frame.left() || x == frame.right()) && y >= frame.top() && y <= frame.bottom())
                                 || ((y == frame.top() || y == frame.bottom()) && x >= frame.left() && x <= frame.right());
            if (!onFrame)
                QVERIFY2(with.pixel(x, y) == without.pixel(x, y), qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
            else if (with.pixel(x, y) != without.pixel(x, y))
                ++framePixels;
        }
    }
    // Not every frame pixel has to differ, so a dotted line passes. On that panel the outline has
    // 288 pixels, of which half, 144, is above the width of 93, while a single horizontal edge is
    // not.
    QVERIFY2(framePixels > frame.width(), "no visible focus frame");
    // Leaving the tile takes the frame away again.
    QTest::keyClick(f->buton_[slot], Qt::Key_Right);
    QCOMPARE(panel->grab().toImage().convertToFormat(QImage::Format_RGB32), without);
}

void TestTileKeys::focusedTileIsAnnounced()
{
    constexpr int slot = 32;
    WindowFixture f;
    showActive(f);
    focusTile(f, slot);
    // Starts the tile, so that its kill label has a time for the description to include.
    QTest::keyClick(f->buton_[slot], Qt::Key_Space);
    // Qt owns the interface it returns, so the test does not delete it.
    QAccessibleInterface *button = QAccessible::queryAccessibleInterface(f->buton_[slot]);
    QVERIFY(button);
    QVERIFY(button->state().focusable);
    QVERIFY(button->state().focused);
    QCOMPARE(button->text(QAccessible::Name), QStringLiteral("Orc Hero"));
    const QString description = button->text(QAccessible::Description);
    // The button's hint comes first in the description; the label text may follow anywhere after
    // it.
    QVERIFY2(description.startsWith(f->buton_[slot]->hint()), qPrintable(description));
    QVERIFY2(description.contains(QStringLiteral("zabit 12:00")), qPrintable(description));
}

QTEST_MAIN(TestTileKeys)
#include "tst_tilekeys.moc"
