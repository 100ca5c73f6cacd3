/*
 * Drives SlotModel through kills, resets and ticks on a clock that moves only when a test sets it.
 * The usual path is to set the clock, record a kill, move the clock, call the tick functions by
 * hand and compare the tile's countdown, its look and the signals caught on the way. A signal spy
 * is often created after the setup, so that it counts just the step under test. The expected times
 * rest on the default tile table, from which the tests pick a few tiles with known respawn times.
 */
#include "core/SlotModel.h"
#include "support/FakeClock.h"

#include <QSignalSpy>
#include <QTest>

Q_DECLARE_METATYPE(SlotModel::KillKind)
Q_DECLARE_METATYPE(SlotModel::KillOptions)

namespace {

// The tests measure from this moment, and the numbers in the tables are seconds before or after
// it.
const qint64 Noon = localMomentOn(QDate(2026, 12, 15), 12, 0);
// Indexes into the default table, counted from 0, so Pizza at 55 is the last of the 56 tiles. A
// tile moved in that table, or given another respawn time, needs its number and the expected times
// here changed with it.
constexpr int Angeling = 1;   // 60 minutes, random
constexpr int Pizza = 55;     // 15 minutes, fixed
constexpr int FreeSlot = 46;  // 0 minutes, random
constexpr int GuardianStone = 53;  // 5 minutes, fixed

// Joins the rings in the order they came, so a repeated or misplaced ring shows as well as a
// missing one. The ring moment is the second argument of the signal.
QString ringNames(const QSignalSpy &spy)
{
    QStringList names;
    for (const QList<QVariant> &call : spy) {
        switch (call.at(1).value<RingBox>()) {
        case RingBox::Minimum: names << QStringLiteral("min"); break;
        case RingBox::Average: names << QStringLiteral("avg"); break;
        case RingBox::Maximum: names << QStringLiteral("max"); break;
        case RingBox::Any: names << QStringLiteral("zero"); break;
        case RingBox::Ahead: names << QStringLiteral("ahead"); break;
        case RingBox::None: names << QStringLiteral("none"); break;
        }
    }
    return names.join(QLatin1Char(','));
}

} // namespace

// The rules of the slots without any widget, on a clock moved by hand.
class TestSlotModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QTest runs this before the first test. The spies keep signal arguments as QVariant, which
    // needs RingBox known as a meta type.
    void initTestCase() { qRegisterMetaType<RingBox>(); }
    void defaults();
    void killAndTick_data();
    void killAndTick();
    void resetStopsEverything();
    void halvedAfterServerRestart();
    void fixedTileNeverHalved_data();
    void fixedTileNeverHalved();
    void blinkToggles();
    void ringWanted_data();
    void ringWanted();
    void warningAhead_data();
    void warningAhead();
    void signalsOnlyOnChange();
    void restartableSlots();
    void nextMoment();
    void nextAlarmMoment_data();
    void nextAlarmMoment();
    void alarmSettingsSignal();
};

void TestSlotModel::defaults()
{
    FakeClock clock;
    SlotModel model(clock);
    QCOMPARE(model.count(), 56);
    QCOMPARE(model.settings(Angeling), (SlotSettings{QStringLiteral("Angeling"), 60, false,
                                                     QStringLiteral("Medium / Angel / Holy 4 / 55 000 HP // 60 minut")}));
    // This tile has no description, so its hint starts directly with the separator and the respawn
    // time.
    QCOMPARE(model.settings(FreeSlot).hint, QStringLiteral(" // 0 minut"));
    QVERIFY(model.settings(Pizza).fixed);
    QCOMPARE(model.defaults(Pizza), model.settings(Pizza));
    QVERIFY(!model.isRunning(Angeling));
    QCOMPARE(model.look(Angeling).colour, TileColor::ButtonFace);
}

