#include "core/TickScheduler.h"

#include <QSignalSpy>
#include <QTest>

// Timers run only while needed; one started again keeps the phase of the
// origin, whatever the monotonic clock says when it starts.
class TestTickScheduler : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void timersFollowTheNeeds_data();
    void timersFollowTheNeeds();
    void restartKeepsThePhase_data();
    void restartKeepsThePhase();
    void runningTimerIsNotRestarted();
    void requestedUpdateWaitsForTheEventLoop();
    void firstTickRestoresTheInterval_data();
    void firstTickRestoresTheInterval();
};

namespace {

// A scheduler of one timer of `period` ms and `type`, on a clock the test
// sets, needed while `needed` is true.
struct OneTimer
{
    OneTimer(int period, Qt::TimerType type)
    {
        timer.setInterval(period);
        timer.setTimerType(type);
        scheduler.add(&timer, [this] { return needed; });
    }

    qint64 sinceOrigin = 0;
    bool needed = false;
    QTimer timer;
    TickScheduler scheduler{[this] { return sinceOrigin; }, nullptr};
};

// Whether what is left of the timer's wait is `expectedMs`, less the moments
// the test itself took since it started.
bool waitIs(const QTimer &timer, int expectedMs)
{
    const int remaining = timer.remainingTime();
    return remaining <= expectedMs && remaining >= expectedMs - 50;
}

} // namespace

void TestTickScheduler::timersFollowTheNeeds_data()
{
    QTest::addColumn<QList<bool>>("needs");  // the need at each update
    QTest::addColumn<bool>("held");
    QTest::addColumn<bool>("active");
    QTest::newRow("never needed") << QList<bool>{false} << false << false;
    QTest::newRow("needed") << QList<bool>{true} << false << true;
    QTest::newRow("no longer needed") << QList<bool>{true, false} << false << false;
    QTest::newRow("needed again") << QList<bool>{true, false, true} << false << true;
    QTest::newRow("needed, but held") << QList<bool>{true} << true << false;
}

void TestTickScheduler::timersFollowTheNeeds()
{
    QFETCH(QList<bool>, needs);
    QFETCH(bool, held);
    QFETCH(bool, active);
    OneTimer t(1000, Qt::CoarseTimer);
    t.sinceOrigin = 250'000'000;
    t.scheduler.setHeld(held);
    for (bool need : needs) {
        t.needed = need;
        t.scheduler.update();
    }
    QCOMPARE(t.timer.isActive(), active);
    // A stopped timer shows its own interval and type.
    if (!active) {
        QCOMPARE(t.timer.interval(), 1000);
        QCOMPARE(t.timer.timerType(), Qt::CoarseTimer);
    }
}

void TestTickScheduler::restartKeepsThePhase_data()
{
    QTest::addColumn<int>("period");
    QTest::addColumn<qint64>("sinceOrigin");  // ns since the origin at the start
    QTest::addColumn<int>("expectedMs");      // to the next multiple of the period
    QTest::newRow("minute, mid-minute") << 60'000 << qint64(12'345'000'000) << 47'655;
    QTest::newRow("minute, third minute") << 60'000 << qint64(125'000'000'001) << 55'000;
    QTest::newRow("minute, on a minute") << 60'000 << qint64(180'000'000'000) << 60'000;
    QTest::newRow("second, quarter past") << 1'000 << qint64(7'250'000'000) << 750;
    QTest::newRow("second, on a second") << 1'000 << qint64(7'000'000'000) << 1'000;
    QTest::newRow("second, just past a second") << 1'000 << qint64(7'000'000'001) << 1'000;
    QTest::newRow("second, rounded up to the millisecond") << 1'000 << qint64(6'900'000'001) << 100;
    QTest::newRow("half second after 7.1 s") << 500 << qint64(7'100'000'000) << 400;
    QTest::newRow("half second, 1 ms before the hour") << 500 << qint64(3'599'999'000'000) << 1;
    QTest::newRow("half second, before the origin") << 500 << qint64(-5) << 500;
}

void TestTickScheduler::restartKeepsThePhase()
{
    QFETCH(int, period);
    QFETCH(qint64, sinceOrigin);
    QFETCH(int, expectedMs);
    OneTimer t(period, Qt::CoarseTimer);
    t.sinceOrigin = sinceOrigin;
    t.needed = true;
    t.scheduler.update();
    QVERIFY(t.timer.isActive());
    QCOMPARE(t.timer.timerType(), Qt::PreciseTimer);
    QVERIFY2(waitIs(t.timer, expectedMs), qPrintable(QString::number(t.timer.remainingTime())));
}

void TestTickScheduler::runningTimerIsNotRestarted()
{
    OneTimer t(60'000, Qt::CoarseTimer);
    t.sinceOrigin = 10'000'000'000;  // 50 s to the minute
    t.needed = true;
    t.scheduler.update();
    // Another update later keeps the timer as it runs.
    t.sinceOrigin = 40'000'000'000;
    t.scheduler.update();
    QVERIFY(t.timer.remainingTime() > 30'000);
}

void TestTickScheduler::requestedUpdateWaitsForTheEventLoop()
{
    OneTimer t(1000, Qt::PreciseTimer);
    t.needed = true;
    t.scheduler.requestUpdate();
    t.scheduler.requestUpdate();
    QVERIFY(!t.timer.isActive());
    QCoreApplication::processEvents();
    QVERIFY(t.timer.isActive());
    // One update for both requests: a later change waits for another one.
    t.needed = false;
    QCoreApplication::processEvents();
    QVERIFY(t.timer.isActive());
    t.scheduler.requestUpdate();
    QCoreApplication::processEvents();
    QVERIFY(!t.timer.isActive());
}

void TestTickScheduler::firstTickRestoresTheInterval_data()
{
    QTest::addColumn<int>("period");
    QTest::addColumn<int>("type");  // Qt::TimerType once on the phase
    QTest::newRow("minute, coarse") << 60'000 << int(Qt::CoarseTimer);
    QTest::newRow("second, precise") << 1'000 << int(Qt::PreciseTimer);
    QTest::newRow("half second, precise") << 500 << int(Qt::PreciseTimer);
}

void TestTickScheduler::firstTickRestoresTheInterval()
{
    QFETCH(int, period);
    QFETCH(int, type);
    OneTimer t(period, Qt::TimerType(type));
    // Three milliseconds before a moment of the phase.
    t.sinceOrigin = qint64(period) * 3 * 1'000'000 - 3'000'000;
    t.needed = true;
    t.scheduler.update();
    QCOMPARE(t.timer.interval(), 3);
    QSignalSpy ticks(&t.timer, &QTimer::timeout);
    QVERIFY(ticks.wait(10'000));
    // Periodic again, with its own interval and type.
    QVERIFY(t.timer.isActive());
    QVERIFY(!t.timer.isSingleShot());
    QCOMPARE(t.timer.interval(), period);
    QCOMPARE(int(t.timer.timerType()), type);
}

QTEST_GUILESS_MAIN(TestTickScheduler)
#include "tst_tickscheduler.moc"
