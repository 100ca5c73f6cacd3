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
    FakeClock clock;
    clock.set(Noon);
    SlotModel model(clock);
    model.setAlarmFlags(decodeAlarmFlags(flags));
    model.setWarningMinutes(warning);
    FakeSound sound;
    SoundReadiness readiness(model, clock, sound);
    readiness.begin();
    if (slot >= 0)
        model.kill(slot, Noon - killAgo, SlotModel::KillOptions::enteredAfterwards());
    settle();
    QCOMPARE(readiness.plannedWaitMs(), waitMs);
    QCOMPARE(readiness.isWarm(), warm);
    QCOMPARE(sound.warmUps, warm ? 1 : 0);
}

void TestSoundReadiness::warmsUpWhenTheTimerComes()
{
    FakeClock clock;
    clock.set(Noon);
    SlotModel model(clock);
    model.setAlarmFlags(decodeAlarmFlags(QStringLiteral("0")));
    FakeSound sound;
    SoundReadiness readiness(model, clock, sound);
    readiness.begin();
    model.kill(Angeling, Noon);
    settle();
    QCOMPARE(readiness.plannedWaitMs(), 1681 * 1000);

    // The timer's moment, as the clock sees it: early by a second, then due.
    clock.set(Noon + 1680);
    readiness.recheck();
    QCOMPARE(sound.warmUps, 0);
    QCOMPARE(readiness.plannedWaitMs(), 1000);
    clock.advance(1);
    readiness.recheck();
    QCOMPARE(sound.warmUps, 1);
    QCOMPARE(readiness.plannedWaitMs(), -1);
}

void TestSoundReadiness::followsTheAlarmSettings()
{
    FakeClock clock;
    clock.set(Noon);
    SlotModel model(clock);
    FakeSound sound;
    SoundReadiness readiness(model, clock, sound);
    readiness.begin();
    model.kill(Angeling, Noon);
    settle();
    QCOMPARE(readiness.plannedWaitMs(), -1);  // the alarm is off

    model.setAlarmFlags(decodeAlarmFlags(QStringLiteral("02")));
    settle();
    QCOMPARE(readiness.plannedWaitMs(), 1681 * 1000);
    model.setWarningMinutes(10);
    settle();
    QCOMPARE(readiness.plannedWaitMs(), 19 * 60000);
    model.reset(Angeling);
    settle();
    QCOMPARE(readiness.plannedWaitMs(), -1);
    QCOMPARE(sound.warmUps, 0);
}

void TestSoundReadiness::warmsUpOnce()
{
    FakeClock clock;
    clock.set(Noon);
    SlotModel model(clock);
    model.setAlarmFlags(decodeAlarmFlags(QStringLiteral("0")));
    FakeSound sound;
    SoundReadiness readiness(model, clock, sound);
    readiness.begin();
    model.kill(Pizza, Noon - 850, SlotModel::KillOptions::enteredAfterwards());
    settle();
    QCOMPARE(sound.warmUps, 1);
    // Later kills and ticks find it ready.
    model.kill(Angeling, Noon - 1780, SlotModel::KillOptions::enteredAfterwards());
    clock.advance(60);
    model.tickFixed();
    settle();
    readiness.recheck();
    QCOMPARE(sound.warmUps, 1);
}

void TestSoundReadiness::nothingBeforeBegin()
{
    FakeClock clock;
    clock.set(Noon);
    SlotModel model(clock);
    model.setAlarmFlags(decodeAlarmFlags(QStringLiteral("0")));
    FakeSound sound;
    SoundReadiness readiness(model, clock, sound);
    model.kill(Pizza, Noon - 850, SlotModel::KillOptions::enteredAfterwards());  // zero in 50 s
    settle();
    QCOMPARE(sound.warmUps, 0);
    readiness.begin();
    QCOMPARE(sound.warmUps, 1);
}

QTEST_GUILESS_MAIN(TestSoundReadiness)
#include "tst_soundreadiness.moc"