void TestSlotModel::killAndTick_data()
{
    QTest::addColumn<int>("slot");
    QTest::addColumn<SlotModel::KillKind>("kind");
    QTest::addColumn<qint64>("killAgo");    // seconds before noon the kill happened
    QTest::addColumn<qint64>("tickAfter");  // seconds after noon of one more tick; -1: none
    QTest::addColumn<int>("stage");
    QTest::addColumn<qint64>("colour");
    QTest::addColumn<QString>("left");
    QTest::addColumn<QString>("rings");

    const auto now = SlotModel::KillKind::Now;
    const auto afterwards = SlotModel::KillKind::Afterwards;
    const qint64 running = TileColor::Running, minimum = TileColor::MinimumReached,
                 average = TileColor::AverageReached, maximum = TileColor::MaximumReached;
    // No tick follows here: the kill itself must already set stage, colour and label.
    QTest::newRow("60 min killed now") << Angeling << now << 0LL << -1LL << int(Stage::Counting) << running
                                       << "zbývá 01:00 ~ 01:30" << "";
    // 12:30 is exactly 60 s away, so the minimum is not reached yet; one second later, in the next
    // row, it is.
    QTest::newRow("60 min, tick at 12:29:00: minimum a whole minute away")
        << Angeling << now << 0LL << 1740LL << int(Stage::Counting) << running << "zbývá 00:31 ~ 01:01" << "";
    QTest::newRow("60 min, tick at 12:29:01: minimum under a minute away")
        << Angeling << now << 0LL << 1741LL << int(Stage::MinimumReached) << minimum << "zbývá 00:30 ~ 01:00" << "min";
    // The average at 13:00 is 30 s away. This is the first tick since the kill, so the tile goes
    // straight from counting to the average and the minimum does not ring.
    QTest::newRow("60 min, tick at 12:59:30: average reached")
        << Angeling << now << 0LL << 3570LL << int(Stage::AverageReached) << average << "zbývá 00:00 ~ 00:30" << "avg";
    QTest::newRow("60 min, tick at 13:29:30: maximum reached")
        << Angeling << now << 0LL << 5370LL << int(Stage::Elapsed) << maximum << "zbývá 00:00" << "max";
    // A kill at 11:20 has its window from 11:50 to 12:50 and its average at 12:20. The tile takes
    // the stage for that at once but stays quiet, as the minimum passed before the kill was
    // entered.
    QTest::newRow("60 min entered 40 min ago: in the window, no ring")
        << Angeling << afterwards << 2400LL << -1LL << int(Stage::MinimumReached) << minimum << "zbývá 00:20 ~ 00:50"
        << "";
    QTest::newRow("60 min entered 2 h ago: blinking, no ring")
        << Angeling << afterwards << 7200LL << -1LL << int(Stage::Elapsed) << maximum << "zbývá 00:00" << "";
    // The tile was entered late, but the average comes at 12:20 while it is running, so this one
    // rings.
    QTest::newRow("60 min entered 40 min ago, next tick reaches the average")
        << Angeling << afterwards << 2400LL << 1200LL << int(Stage::AverageReached) << average << "zbývá 00:00 ~ 00:30"
        << "avg";
    // The kill itself goes through to the end and rings, because it was made now; the late entry
    // of an elapsed tile above does not.
    QTest::newRow("free slot: a window of no length ends at once")
        << FreeSlot << now << 0LL << -1LL << int(Stage::Elapsed) << maximum << "zbývá 00:00" << "max";
    QTest::newRow("fixed 15 min killed now") << Pizza << now << 0LL << -1LL << int(Stage::Counting) << running
                                             << "zbývá 00:15:00" << "";
    // At 12:13 there are 120 s left: the colour changes while the stage stays Counting, so this
    // tick must not be reported as a change of stage.
    QTest::newRow("fixed, two minutes left: average colour")
        << Pizza << now << 0LL << 780LL << int(Stage::Counting) << average << "zbývá 00:02:00" << "";
    QTest::newRow("fixed, zero reached") << Pizza << now << 0LL << 900LL << int(Stage::Elapsed) << maximum
                                         << "zbývá 00:00:00" << "zero";
    // A kill at 11:40 reached its zero at 11:55, before it was entered.
    QTest::newRow("fixed entered 20 min ago: elapsed, no ring")
        << Pizza << afterwards << 1200LL << -1LL << int(Stage::Elapsed) << maximum << "zbývá 00:00:00" << "";
}

