/*
 * Pins down the pure functions behind a running timer: duration and minute texts, the decision
 * made at each tick, the respawn window, and the stored forms of times and alarm flags. The tick
 * functions take the seconds left and return a label, a stage, an optional colour and a ring
 * moment, so the tests need no clock. Stages count down from 3 (counting) over 2 (minimum reached)
 * and 1 (average reached) to 0 (elapsed). Random timers treat a moment as reached when less than
 * 60 seconds remain, fixed ones at zero, and many rows sit right on those edges.
 */
#include "core/AlarmFlags.h"
#include "core/Countdown.h"
#include "store/StoreLayout.h"

#include <QTest>

// The countdown and alarm-flag rules, without any widget.
class TestCountdown : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void durations_data();
    void durations();
    void minutes_data();
    void minutes();
    void randomTick_data();
    void randomTick();
    void randomBoundary_data();
    void randomBoundary();
    void fixedTick_data();
    void fixedTick();
    void respawnWindows_data();
    void respawnWindows();
    void storedTimesSurvive2038();
    void alarmFlags_data();
    void alarmFlags();
};

void TestCountdown::durations_data()
{
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("hm");
    QTest::addColumn<QString>("hms");
    QTest::newRow("zero") << qint64(0) << "00:00" << "00:00:00";
    // Without seconds the text is cut to the minute, not rounded, which is why a random timer's
    // label shows 00:00 during the last 59 seconds.
    QTest::newRow("59 s drop to the minute") << qint64(59) << "00:00" << "00:00:59";
    // 3725 s is 1 hour (3600), 2 minutes (120) and 5 seconds.
    QTest::newRow("one hour and a bit") << qint64(3725) << "01:02" << "01:02:05";
    // Hours are a plain count and not a time of day: a clock format would turn 86400 s into 00:00
    // and the 36 hours below into 12:00.
    QTest::newRow("a day is 24:00, not 00:00") << qint64(86400) << "24:00" << "24:00:00";
    QTest::newRow("36 hours are not wrapped") << qint64(129600) << "36:00" << "36:00:00";
    QTest::newRow("negative shows as zero") << qint64(-5) << "00:00" << "00:00:00";
}

void TestCountdown::durations()
{
    QFETCH(qint64, seconds);
    QFETCH(QString, hm);
    QFETCH(QString, hms);
    QCOMPARE(formatDuration(seconds, false), hm);
    QCOMPARE(formatDuration(seconds, true), hms);
}

void TestCountdown::minutes_data()
{
    QTest::addColumn<qint64>("minutes");
    QTest::addColumn<QString>("afterZa");  // "za 3 minuty": the accusative
    QTest::addColumn<QString>("alone");    // "3 minuty" as a choice: the nominative
    QTest::addColumn<QString>("choice");   // "Upozornit předem"
    // Zero is a number in the first two texts but means switched off in the list of warning times.
    QTest::newRow("0") << qint64(0) << "0 minut" << "0 minut" << "Vypnuto";
    // The one row where the texts after "za" and standing alone differ, so a mix-up of the two
    // functions shows here.
    QTest::newRow("1") << qint64(1) << "1 minutu" << "1 minuta" << "1 minuta";
    QTest::newRow("2") << qint64(2) << "2 minuty" << "2 minuty" << "2 minuty";
    QTest::newRow("3") << qint64(3) << "3 minuty" << "3 minuty" << "3 minuty";
    QTest::newRow("4") << qint64(4) << "4 minuty" << "4 minuty" << "4 minuty";
    QTest::newRow("5") << qint64(5) << "5 minut" << "5 minut" << "5 minut";
    QTest::newRow("10") << qint64(10) << "10 minut" << "10 minut" << "10 minut";
    QTest::newRow("11") << qint64(11) << "11 minut" << "11 minut" << "11 minut";
    QTest::newRow("12") << qint64(12) << "12 minut" << "12 minut" << "12 minut";
    // The form depends on the whole number and not on its last digit, so 21 does not follow 1 and
    // 104 does not follow 4.
    QTest::newRow("21: only 1 itself takes the singular") << qint64(21) << "21 minut" << "21 minut" << "21 minut";
    QTest::newRow("22: only 2 to 4 themselves take minuty") << qint64(22) << "22 minut" << "22 minut" << "22 minut";
    QTest::newRow("104") << qint64(104) << "104 minut" << "104 minut" << "104 minut";
}

