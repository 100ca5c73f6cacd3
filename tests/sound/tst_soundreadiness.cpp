#include "core/SlotModel.h"
#include "media/sound/SoundReadiness.h"
#include "support/FakeClock.h"
#include "support/TestSupport.h"

#include <QTest>

namespace {

const qint64 Noon = localMomentOn(QDate(2026, 12, 15), 12, 0);
constexpr int Angeling = 1;  // 60 minutes, random: minimum 30 minutes after the kill,
                             // reached by the minute tick up to 59 s early
constexpr int Pizza = 55;    // 15 minutes, fixed

// Lets the readiness's queued check run.
void settle()
{
    QCoreApplication::processEvents();
}

// A model at noon with the alarm boxes `flags`, and the readiness on it.
struct Board
{
    explicit Board(const QString &flags)
    {
        clock.set(Noon);
        model.setAlarmFlags(decodeAlarmFlags(flags));
    }

    void killAgo(int slot, qint64 seconds)
    {
        model.kill(slot, Noon - seconds, SlotModel::KillOptions::enteredAfterwards());
    }

    FakeClock clock;
    SlotModel model{clock};
    FakeSound sound;
    SoundReadiness readiness{model, clock, sound};
};

} // namespace

// When the sound output is got ready: a minute before the alarm may first
// ring, not before, and never while nothing can ring.
class TestSoundReadiness : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void plansTheWarmUp_data();
    void plansTheWarmUp();
    void warmsUpWhenTheTimerComes();
    void followsTheAlarmSettings();
    void warmsUpOnce();
    void nothingBeforeBegin();
};

void TestSoundReadiness::plansTheWarmUp_data()
{
    QTest::addColumn<QString>("flags");
    QTest::addColumn<int>("warning");
    QTest::addColumn<int>("slot");     // -1: nothing killed
    QTest::addColumn<qint64>("killAgo");
    QTest::addColumn<int>("waitMs");   // -1: none planned
    QTest::addColumn<bool>("warm");
    QTest::newRow("nothing running") << "0234" << 0 << -1 << 0LL << -1 << false;
    QTest::newRow("alarm off") << "234" << 0 << Angeling << 0LL << -1 << false;
    QTest::newRow("minimum in 30 min: a minute before its tick") << "0" << 0 << Angeling << 0LL << 1681 * 1000 << false;
    QTest::newRow("warning 5 min ahead") << "0" << 5 << Angeling << 0LL << 24 * 60000 << false;
    QTest::newRow("fixed zero in 15 min") << "0" << 0 << Pizza << 0LL << 14 * 60000 << false;
    QTest::newRow("minimum in 2 min: a second to wait") << "0" << 0 << Angeling << 1680LL << 1000 << false;
    QTest::newRow("minimum in a minute: at once") << "0" << 0 << Angeling << 1740LL << -1 << true;
}

void TestSoundReadiness::plansTheWarmUp()
{
    QFETCH(QString, flags);
    QFETCH(int, warning);
    QFETCH(int, slot);
    QFETCH(qint64, killAgo);
    QFETCH(int, waitMs);
    QFETCH(bool, warm);
    Board board(flags);
    board.model.setWarningMinutes(warning);
    board.readiness.begin();
    if (slot >= 0)
        board.killAgo(slot, killAgo);
    settle();
    QCOMPARE(board.readiness.plannedWaitMs(), waitMs);
    QCOMPARE(board.readiness.isWarm(), warm);
    QCOMPARE(board.sound.warmUps, warm ? 1 : 0);
}

void TestSoundReadiness::warmsUpWhenTheTimerComes()
{
    Board board(QStringLiteral("0"));
    board.readiness.begin();
    board.killAgo(Angeling, 0);
    settle();
    QCOMPARE(board.readiness.plannedWaitMs(), 1681 * 1000);

    // The timer's moment, as the clock sees it: early by a second, then due.
    board.clock.set(Noon + 1680);
    board.readiness.recheck();
    QCOMPARE(board.sound.warmUps, 0);
    QCOMPARE(board.readiness.plannedWaitMs(), 1000);
    board.clock.advance(1);
    board.readiness.recheck();
    QCOMPARE(board.sound.warmUps, 1);
    QCOMPARE(board.readiness.plannedWaitMs(), -1);
}

void TestSoundReadiness::followsTheAlarmSettings()
{
    Board board{QString()};  // the alarm is off
    board.readiness.begin();
    board.killAgo(Angeling, 0);
    settle();
    QCOMPARE(board.readiness.plannedWaitMs(), -1);

    board.model.setAlarmFlags(decodeAlarmFlags(QStringLiteral("02")));
    settle();
    QCOMPARE(board.readiness.plannedWaitMs(), 1681 * 1000);
    board.model.setWarningMinutes(10);
    settle();
    QCOMPARE(board.readiness.plannedWaitMs(), 19 * 60000);
    board.model.reset(Angeling);
    settle();
    QCOMPARE(board.readiness.plannedWaitMs(), -1);
    QCOMPARE(board.sound.warmUps, 0);
}

void TestSoundReadiness::warmsUpOnce()
{
    Board board(QStringLiteral("0"));
    board.readiness.begin();
    board.killAgo(Pizza, 850);  // zero in 50 s
    settle();
    QCOMPARE(board.sound.warmUps, 1);
    // Later kills and ticks find it ready.
    board.killAgo(Angeling, 1780);
    board.clock.advance(60);
    board.model.tickFixed();
    settle();
    board.readiness.recheck();
    QCOMPARE(board.sound.warmUps, 1);
}

void TestSoundReadiness::nothingBeforeBegin()
{
    Board board(QStringLiteral("0"));
    board.killAgo(Pizza, 850);  // zero in 50 s
    settle();
    QCOMPARE(board.sound.warmUps, 0);
    board.readiness.begin();
    QCOMPARE(board.sound.warmUps, 1);
}

QTEST_GUILESS_MAIN(TestSoundReadiness)
#include "tst_soundreadiness.moc"