void TestSlotModel::killAndTick()
{
    QFETCH(int, slot);
    QFETCH(SlotModel::KillKind, kind);
    QFETCH(qint64, killAgo);
    QFETCH(qint64, tickAfter);
    QFETCH(int, stage);
    QFETCH(qint64, colour);
    QFETCH(QString, left);
    QFETCH(QString, rings);

    FakeClock clock;
    clock.set(Noon);
    SlotModel model(clock);
    QSignalSpy ringSpy(&model, &SlotModel::ringMomentReached);
    SlotModel::KillOptions options;
    options.kind = kind;
    model.kill(slot, Noon - killAgo, options);
    if (tickAfter >= 0) {
        // Taken before the tick, so that a change of stage can be told from a change of label or
        // colour.
        const Stage stageBefore = model.countdown(slot).stage;
        QSignalSpy changes(&model, &SlotModel::slotChanged);
        clock.set(Noon + tickAfter);
        // Both ticks run, so a row need not say whether its tile is random or fixed.
        model.tickRandom();
        model.tickFixed();
        // The tick says when it moved the stage (a new colour alone is not
        // one): only then do the tick timers and the sound readiness look again.
        const bool stageReported =
            !changes.isEmpty() && (changes.last().at(1).value<SlotModel::Changes>() & SlotModel::Stage);
        // The Stage flag must be set exactly when the stage differs before and after; a missing
        // flag would leave the tick timers on the old schedule.
        QCOMPARE(stageReported, stageBefore != Stage(stage));
        // affectsSchedule must give the same answer as the flag, so a tick that changes just the
        // label or the colour does not set the schedule in motion.
        QCOMPARE(stageReported, !changes.isEmpty()
                                    && SlotModel::affectsSchedule(changes.last().at(1).value<SlotModel::Changes>()));
    }
    QVERIFY(model.isRunning(slot));
    QCOMPARE(model.countdown(slot).killTime, Noon - killAgo);
    QCOMPARE(model.countdown(slot).stage, Stage(stage));
    QCOMPARE(qint64(model.look(slot).colour), colour);
    QCOMPARE(model.look(slot).leftLabel, left);
    QCOMPARE(ringNames(ringSpy), rings);
}

void TestSlotModel::resetStopsEverything()
{
    FakeClock clock;
    clock.set(Noon);
    SlotModel model(clock);
    // The window of a kill at 10:00 ended at 11:30, so the tile blinks from the start.
    model.kill(Angeling, Noon - 7200);
    QVERIFY(model.isBlinking(Angeling));
    model.reset(Angeling);
    QVERIFY(!model.isRunning(Angeling));
    QCOMPARE(model.look(Angeling).colour, TileColor::ButtonFace);
    // Created after the reset, so the signal of the reset itself is not counted.
    QSignalSpy changes(&model, &SlotModel::slotChanged);
    model.tickRandom();
    model.tickBlink();
    QCOMPARE(changes.size(), 0);  // an idle tile takes no tick
}

