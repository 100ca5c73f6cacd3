/*
 * Types lines into a QuickEntryBox that sits on a WindowFixture, presses Enter and then compares
 * what the box says with what the window, the model, the store and the undo stack hold. A kill
 * goes from the line edit through the callback given by the Box helper into the window's
 * recordKill. The expected times count from the fixture's clock, which stands at 12:00 unless a
 * test sets it. The _data functions supply rows to the test of the same name, so column names and
 * types have to match the QFETCH lines.
 */
#include "support/TestSupport.h"

#include "store/StoreLayout.h"
#include "ui/TileWidgets.h"
#include "ui/history/UndoHistory.h"
#include "ui/quickentry/QuickEntryBox.h"

#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

// "Rychlý zápis" on a real window and store: what a typed line and Enter
// record, and when the box closes.
class TestQuickEntryBox : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void enter_data();
    void enter();
    void refused_data();
    void refused();
    void listsTheFirstMatchesWithTheirStage();
    void aTimeErrorGoesWithTheTime();
    void escapeCloses();
    void closesAfterTenSecondsWithoutAKey();
};

namespace {

// Slot numbers, used as indexes into the window's tile arrays and the model; the typed "baph" and
// "ange" must resolve to them.
constexpr int Baphomet = 8;
constexpr int Angeling = 1;

// Keeps a reference to the fixture in the callback, so the WindowFixture must be declared before
// the Box and outlive it.
struct Box
{
    explicit Box(WindowFixture &f)
        : box(f.model(), f.clock, [&f](int slot, qint64 moment, bool afterwards) {
              // Turns true only after recordKill has returned, so a kill cut short by an exception
              // is not answered as recorded.
              bool done = false;
              f->guarded([&] {
                  f->recordKill(slot, moment, afterwards);
                  done = true;
              });
              return done;
          })
    {
        box.open();
    }
    void type(const QString &text)
    {
        box.line()->insert(text);  // as typed; QTest types ASCII only
        QTest::keyClick(box.line(), Qt::Key_Return);
    }
    QuickEntryBox box;
};

} // namespace

void TestQuickEntryBox::enter_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("slot");
    QTest::addColumn<bool>("runningBefore");  // killed at 11:00 before
    QTest::addColumn<QString>("killLabel");
    QTest::addColumn<qint64>("stored");
    // An ActionKind cast to int: Kill for a line without a time, KillAt for one with a time.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("said");
    QTest::newRow("baph: Baphomet now") << "baph" << Baphomet << false << "zabit 12:00" << localMoment(12, 0)
                                        << int(ActionKind::Kill) << "Baphomet zabit 12:00";
    // Counted back from 12:00: 7 minutes earlier is 11:53, both in the label and in the store.
    QTest::newRow("ange -7: Angeling 7 minutes ago")
        << "ange -7" << Angeling << false << "zabit 11:53" << localMoment(11, 53) << int(ActionKind::KillAt)
        << "Angeling zabit 11:53";
    QTest::newRow("ange před 7") << "ange před 7" << Angeling << false << "zabit 11:53" << localMoment(11, 53)
                                 << int(ActionKind::KillAt) << "Angeling zabit 11:53";
    QTest::newRow("baph 11:30") << "baph 11:30" << Baphomet << false << "zabit 11:30" << localMoment(11, 30)
                                << int(ActionKind::KillAt) << "Baphomet zabit 11:30";
    // Clicking a running tile would reset it, while the same boss typed here replaces the 11:00
    // kill with one at 12:00. The capitals also show that case does not matter.
    QTest::newRow("a running boss gets the new kill, no reset")
        << "BAPH" << Baphomet << true << "zabit 12:00" << localMoment(12, 0) << int(ActionKind::Kill)
        << "Baphomet zabit 12:00";
    QTest::newRow("a running boss, 7 minutes ago") << "baph -7" << Baphomet << true << "zabit 11:53"
                                                   << localMoment(11, 53) << int(ActionKind::KillAt)
                                                   << "Baphomet zabit 11:53";
}

