#include "support/TestSupport.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

// The tick timers run only while some tile needs them, and a timer started
// again keeps the phase of the window's origin.
class TestTicks : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void timersFollowTheTiles_data();
    void timersFollowTheTiles();
    void restartKeepsThePhase_data();
    void restartKeepsThePhase();
    void runningTimerIsNotRestarted();
    void firstTickRestoresTheInterval_data();
    void firstTickRestoresTheInterval();
    void secondTickCarriesTheBlinkStep_data();
    void secondTickCarriesTheBlinkStep();
};

namespace {

// Runs one step on the window: "kill N", "click N" (a second click resets),
// "at HH:MM" (clock moved, Timer1 and Timer2 handlers run), "fixed N" (the
// running tile's settings become fixed).
void runStep(WindowFixture &f, const QString &step)
{
    const QStringList words = step.split(QLatin1Char(' '));
    if (words[0] == QLatin1String("kill") || words[0] == QLatin1String("click")) {
        f->Kliknuti(f->buton_[words[1].toInt()]);
    } else if (words[0] == QLatin1String("at")) {
        const QTime time = QTime::fromString(words[1], QStringLiteral("HH:mm"));
        f.tickAt(localMoment(time.hour(), time.minute()));
    } else if (words[0] == QLatin1String("fixed")) {
        const int slot = words[1].toInt();
        SlotSettings settings = f.model().settings(slot);
        settings.fixed = true;
        f.model().setSettings(slot, settings);
    } else {
        QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
    }
}

// Lets the queued timer update run.
void settle()
{
    QCoreApplication::processEvents();
}

QTimer *timerNamed(WindowFixture &f, const QString &name)
{
    return f->findChild<QTimer *>(name);
}

int periodOf(const QString &name)
{
    if (name == QLatin1String("Timer1"))
        return TickPeriod::Timer1;
    if (name == QLatin1String("Timer2"))
        return TickPeriod::Timer2;
    return TickPeriod::Blink;
}

} // namespace

void TestTicks::timersFollowTheTiles_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<bool>("random");  // Timer1 active
    QTest::addColumn<bool>("fixed");   // Timer2 active
    QTest::addColumn<bool>("blink");   // blik active
    // Slot 0: random 60 min; slot 8: random; slot 52: fixed 60 min; slot 46:
    // free, 0 minutes (past its maximum at once).
    QTest::newRow("idle window") << QStringList{} << false << false << false;
    QTest::newRow("random kill") << QStringList{"kill 0"} << true << false << false;
    QTest::newRow("fixed kill") << QStringList{"kill 52"} << false << true << false;
    QTest::newRow("tile elapsed at once") << QStringList{"kill 46"} << false << false << true;
    QTest::newRow("random and fixed") << QStringList{"kill 0", "kill 52"} << true << true << false;
    QTest::newRow("reset of the last tile") << QStringList{"kill 0", "click 0"} << false << false << false;
    QTest::newRow("reset of the last fixed tile") << QStringList{"kill 0", "kill 52", "click 52"} << true << false
                                                  << false;
    QTest::newRow("one random tile of two reset") << QStringList{"kill 0", "kill 8", "click 0"} << true << false
                                                  << false;
    QTest::newRow("reset of the blinking tile") << QStringList{"kill 46", "click 46"} << false << false << false;
    QTest::newRow("random tile past its maximum") << QStringList{"kill 0", "at 13:31"} << false << false << true;
    QTest::newRow("fixed tile at zero") << QStringList{"kill 52", "at 13:00"} << false << false << true;
    QTest::newRow("random blinking, fixed killed later") << QStringList{"kill 0", "at 13:31", "kill 52"} << false
                                                         << true << true;
    QTest::newRow("running tile becomes fixed") << QStringList{"kill 0", "fixed 0"} << false << true << false;
}