void TestSlotModel::halvedAfterServerRestart()
{
    FakeClock clock;
    clock.set(Noon);
    SlotModel model(clock);
    model.kill(Angeling, Noon, SlotModel::KillOptions::afterRestart());
    // An hour halves to 30 minutes and the tolerance of 30 minutes to 15. The label shows average
    // and maximum, 12:30 and 12:45; the minimum of 12:15 is not in it.
    QCOMPARE(model.countdown(Angeling).spawnTime, Noon + 1800);
    QCOMPARE(model.countdown(Angeling).tolerance, qint64(900));
    QCOMPARE(model.look(Angeling).windowLabel, QStringLiteral("spawn 12:30 ~ 12:45"));
    // 45 s halve to 22 s with a window of 11 s each side (truncated).
    SlotSettings odd = model.settings(FreeSlot);
    // One minute is 60 s, which gives a respawn of 30 s and a tolerance of 15 s.
    odd.respawnMinutes = 1;
    model.setSettings(FreeSlot, odd);
    model.kill(FreeSlot, Noon, SlotModel::KillOptions::afterRestart());
    QCOMPARE(model.countdown(FreeSlot).spawnTime, Noon + 30);
    QCOMPARE(model.countdown(FreeSlot).tolerance, qint64(15));
}

void TestSlotModel::fixedTileNeverHalved_data()
{
    QTest::addColumn<SlotModel::KillOptions>("options");
    // The three ways a halved kill can reach the model: the restart action, a stored state and
    // another guild member.
    QTest::newRow("Po restartu") << SlotModel::KillOptions::afterRestart();
    QTest::newRow("restored halved") << SlotModel::KillOptions::restored(true);
    QTest::newRow("guild kill halved") << SlotModel::KillOptions::remote(QStringLiteral("Honza"), true);
}

void TestSlotModel::fixedTileNeverHalved()
{
    QFETCH(SlotModel::KillOptions, options);
    FakeClock clock;
    clock.set(Noon);
    SlotModel model(clock);
    QSignalSpy kills(&model, &SlotModel::killRecorded);
    model.kill(Pizza, Noon, options);
    // The 15 minutes stay whole although the options ask for half: the tile's own kind decides.
    QCOMPARE(model.countdown(Pizza).spawnTime, Noon + qint64(15) * 60);
    QVERIFY(!model.isHalved(Pizza));
    // killRecorded comes for restored and guild kills too, so a listener has to look at the origin
    // before it passes a kill on.
    QCOMPARE(kills.size(), 1);
    QCOMPARE(kills.first().at(3).toBool(), false);  // shared as a full kill
    // The same request on a random tile halves it.
    model.kill(Angeling, Noon, options);
    // Same options, other kind of tile: 60 minutes become 30, which proves that the request did
    // ask for half.
    QCOMPARE(model.countdown(Angeling).spawnTime, Noon + 1800);
    QVERIFY(model.isHalved(Angeling));
}

void TestSlotModel::blinkToggles()
{
    FakeClock clock;
    clock.set(Noon);
    SlotModel model(clock);
    model.kill(FreeSlot, Noon);  // elapsed at once
    model.kill(Angeling, Noon);  // counting: never blinks
    QCOMPARE(model.look(FreeSlot).colour, TileColor::MaximumReached);
    // The tile starts in the elapsed colour, so the first blink tick turns it to the button
    // colour, and each further one switches back or forth.
    const TColor expected[] = {TileColor::ButtonFace, TileColor::MaximumReached, TileColor::ButtonFace};
    for (const TColor colour : expected) {
        model.tickBlink();
        QCOMPARE(model.look(FreeSlot).colour, colour);
        QCOMPARE(model.look(Angeling).colour, TileColor::Running);
    }
}

void TestSlotModel::ringWanted_data()
{
    QTest::addColumn<QString>("flags");
    QTest::addColumn<int>("warning");
    QTest::addColumn<QString>("wanted");  // of min, avg, max, zero, ahead
    // Without the 0 in the flags nothing is wanted, whatever boxes and warning time are set.
    QTest::newRow("alarm off") << "234" << 5 << "";
    // A fixed timer's zero has no box of its own: it is wanted once the alarm is on and at least
    // one of the three boxes is ticked.
    QTest::newRow("alarm on, average only") << "03" << 0 << "avg,zero";
    QTest::newRow("alarm on, all boxes") << "0234" << 0 << "min,avg,max,zero";
    // With no box ticked the fixed zero is not wanted either.
    QTest::newRow("alarm on, no box") << "0" << 0 << "";
    // The early warning depends on the warning time being above 0 and not on a box.
    QTest::newRow("alarm on, warning") << "04" << 2 << "max,zero,ahead";
}