void TestCountdown::minutes()
{
    QFETCH(qint64, minutes);
    QFETCH(QString, afterZa);
    QFETCH(QString, alone);
    QFETCH(QString, choice);
    QCOMPARE(minutesText(minutes), afterZa);
    QCOMPARE(minutesChoiceText(minutes), alone);
    // The warning time is an int in the settings, while the other two functions take the wider
    // type, hence the cast.
    QCOMPARE(warningChoiceText(int(minutes)), choice);
}

void TestCountdown::randomTick_data()
{
    QTest::addColumn<int>("stage");
    QTest::addColumn<qint64>("toAverage");  // the window is 60 minutes wide each side unless noted
    QTest::addColumn<qint64>("tolerance");
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("stageAfter");
    QTest::addColumn<qint64>("colour");  // -1: unchanged
    QTest::addColumn<int>("ring");

    // The ring moments go through the table as plain ints and are cast the same way when compared.
    const int none = int(RingBox::None), minimum = int(RingBox::Minimum), average = int(RingBox::Average),
              maximum = int(RingBox::Maximum);
    // 60-minute boss: tolerance 1800 s.
    QTest::newRow("row 1: exactly a day to the average") << 3 << qint64(86400) << qint64(43200)
                                                       << "zbývá 24:00 ~ 36:00" << 3 << qint64(-1) << none;
    // The first time is the average and the second the maximum: 3600 s gives 01:00 and 3600 + 1800
    // = 5400 s gives 01:30. The minimum does not appear in the label.
    QTest::newRow("row 2: just clicked") << 3 << qint64(3600) << qint64(1800) << "zbývá 01:00 ~ 01:30" << 3
                                         << qint64(-1) << none;
    // The minimum is 1860 - 1800 = 60 s away, and 60 is still a whole minute, so stage 3 stays.
    // One second less, in the next row, changes the stage and rings.
    QTest::newRow("row 2: exactly 60 s to the minimum is not yet reached")
        << 3 << qint64(1860) << qint64(1800) << "zbývá 00:31 ~ 01:01" << 3 << qint64(-1) << none;
    QTest::newRow("row 3: 59 s to the minimum") << 3 << qint64(1859) << qint64(1800)
                                                << "zbývá 00:30 ~ 01:00" << 2 << qint64(13421687) << minimum;
    // The colour is given again on a later tick in stage 2, but the ring is not: a moment rings on
    // the tick that changes the stage.
    QTest::newRow("row 4: later tick between minimum and average")
        << 2 << qint64(1200) << qint64(1800) << "zbývá 00:20 ~ 00:50" << 2 << qint64(13421687) << none;
    QTest::newRow("row 5: average reached from stage 2") << 2 << qint64(59) << qint64(1800)
                                                         << "zbývá 00:00 ~ 00:30" << 1 << qint64(3394713) << average;
    // With the average 30 s away the minimum is long past. The stage drops from 3 straight to 1
    // and a single ring comes, for the average; a late tick does not make up for the moments it
    // missed.
    QTest::newRow("row 5: stage 3 skips the minimum") << 3 << qint64(30) << qint64(1800)
                                                      << "zbývá 00:00 ~ 00:30" << 1 << qint64(3394713) << average;
    // Minimum, average and maximum fall together, so the maximum wins and the label has a single
    // time. A tile with 0 minutes ends this way on its first tick.
    QTest::newRow("row 6: zero-length window ends at once") << 3 << qint64(0) << qint64(0) << "zbývá 00:00"
                                                            << 0 << qint64(65484) << maximum;
    // After the average the label changes its form: 00:00 stays in front, and the time to the
    // maximum follows, here 1800 - 600 = 1200 s or 00:20.
    QTest::newRow("row 7: after the average") << 1 << qint64(-600) << qint64(1800) << "zbývá 00:00 +- 00:20"
                                              << 1 << qint64(-1) << none;
    QTest::newRow("row 7: exactly 60 s to the maximum") << 1 << qint64(-1740) << qint64(1800)
                                                        << "zbývá 00:00 +- 00:01" << 1 << qint64(-1) << none;
    // The maximum is 1800 - 1741 = 59 s away. This last tick out of stage 1 still uses the "+-"
    // form, unlike the ending from stage 3 above.
    QTest::newRow("row 8: maximum reached from stage 1") << 1 << qint64(-1741) << qint64(1800)
                                                         << "zbývá 00:00 +- 00:00" << 0 << qint64(65484) << maximum;
}