void TestTicks::timersFollowTheTiles()
{
    QFETCH(QStringList, steps);
    QFETCH(bool, random);
    QFETCH(bool, fixed);
    QFETCH(bool, blink);
    WindowFixture f;
    f.releaseLatch();
    for (const QString &step : steps)
        runStep(f, step);
    settle();
    QCOMPARE(f->Timer1->isActive(), random);
    QCOMPARE(f->Timer2->isActive(), fixed);
    QCOMPARE(f->blik->isActive(), blink);
    // A stopped timer shows its own interval.
    for (QTimer *timer : {f->Timer1, f->Timer2, f->blik}) {
        if (!timer->isActive())
            QCOMPARE(timer->interval(), periodOf(timer->objectName()));
    }
}

void TestTicks::restartKeepsThePhase_data()
{
    QTest::addColumn<QString>("timer");
    QTest::addColumn<int>("slot");          // the tile whose kill needs the timer
    QTest::addColumn<qint64>("sinceOrigin"); // ns since the origin at the kill
    QTest::addColumn<int>("expectedMs");    // to the next multiple of the interval
    QTest::newRow("Timer1 mid-minute") << "Timer1" << 0 << qint64(12'345'000'000) << 47'655;
    QTest::newRow("Timer1 third minute") << "Timer1" << 0 << qint64(125'000'000'001) << 55'000;
    QTest::newRow("Timer1 on a minute") << "Timer1" << 0 << qint64(180'000'000'000) << 60'000;
    QTest::newRow("Timer2 quarter past") << "Timer2" << 52 << qint64(7'250'000'000) << 750;
    QTest::newRow("Timer2 on a second") << "Timer2" << 52 << qint64(7'000'000'000) << 1'000;
    QTest::newRow("Timer2 just past a second") << "Timer2" << 52 << qint64(7'000'000'001) << 1'000;
    QTest::newRow("Timer2 rounded up to the millisecond") << "Timer2" << 52 << qint64(6'900'000'001) << 100;
    // The blink step leads its moment by TickPeriod::BlinkLeadNs (2 ms); a
    // moment closer than that is left to the next one.
    QTest::newRow("blik after 7.1 s") << "blik" << 46 << qint64(7'100'000'000) << 398;
    QTest::newRow("blik after 0.3 s") << "blik" << 46 << qint64(300'000'000) << 198;
    QTest::newRow("blik 1 ms before the hour") << "blik" << 46 << qint64(3'599'999'000'000) << 499;
    QTest::newRow("blik 50 ms before a moment") << "blik" << 46 << qint64(6'950'000'000) << 48;
}

void TestTicks::restartKeepsThePhase()
{
    QFETCH(QString, timer);
    QFETCH(int, slot);
    QFETCH(qint64, sinceOrigin);
    QFETCH(int, expectedMs);
    WindowFixture f;
    f.releaseLatch();
    f->sinceTickOrigin = [sinceOrigin] { return sinceOrigin; };
    QTimer *started = timerNamed(f, timer);
    QVERIFY(started);
    QVERIFY(!started->isActive());
    runStep(f, QStringLiteral("kill ") + QString::number(slot));
    settle();
    QVERIFY(started->isActive());
    QCOMPARE(started->timerType(), Qt::PreciseTimer);
    // The wait was computed from the origin: what is left of it is the
    // expected wait less the moments the test itself took since the start.
    const int remaining = started->remainingTime();
    QVERIFY2(remaining <= expectedMs && remaining >= expectedMs - 50,
             qPrintable(QStringLiteral("%1 ms left, %2 expected").arg(remaining).arg(expectedMs)));
}

void TestTicks::runningTimerIsNotRestarted()
{
    WindowFixture f;
    f.releaseLatch();
    f->sinceTickOrigin = [] { return qint64(10'000'000'000); };  // 50 s to the minute
    runStep(f, QStringLiteral("kill 0"));
    settle();
    QVERIFY(f->Timer1->isActive());
    // Another kill later keeps the timer as it runs.
    f->sinceTickOrigin = [] { return qint64(40'000'000'000); };
    runStep(f, QStringLiteral("kill 8"));
    settle();
    QVERIFY(f->Timer1->remainingTime() > 30'000);
}

void TestTicks::firstTickRestoresTheInterval_data()
{
    QTest::addColumn<QString>("timer");
    QTest::addColumn<int>("slot");
    QTest::addColumn<int>("type");  // Qt::TimerType once on the phase
    QTest::newRow("Timer1") << "Timer1" << 0 << int(Qt::CoarseTimer);
    QTest::newRow("Timer2") << "Timer2" << 52 << int(Qt::PreciseTimer);
    QTest::newRow("blik") << "blik" << 46 << int(Qt::PreciseTimer);
}

void TestTicks::firstTickRestoresTheInterval()
{
    QFETCH(QString, timer);
    QFETCH(int, slot);
    QFETCH(int, type);
    WindowFixture f;
    f.releaseLatch();
    const int period = periodOf(timer);
    // Three milliseconds before a moment of the phase.
    f->sinceTickOrigin = [period] { return qint64(period) * 3 * 1'000'000 - 3'000'000; };
    QTimer *started = timerNamed(f, timer);
    runStep(f, QStringLiteral("kill ") + QString::number(slot));
    settle();
    QVERIFY(started->isActive());
    QSignalSpy ticks(started, &QTimer::timeout);
    QVERIFY(ticks.wait(10'000));
    // Periodic again, with its own interval and type.
    QVERIFY(started->isActive());
    QVERIFY(!started->isSingleShot());
    QCOMPARE(started->interval(), period);
    QCOMPARE(int(started->timerType()), type);
}

void TestTicks::secondTickCarriesTheBlinkStep_data()
{
    QTest::addColumn<qint64>("sinceOrigin");  // ns since the origin at the kills
    QTest::addColumn<int>("carriedMs");       // the blink timer's wait, Timer2 carrying
    QTest::addColumn<int>("aloneMs");         // its wait once it runs alone again
    // Carried, the blink timer keeps the half-second moments (2 ms ahead);
    // alone again, every half second.
    QTest::newRow("after 7.1 s") << qint64(7'100'000'000) << 398 << 398;
    QTest::newRow("after 7.6 s") << qint64(7'600'000'000) << 898 << 398;
    QTest::newRow("3 ms before a half second") << qint64(7'497'000'000) << 1 << 1;
}

void TestTicks::secondTickCarriesTheBlinkStep()
{
    QFETCH(qint64, sinceOrigin);
    QFETCH(int, carriedMs);
    QFETCH(int, aloneMs);
    WindowFixture f;
    f.releaseLatch();
    f->sinceTickOrigin = [sinceOrigin] { return sinceOrigin; };
    const auto waitIs = [](const QTimer *timer, int expectedMs) {
        const int remaining = timer->remainingTime();
        return remaining <= expectedMs && remaining >= expectedMs - 50;
    };
    // Slot 52 fixed, zero at 13:00; slot 46 blinks at once.
    runStep(f, QStringLiteral("kill 52"));
    runStep(f, QStringLiteral("kill 46"));
    settle();
    QVERIFY(f->Timer2->isActive());
    QVERIFY(f->blik->isActive());
    QVERIFY2(waitIs(f->blik, carriedMs), qPrintable(QString::number(f->blik->remainingTime())));
    if (carriedMs < 10) {
        QSignalSpy steps(f->blik, &QTimer::timeout);
        QVERIFY(steps.wait(10'000));
        QCOMPARE(f->blik->interval(), 2 * TickPeriod::Blink);
    }

    // On a whole second Timer2 makes the blink step first, then the tick: the
    // fixed tile reaching zero shows the colour of the maximum until the
    // next step.
    const TColor before = f.model().look(46).colour;
    f.clock.set(localMoment(13, 0));
    f->secondTimerFired();
    QVERIFY(f.model().look(46).colour != before);
    QVERIFY(f.model().isBlinking(52));
    QCOMPARE(f.model().look(52).colour, TileColor::MaximumReached);

    // No fixed tile counts any more: the blink timer runs alone again, on
    // every half second.
    settle();
    QVERIFY(!f->Timer2->isActive());
    QVERIFY(f->blik->isActive());
    QVERIFY2(waitIs(f->blik, aloneMs), qPrintable(QString::number(f->blik->remainingTime())));
    f->secondTimerFired();  // Timer2's last firing, had it been pending
    QCOMPARE(f.model().look(52).colour, TileColor::MaximumReached);
}

QTEST_MAIN(TestTicks)
#include "tst_ticks.moc"