void TestQuickEntryBox::enter()
{
    QFETCH(QString, typed);
    QFETCH(int, slot);
    QFETCH(bool, runningBefore);
    QFETCH(QString, killLabel);
    QFETCH(qint64, stored);
    QFETCH(int, kind);
    QFETCH(QString, said);
    WindowFixture f;
    if (runningBefore) {
        f.clock.set(localMoment(11, 0));
        f->Kliknuti(f->buton_[slot]);
        f.clock.set(localMoment(12, 0));
    }
    // Read after the preparing click, which may have added its own step; the spies below are also
    // created late, so that they count the box's kill alone.
    const int steps = f->undoHistory().stack().cursor();
    QSignalSpy killed(&f.model(), &SlotModel::killRecorded);
    QSignalSpy history(&f->undoHistory(), &UndoHistory::historyChanged);
    Box b(f);
    b.type(typed);
    QVERIFY(f.model().isRunning(slot));
    QCOMPARE(f->zabit_[slot]->text(), killLabel);
    QCOMPARE(f.storedKillTime(slot), stored);
    // One undo step, in the history, and shared as the user's own kill.
    QCOMPARE(f->undoHistory().stack().cursor(), steps + 1);
    // nextUndo() is dereferenced, which relies on the cursor check above having ended the test if
    // no step was added.
    QCOMPARE(int(f->undoHistory().stack().nextUndo()->kind), kind);
    QVERIFY(history.count() >= 1);
    QCOMPARE(killed.count(), 1);
    QCOMPARE(killed.first().at(0).toInt(), slot);
    QCOMPARE(killed.first().at(1).toLongLong(), stored);
    QCOMPARE(killed.first().at(2).value<SlotModel::Origin>(), SlotModel::Origin::User);
    QCOMPARE(b.box.status()->text(), said);
    QVERIFY(b.box.line()->text().isEmpty());
    // Ctrl+Z takes the entry back as one step.
    f->undoHistory().undo();
    // With an earlier kill the slot must still run after the undo; without one it must be idle
    // again.
    QCOMPARE(f.model().isRunning(slot), runningBefore);
}

void TestQuickEntryBox::refused_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("editing");
    QTest::addColumn<QString>("said");
    QTest::newRow("in edit mode") << "baph" << true << "Baphomet se právě upravuje: zabití nejde zapsat.";
    QTest::newRow("no such boss") << "zzz" << false << "Žádný boss tomu neodpovídá.";
    QTest::newRow("nothing typed") << "" << false << "Napište začátek jména bosse.";
    QTest::newRow("a time that cannot be") << "baph 25:00" << false << "Čas zadejte jako 21:30, -7 nebo „před 7“.";
    // 2000 minutes is over 33 hours, beyond the limit of 1440 minutes, which is 24 hours.
    QTest::newRow("more than a day back") << "baph -2000" << false << "Nejvýše 1440 minut zpět.";
}

void TestQuickEntryBox::refused()
{
    QFETCH(QString, typed);
    QFETCH(bool, editing);
    QFETCH(QString, said);
    WindowFixture f;
    if (editing) {
        // The popup component tells Uprav which tile to edit, so it is set first.
        f->Menu->setPopupComponent(f->buton_[Baphomet]);
        f->Uprav(nullptr);
    }
    const int steps = f->undoHistory().stack().cursor();
    Box b(f);
    b.type(typed);
    QCOMPARE(b.box.status()->text(), said);
    QVERIFY(!f.model().isRunning(Baphomet));
    // storedKillTime gives -1 when no kill is stored for the slot.
    QCOMPARE(f.storedKillTime(Baphomet), qint64(-1));
    QCOMPARE(f->undoHistory().stack().cursor(), steps);
    QVERIFY(b.box.isVisible());
    QCOMPARE(b.box.line()->text(), typed);  // kept, to be corrected
}