void TestCountdown::randomTick()
{
    QFETCH(int, stage);
    QFETCH(qint64, toAverage);
    QFETCH(qint64, tolerance);
    QFETCH(QString, label);
    QFETCH(int, stageAfter);
    QFETCH(qint64, colour);
    QFETCH(int, ring);

    // The rows hold the average and the tolerance; the minimum and the maximum are worked out
    // here, one tolerance to each side.
    const TickDecision d = decideRandomTick(Stage(stage), toAverage - tolerance, toAverage, toAverage + tolerance);
    QCOMPARE(d.label, label);
    QCOMPARE(d.stage, Stage(stageAfter));
    QCOMPARE(d.colour.has_value(), colour >= 0);
    // The colour is read only when present, since dereferencing an empty optional is undefined.
    if (d.colour)
        QCOMPARE(qint64(*d.colour), colour);
    QCOMPARE(int(d.ring), ring);
}

void TestCountdown::randomBoundary_data()
{
    QTest::addColumn<int>("stage");
    QTest::addColumn<qint64>("tolerance");  // around an average 3600 s after the kill
    QTest::addColumn<qint64>("boundary");   // seconds after the kill
    QTest::addColumn<int>("stageAfter");
    const int counting = int(Stage::Counting), minimum = int(Stage::MinimumReached),
              average = int(Stage::AverageReached), elapsed = int(Stage::Elapsed);
    // The minimum lies at 3600 - 1800 = 1800 s and counts as reached with 59 s left, so the
    // boundary is 1741. The average and the maximum below give 3600 - 59 = 3541 and 5400 - 59 =
    // 5341.
    QTest::newRow("counting: the minimum, 59 s early") << counting << qint64(1800) << qint64(1741) << minimum;
    QTest::newRow("minimum reached: the average") << minimum << qint64(1800) << qint64(3541) << average;
    QTest::newRow("average reached: the maximum") << average << qint64(1800) << qint64(5341) << elapsed;
    // The minimum is at 3570 s, so its boundary is 3511. The average is then still 89 s away, so
    // the tick stops at stage 2.
    QTest::newRow("1-minute boss: the minimum, then more than a minute to the average")
        << counting << qint64(30) << qint64(3511) << minimum;
    // Without a tolerance the three moments coincide, so one tick at 3541 goes from counting to
    // elapsed.
    QTest::newRow("no width: all three in one tick") << counting << qint64(0) << qint64(3541) << elapsed;
}

// The moment the alarm readiness counts on is the tick that changes the
// stage: one second earlier the tick leaves the stage as it is.
void TestCountdown::randomBoundary()
{
    QFETCH(int, stage);
    QFETCH(qint64, tolerance);
    QFETCH(qint64, boundary);
    QFETCH(int, stageAfter);
    SlotCountdown countdown;
    countdown.running = true;
    countdown.stage = Stage(stage);
    countdown.killTime = 0;
    countdown.spawnTime = 3600;
    countdown.tolerance = tolerance;
    QCOMPARE(nextRandomBoundary(countdown), boundary);
    // Turns a moment into the three remaining times, as a tick at that moment would see them. The
    // stage in the countdown is left alone, so both calls below start from the same state.
    const auto tickAt = [&](qint64 now) {
        return decideRandomTick(countdown.stage, countdown.earliestSpawn() - now, countdown.spawnTime - now,
                                countdown.latestSpawn() - now)
            .stage;
    };
    QCOMPARE(tickAt(boundary - 1), Stage(stage));
    QCOMPARE(tickAt(boundary), Stage(stageAfter));
}