void TestSlotModel::ringWanted()
{
    QFETCH(QString, flags);
    QFETCH(int, warning);
    QFETCH(QString, wanted);
    FakeClock clock;
    SlotModel model(clock);
    model.setAlarmFlags(decodeAlarmFlags(flags));
    model.setWarningMinutes(warning);
    QStringList result;
    const std::pair<RingBox, const char *> moments[] = {
        {RingBox::Minimum, "min"}, {RingBox::Average, "avg"}, {RingBox::Maximum, "max"},
        {RingBox::Any, "zero"}, {RingBox::Ahead, "ahead"}};
    for (const auto &[moment, name] : moments) {
        if (model.ringWanted(moment))
            result << QLatin1String(name);
    }
    QCOMPARE(result.join(QLatin1Char(',')), wanted);
}

void TestSlotModel::warningAhead_data()
{
    QTest::addColumn<int>("slot");
    QTest::addColumn<int>("minutes");
    QTest::addColumn<bool>("setAfterKill");  // the warning time arrives after the kill, as at start-up
    QTest::addColumn<qint64>("killAgo");
    QTest::addColumn<qint64>("tickAfter");
    QTest::addColumn<QString>("rings");
    // Angeling's minimum is at 12:30, Pizza's zero at 12:15 for a kill at noon.
    QTest::newRow("5 min: tick at 12:24 is too early") << Angeling << 5 << false << 0LL << 1440LL << "";
    // 12:30 less 5 minutes is 12:25, or 1500 s. The warning comes on that very second, without the
    // 59 s head start that the stages have.
    QTest::newRow("5 min: tick at 12:25 warns") << Angeling << 5 << false << 0LL << 1500LL << "ahead";
    QTest::newRow("off: nothing") << Angeling << 0 << false << 0LL << 1500LL << "";
    // Zero is at 12:15, so the warning is due at 12:13, which is 780 s after the kill.
    QTest::newRow("fixed, 2 min before zero") << Pizza << 2 << false << 0LL << 780LL << "ahead";
    // A kill at 11:35 has its minimum at 12:05 and its warning at 11:55, already past when the
    // kill is entered.
    QTest::newRow("entered inside the warning time: no warning") << Angeling << 10 << false << 1500LL << 60LL << "";
    QTest::newRow("5-minute timer clicked with a 10-minute warning: no warning")
        << GuardianStone << 10 << false << 0LL << 60LL << "";
    // The warning would fall on the click itself. The user is at the program then, so a warning
    // moment equal to now counts as passed.
    QTest::newRow("5-minute timer clicked with a 5-minute warning: no warning")
        << GuardianStone << 5 << false << 0LL << 60LL << "";
    // Same kill as the late entry above, but the warning time comes second. Setting it must judge
    // running timers as the kill does, or each start would warn about old moments.
    QTest::newRow("restored, warning time loaded later, moment passed while closed")
        << Angeling << 10 << true << 1500LL << 60LL << "";
    // The kill was at 11:50 and the minimum is at 12:20, so the warning at 12:10 is still ahead
    // when the time is loaded, and must come.
    QTest::newRow("restored, warning time loaded later, moment still to come")
        << Angeling << 10 << true << 600LL << 600LL << "ahead";
    // With 40 minutes the warning moves from nowhere to 11:50, before the present, so a changed
    // setting alone must not set it off.
    QTest::newRow("warning time raised past the moment") << Angeling << 40 << true << 0LL << 60LL << "";
}

