#include "support/TestSupport.h"

#include <QTest>
#include <QTimer>

// The tick timers run only while some tile needs them (their phase is
// TickScheduler's, tested in core).
class TestTicks : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void timersFollowTheTiles_data();
    void timersFollowTheTiles();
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

QTEST_MAIN(TestTicks)
#include "tst_ticks.moc"