void TestCountdown::fixedTick_data()
{
    QTest::addColumn<qint64>("remaining");
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("stage");
    QTest::addColumn<qint64>("colour");
    QTest::addColumn<bool>("rings");
    QTest::newRow("above 120 s: label only") << qint64(121) << "zbývá 00:02:01" << 3 << qint64(-1) << false;
    // From 120 s down a fixed timer takes the average colour, but its stage stays 3 and it does
    // not ring; stage and ring change at zero alone.
    QTest::newRow("120 s: average colour") << qint64(120) << "zbývá 00:02:00" << 3 << qint64(3394713) << false;
    QTest::newRow("1 s") << qint64(1) << "zbývá 00:00:01" << 3 << qint64(3394713) << false;
    QTest::newRow("0: elapsed") << qint64(0) << "zbývá 00:00:00" << 0 << qint64(65484) << true;
    // A tick that comes late still elapses and rings, and the label stops at zero instead of going
    // negative.
    QTest::newRow("below 0: elapsed") << qint64(-30) << "zbývá 00:00:00" << 0 << qint64(65484) << true;
    QTest::newRow("1440 minutes start at 24:00:00") << qint64(86400) << "zbývá 24:00:00" << 3 << qint64(-1)
                                                    << false;
}

void TestCountdown::fixedTick()
{
    QFETCH(qint64, remaining);
    QFETCH(QString, label);
    QFETCH(int, stage);
    QFETCH(qint64, colour);
    QFETCH(bool, rings);
    const TickDecision d = decideFixedTick(remaining);
    QCOMPARE(d.label, label);
    QCOMPARE(d.stage, Stage(stage));
    QCOMPARE(d.colour.has_value(), colour >= 0);
    if (d.colour)
        QCOMPARE(qint64(*d.colour), colour);
    QCOMPARE(d.ring == RingBox::Any, rings);
}

void TestCountdown::respawnWindows_data()
{
    QTest::addColumn<int>("minutes");
    QTest::addColumn<bool>("fixed");
    QTest::addColumn<bool>("halved");
    QTest::addColumn<qint64>("spawnOffset");
    QTest::addColumn<qint64>("tolerance");
    // The tolerance is half of the respawn time to each side: 3600 s gives 1800 s. After a restart
    // both are halved, to 1800 s and 900 s.
    QTest::newRow("60 min random") << 60 << false << false << qint64(3600) << qint64(1800);
    QTest::newRow("60 min random after restart") << 60 << false << true << qint64(1800) << qint64(900);
    QTest::newRow("odd minute halves truncate") << 1 << false << true << qint64(30) << qint64(15);
    // A fixed timer has no tolerance, so its window is a single moment.
    QTest::newRow("5 min fixed") << 5 << true << false << qint64(300) << qint64(0);
    QTest::newRow("free slot") << 0 << false << false << qint64(0) << qint64(0);
}

void TestCountdown::respawnWindows()
{
    QFETCH(int, minutes);
    QFETCH(bool, fixed);
    QFETCH(bool, halved);
    QFETCH(qint64, spawnOffset);
    QFETCH(qint64, tolerance);
    // The kill time is not zero, so a result that forgot to add it would fail.
    const RespawnWindow w = respawnWindow(1000000, minutes, fixed, halved);
    QCOMPARE(w.spawnTime, 1000000 + spawnOffset);
    QCOMPARE(w.tolerance, tolerance);
}

void TestCountdown::storedTimesSurvive2038()
{
    // 2147483647 is the largest signed 32-bit value and 4294967295 the largest unsigned one, so a
    // stored form read back as signed 32 bits would turn the last two moments negative.
    for (qint64 moment : {qint64(0), qint64(1797292800) /* 2026-12-15 */, qint64(2147483647),
                          qint64(2147483648) /* 2038-01-19 */, qint64(4294967295) /* 2106 */})
        QCOMPARE(StoreLayout::fromStoredTime(StoreLayout::toStoredTime(moment)), moment);
}

void TestCountdown::alarmFlags_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("rewritten");
    QTest::newRow("alarm on, average") << "03" << "03";
    QTest::newRow("everything") << "01234" << "01234";
    QTest::newRow("any order") << "43210" << "01234";
    // Of "xxxx0123" the part read is "xxxx0", which leaves just the 0; the digits after it are
    // dropped.
    QTest::newRow("only five characters count") << "xxxx0123" << "0";
    QTest::newRow("others ignored") << "3a0" << "03";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("custom sound alone") << "1" << "1";
}

void TestCountdown::alarmFlags()
{
    QFETCH(QString, stored);
    QFETCH(QString, rewritten);
    // Decoding and encoding again gives the normal form: known digits in ascending order and
    // nothing else. Text already in that form comes back unchanged.
    QCOMPARE(encodeAlarmFlags(decodeAlarmFlags(stored)), rewritten);
}

QTEST_GUILESS_MAIN(TestCountdown)
#include "tst_countdown.moc"