void TestSlotModel::warningAhead()
{
    QFETCH(int, slot);
    QFETCH(int, minutes);
    QFETCH(bool, setAfterKill);
    QFETCH(qint64, killAgo);
    QFETCH(qint64, tickAfter);
    QFETCH(QString, rings);
    FakeClock clock;
    clock.set(Noon);
    SlotModel model(clock);
    QSignalSpy ringSpy(&model, &SlotModel::ringMomentReached);
    // The time is set before the kill or after it, never both, so each order is tested alone.
    if (!setAfterKill)
        model.setWarningMinutes(minutes);
    SlotModel::KillOptions options;
    options.kind = killAgo ? SlotModel::KillKind::Afterwards : SlotModel::KillKind::Now;
    model.kill(slot, Noon - killAgo, options);
    if (setAfterKill)
        model.setWarningMinutes(minutes);
    clock.set(Noon + tickAfter);
    model.tickRandom();
    model.tickFixed();
    clock.advance(1);  // a second tick in the warning time does not warn again
    model.tickRandom();
    model.tickFixed();
    QCOMPARE(ringNames(ringSpy), rings);
}

void TestSlotModel::signalsOnlyOnChange()
{
    FakeClock clock;
    clock.set(Noon);
    SlotModel model(clock);
    model.kill(Pizza, Noon);
    QSignalSpy changes(&model, &SlotModel::slotChanged);
    model.tickFixed();  // same second: nothing new
    QCOMPARE(changes.size(), 0);
    clock.advance(1);
    model.tickFixed();
    QCOMPARE(changes.size(), 1);
    // The text goes from 00:15:00 to 00:14:59 and nothing else changes, so the signal carries the
    // Labels flag alone.
    QCOMPARE(changes.first().at(1).value<SlotModel::Changes>(), SlotModel::Changes(SlotModel::Labels));
    // Setting what is already there must stay silent, so the count remains at 1.
    model.setSettings(Angeling, model.settings(Angeling));
    model.setEditing(Angeling, false);
    QCOMPARE(changes.size(), 1);
}

void TestSlotModel::restartableSlots()
{
    FakeClock clock;
    SlotModel model(clock);
    // Takes tile 3 out because it is being edited; tile 4 drops out below because it becomes
    // fixed.
    model.setEditing(3, true);
    SlotSettings fixed = model.settings(4);
    fixed.fixed = true;
    model.setSettings(4, fixed);
    const QList<int> slots = model.restartableSlots();
    // 52 of the 56 default tiles qualify, less the two changed above.
    QCOMPARE(slots.size(), 52 - 2);
    QVERIFY(!slots.contains(3) && !slots.contains(4) && !slots.contains(Pizza));
    // A tile with 0 minutes still counts, as being random and not edited is enough.
    QVERIFY(slots.contains(FreeSlot));
}

void TestSlotModel::nextMoment()
{
    FakeClock clock;
    clock.set(Noon);
    SlotModel model(clock);
    // 0 means there is no next moment, for an idle tile as for an elapsed one at the end of this
    // test.
    QCOMPARE(model.nextMoment(Angeling), 0);
    model.kill(Angeling, Noon);
    QCOMPARE(model.nextMoment(Angeling), Noon + 1800);  // before the window: its minimum
    model.kill(Angeling, Noon - 2400, SlotModel::KillOptions::enteredAfterwards());
    // The kill at 11:20 replaces the one at noon. Its window runs from 11:50 to 12:50, so now lies
    // inside it and the next moment is the end; the average is not offered.
    QCOMPARE(model.nextMoment(Angeling), Noon - 2400 + 5400);  // inside it: its maximum
    model.kill(Pizza, Noon);
    QCOMPARE(model.nextMoment(Pizza), Noon + 900);
    model.kill(FreeSlot, Noon);
    QCOMPARE(model.nextMoment(FreeSlot), 0);  // elapsed
}