void TestQuickEntryBox::listsTheFirstMatchesWithTheirStage()
{
    WindowFixture f;
    f->Kliknuti(f->buton_[32]);  // Orc Hero at 12:00
    Box b(f);
    QTest::keyClicks(b.box.line(), QStringLiteral("orc h"));
    // Matches are joined by line breaks in one label: the running slot shows its kill time, the
    // idle one "nezabit".
    QCOMPARE(b.box.matches()->text(), QStringLiteral("Orc Hero – zabit 12:00\nOrc Hero 24h – nezabit"));
    // Tile names can be edited by the user, and a QLabel left to detect the format would draw a
    // name that looks like HTML as markup.
    QCOMPARE(b.box.matches()->textFormat(), Qt::PlainText);
    b.box.line()->clear();
    QTest::keyClicks(b.box.line(), QStringLiteral("a"));
    // The last line has no break after it, so the number of lines is the number of breaks plus
    // one.
    QCOMPARE(b.box.matches()->text().count(QLatin1Char('\n')) + 1, QuickEntryBox::ShownMatches);
}

void TestQuickEntryBox::aTimeErrorGoesWithTheTime()
{
    WindowFixture f;
    Box b(f);
    // Enter is not pressed here: the time is checked while it is being typed.
    QTest::keyClicks(b.box.line(), QStringLiteral("baph 25:00"));
    QCOMPARE(b.box.status()->text(), QStringLiteral("Čas zadejte jako 21:30, -7 nebo „před 7“."));
    // Six backspaces remove " 25:00", the space and five characters, and leave the bare name.
    for (int i = 0; i < 6; ++i)
        QTest::keyClick(b.box.line(), Qt::Key_Backspace);
    QCOMPARE(b.box.line()->text(), QStringLiteral("baph"));
    QVERIFY(b.box.status()->text().isEmpty());
    QTest::keyClick(b.box.line(), Qt::Key_Return);
    QCOMPARE(b.box.status()->text(), QStringLiteral("Baphomet zabit 12:00"));
}

void TestQuickEntryBox::escapeCloses()
{
    WindowFixture f;
    Box b(f);
    QVERIFY(b.box.isVisible());
    QCOMPARE(b.box.windowTitle(), QStringLiteral("Rychlý zápis"));
    QVERIFY(b.box.windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(b.box.windowFlags() & Qt::FramelessWindowHint);
    // Focus can only be checked where the platform activates the window; without an active one
    // focusWidget() is null and the check passes.
    QVERIFY(b.box.line()->hasFocus() || QApplication::focusWidget() == nullptr);
    QTest::keyClicks(b.box.line(), QStringLiteral("baph"));
    QTest::keyClick(b.box.line(), Qt::Key_Escape);
    QVERIFY(!b.box.isVisible());
    QVERIFY(!f.model().isRunning(Baphomet));
    // Opened again, it is empty.
    b.box.open();
    QVERIFY(b.box.line()->text().isEmpty());
}

void TestQuickEntryBox::closesAfterTenSecondsWithoutAKey()
{
    WindowFixture f;
    Box b(f);
    QTimer *idle = b.box.idleTimer();
    QVERIFY(idle->isActive());
    QCOMPARE(idle->interval(), QuickEntryBox::IdleMilliseconds);
    QCOMPARE(QuickEntryBox::IdleMilliseconds, 10000);
    // A key starts the ten seconds again.
    idle->start(50);
    QTest::keyClick(b.box.line(), Qt::Key_B);
    // Starting the timer with 50 also replaced its interval, so the key has to set the full
    // interval again and not merely restart the timer.
    QCOMPARE(idle->interval(), QuickEntryBox::IdleMilliseconds);
    QVERIFY(idle->remainingTime() > 5000);
    // Its end closes the box.
    idle->start(1);
    // The timer fires only from the event loop, which QTRY_VERIFY keeps running while it waits.
    QTRY_VERIFY(!b.box.isVisible());
    QVERIFY(!f.model().isRunning(Baphomet));
}

// The Q_OBJECT class is defined in a .cpp, so its moc output is included below; without it the
// meta-object code would be missing at link time.
QTEST_MAIN(TestQuickEntryBox)
#include "tst_quickentrybox.moc"
