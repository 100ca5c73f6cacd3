/*
 * Works out what a countdown tile shows, which stage and colour it takes and which ring it asks
 * for, from moments and durations passed in; it neither reads the clock nor keeps state. A kill
 * gives a respawnWindow(), whose moments the caller turns into seconds left for decideRandomTick()
 * or decideFixedTick(). The caller must store the stage returned and pass it to the next random
 * tick, since that is what keeps a stage from ringing twice.
 */
#include "core/Countdown.h"

#include <QDateTime>

#include <ctime>

namespace {

const QString Remaining = QStringLiteral("zbývá ");
const QString Around = QStringLiteral(" ~ ");
const QString PlusMinus = QStringLiteral(" +- ");
const QString ZeroHm = QStringLiteral("00:00");

// Czech chooses a noun's form by the whole number: one for 1, one for 2 to
// 4, and one for the rest (0, 5 and more; 21 and 22 as well).
QString czechCount(qint64 count, const char *one, const char *twoToFour, const char *other)
{
    const char *form = count == 1 ? one : (count >= 2 && count <= 4 ? twoToFour : other);
    return QString::number(count) + QLatin1Char(' ') + QString::fromUtf8(form);
}

// A random moment counts as reached once less than a minute is left to it:
// the tile shows whole minutes, and the minute tick may fall anywhere in one.
constexpr qint64 ReachedWithin = 60;

bool reached(qint64 secondsLeft)
{
    // 60 seconds left is not reached, 59 is, and so is any moment already past.
    return secondsLeft < ReachedWithin;
}

TickDecision decision(QString label, Stage stage,
                      std::optional<TColor> colour = std::nullopt, RingBox ring = RingBox::None)
{
    // An empty `colour` tells the caller to leave the panel as it is, not to reset it.
    return TickDecision{std::move(label), stage, colour, ring};
}

} // namespace

QString formatDuration(qint64 seconds, bool withSeconds)
{
    // Overdue durations show as zero instead of with a minus sign. 3725 s gives "01:02", or
    // "01:02:05" with seconds.
    const qint64 d = qMax<qint64>(seconds, 0);
    QString hm = QStringLiteral("%1:%2")
                           .arg(d / 3600, 2, 10, QLatin1Char('0'))
                           .arg((d / 60) % 60, 2, 10, QLatin1Char('0'));
    if (!withSeconds)
        return hm;
    return hm + QStringLiteral(":%1").arg(d % 60, 2, 10, QLatin1Char('0'));
}

QString formatLocalTime(qint64 moment, bool withSeconds)
{
    const std::time_t t = static_cast<std::time_t>(moment);
    std::tm local{};
    // A moment the C library cannot convert yields an empty text, not a wrong time.
    if (!localtime_r(&t, &local))
        return {};
    char text[16];
    const size_t length = std::strftime(text, sizeof text, withSeconds ? "%H:%M:%S" : "%H:%M", &local);
    return QString::fromLatin1(text, static_cast<qsizetype>(length));
}

qint64 minutesUntil(qint64 moment, qint64 now)
{
    // Adding 59 before the truncating division rounds up: 60 s gives 1, 61 s gives 2. A moment now
    // or past also gives 1.
    return qMax<qint64>(1, (moment - now + 59) / 60);
}

QString minutesText(qint64 minutes)
{
    return czechCount(minutes, "minutu", "minuty", "minut");
}

QString minutesChoiceText(qint64 minutes)
{
    return czechCount(minutes, "minuta", "minuty", "minut");
}

QString warningChoiceText(int minutes)
{
    return minutes == 0 ? QStringLiteral("Vypnuto") : minutesChoiceText(minutes);
}