void TestSlotModel::nextAlarmMoment_data()
{
    // Kills at noon: Angeling's window 12:30 ~ 13:30 (average 13:00), each
    // reached by the minute tick less than a minute early; Pizza's zero at
    // 12:15 sharp.
    QTest::addColumn<QString>("flags");
    QTest::addColumn<int>("warning");
    QTest::addColumn<QList<int>>("killed");
    QTest::addColumn<qint64>("now");       // seconds after noon, ticked
    QTest::addColumn<qint64>("expected");  // seconds after noon; -1: none
    const QList<int> angeling{Angeling};
    const QList<int> both{Angeling, Pizza};
    // With the alarm off even running timers give no moment.
    QTest::newRow("alarm off") << "234" << 0 << both << 0LL << -1LL;
    QTest::newRow("nothing running") << "0234" << 5 << QList<int>{} << 0LL << -1LL;
    // No box is ticked, yet the minimum counts: the boxes do not narrow this search. 1800 s less
    // the 59 s head start of the minute tick gives 1741.
    QTest::newRow("before the window: its minimum, a tick early") << "0" << 0 << angeling << 0LL << 1741LL;
    QTest::newRow("a warning comes first") << "0" << 5 << angeling << 0LL << 1500LL;
    // The earliest moment over the running tiles wins: 900 s comes before 1741, and a fixed zero
    // has no head start to take off.
    QTest::newRow("a fixed zero sooner") << "04" << 0 << both << 0LL << 900LL;
    // At 12:31 the warning and the minimum are past, which leaves the average at 3600 - 59 = 3541.
    QTest::newRow("inside the window: the average") << "0" << 5 << angeling << 1860LL << 3541LL;
    // At 13:01 the maximum is next, at 5400 - 59 = 5341.
    QTest::newRow("past the average: the maximum") << "0" << 0 << angeling << 3660LL << 5341LL;
    QTest::newRow("elapsed: none") << "0" << 0 << angeling << 5460LL << -1LL;
    QTest::newRow("free slot elapses at once") << "0" << 0 << QList<int>{FreeSlot} << 0LL << -1LL;
}

void TestSlotModel::nextAlarmMoment()
{
    QFETCH(QString, flags);
    QFETCH(int, warning);
    QFETCH(QList<int>, killed);
    QFETCH(qint64, now);
    QFETCH(qint64, expected);
    FakeClock clock;
    clock.set(Noon);
    SlotModel model(clock);
    model.setAlarmFlags(decodeAlarmFlags(flags));
    model.setWarningMinutes(warning);
    for (int slot : killed)
        model.kill(slot, Noon);
    clock.set(Noon + now);
    // The next moment follows from the stage, and a running tile changes its stage in a tick, so
    // the ticks must come before the question.
    model.tickRandom();
    model.tickFixed();
    // The model answers 0 for none, while the table uses -1, because 0 there would mean noon.
    QCOMPARE(model.nextAlarmMoment(), expected < 0 ? 0 : Noon + expected);
}

void TestSlotModel::alarmSettingsSignal()
{
    FakeClock clock;
    SlotModel model(clock);
    QSignalSpy changed(&model, &SlotModel::alarmSettingsChanged);
    model.setAlarmFlags(decodeAlarmFlags(QStringLiteral("03")));
    model.setAlarmFlags(decodeAlarmFlags(QStringLiteral("30")));  // the same boxes
    model.setWarningMinutes(5);
    model.setWarningMinutes(5);
    model.setWarningMinutes(-1);  // read as 0
    model.setWarningMinutes(0);
    // Three of the six calls change something: the first flags, the 5 minutes, and the -1, which
    // turns 5 into 0. The 0 after it then finds no difference.
    QCOMPARE(changed.size(), 3);
}

QTEST_GUILESS_MAIN(TestSlotModel)
#include "tst_slotmodel.moc"