TickDecision decideRandomTick(Stage stage, qint64 toMinimum, qint64 toAverage, qint64 toMaximum)
{
    const QString average = formatDuration(toAverage, false);
    const QString maximum = formatDuration(toMaximum, false);

    // Handled first because from here on only the maximum counts; the label changes from " ~ " to
    // " +- " and the average does not ring again.
    if (stage == Stage::AverageReached) {
        if (!reached(toMaximum))
            return decision(Remaining + ZeroHm + PlusMinus + maximum, stage);
        return decision(Remaining + ZeroHm + PlusMinus + ZeroHm, Stage::Elapsed,
                        TileColor::MaximumReached, RingBox::Maximum);
    }

    if (!reached(toMinimum)) {
        // "24:00" for exactly a day to the average: durations are not
        // wrapped at 24 hours.
        return decision(Remaining + average + Around + maximum, stage);
    }
    if (!reached(toAverage)) {
        // Only the step out of Counting rings. Later ticks in this stage repeat the colour without
        // a ring.
        if (stage == Stage::Counting)
            return decision(Remaining + average + Around + maximum, Stage::MinimumReached,
                            TileColor::MinimumReached, RingBox::Minimum);
        return decision(Remaining + average + Around + maximum, Stage::MinimumReached,
                        TileColor::MinimumReached);
    }
    if (!reached(toMaximum))
        return decision(Remaining + ZeroHm + Around + maximum, Stage::AverageReached,
                        TileColor::AverageReached, RingBox::Average);
    // Also reached straight from Counting or MinimumReached when the clock has jumped past the
    // maximum: the skipped stages do not ring, only the maximum does.
    return decision(Remaining + ZeroHm, Stage::Elapsed, TileColor::MaximumReached, RingBox::Maximum);
}

qint64 nextRandomBoundary(const SlotCountdown &countdown)
{
    qint64 end = countdown.latestSpawn();
    if (countdown.stage == Stage::Counting)
        end = countdown.earliestSpawn();
    else if (countdown.stage == Stage::MinimumReached)
        end = countdown.spawnTime;
    // 59 is the most that counts as reached. With a minimum at second 300 the result is 241, where
    // 59 s are left and the tick moves on; at 240 it would not.
    return end - (ReachedWithin - 1);
}

TickDecision decideFixedTick(qint64 remaining)
{
    // From 120 s down to 1 s the tile takes the AverageReached colour while its stage stays
    // Counting. No stage is passed in, so each call at zero or below asks for the ring again;
    // ticking has to end once the slot has elapsed.
    if (remaining > 120)
        return decision(Remaining + formatDuration(remaining, true), Stage::Counting);
    if (remaining > 0)
        return decision(Remaining + formatDuration(remaining, true), Stage::Counting,
                        TileColor::AverageReached);
    return decision(Remaining + QStringLiteral("00:00:00"), Stage::Elapsed,
                    TileColor::MaximumReached, RingBox::Any);
}

RespawnWindow respawnWindow(qint64 killTime, qint32 respawnMinutes, bool fixed, bool halved)
{
    // Widened before multiplying, so large minute counts cannot overflow 32 bits. A random 5
    // minutes halved gives 150 s and a tolerance of 75 s.
    qint64 seconds = static_cast<qint64>(respawnMinutes) * 60;
    if (halved)
        seconds /= 2;
    RespawnWindow window;
    window.spawnTime = killTime + seconds;
    window.tolerance = fixed ? 0 : seconds / 2;
    return window;
}

QString killTimeLabel(qint64 killTime, bool fixed)
{
    return QStringLiteral("zabit ") + formatLocalTime(killTime, fixed);
}

QString respawnWindowLabel(const RespawnWindow &window, bool fixed)
{
    if (fixed)
        return QStringLiteral("spawn ") + formatLocalTime(window.spawnTime, true);
    // The random label names the average and the latest moment, not the earliest: a 10-minute
    // respawn after a kill at 12:00 reads "spawn 12:10 ~ 12:15".
    return QStringLiteral("spawn ") + formatLocalTime(window.spawnTime, false) + Around
           + formatLocalTime(window.spawnTime + window.tolerance, false);
}

qint64 killMomentAt(int secondsOfDay, qint64 now)
{
    const QDateTime current = QDateTime::fromSecsSinceEpoch(now);
    const QTime time = QTime::fromMSecsSinceStartOfDay(qBound(0, secondsOfDay, 86399) * 1000);
    QDateTime moment(current.date(), time);
    if (moment.toSecsSinceEpoch() > now)
        moment = QDateTime(current.date().addDays(-1), time);
    // Yesterday is built from the date, not by taking off 86400 s, so the entered time of day
    // holds across a daylight-saving change. At 00:10 an entry of 23:50 means yesterday; an entry
    // equal to `now` stays today.
    return moment.toSecsSinceEpoch();
}
