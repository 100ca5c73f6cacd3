/*
 * Turns the countdowns of a SlotModel into rows of text. nextSpawns() collects a row per slot that
 * is counting down, sorts the rows and then cuts them to the limit; trayToolTipLines() reduces the
 * same rows to name and window. Nothing is kept between calls, so a result holds only for the
 * `now` passed in.
 */
#include "core/NextSpawns.h"

#include "core/Countdown.h"
#include "core/SlotModel.h"

#include <algorithm>

QString nextSpawnsHeading()
{
    return QStringLiteral("Nejbližší spawny (min ~ max)");
}

QString spawnWindowHeader()
{
    return QStringLiteral("Okno (min ~ max)");
}

QString spawnWindowText(const SlotModel &model, int slot)
{
    const SlotCountdown &countdown = model.countdown(slot);
    if (model.settings(slot).fixed)
        return formatLocalTime(countdown.spawnTime, true);
    return formatLocalTime(countdown.earliestSpawn(), false) + QStringLiteral(" ~ ")
           + formatLocalTime(countdown.latestSpawn(), false);
}

QList<NextSpawn> nextSpawns(const SlotModel &model, qint64 now, int limit)
{
    QList<NextSpawn> entries;
    for (int slot = 0; slot < model.count(); ++slot) {
        if (!model.isCountingDown(slot))
            continue;
        const qint64 moment = model.nextMoment(slot);
        const SlotCountdown &countdown = model.countdown(slot);
        const bool fixed = model.settings(slot).fixed;
        NextSpawn entry;
        entry.slot = slot;
        entry.name = model.settings(slot).name;
        entry.moment = moment;
        entry.inWindow =
            !fixed && (countdown.stage == Stage::MinimumReached || countdown.stage == Stage::AverageReached);
        entry.window = spawnWindowText(model, slot);
        // A moment may fall due before the tick that moves the stage on has run: with moment 1000
        // and now 1005 the row shows zero, not -5 seconds.
        entry.left = formatDuration(qMax<qint64>(0, moment - now), fixed);
        entries.append(entry);
    }
    // Rows with equal moments stay in slot order.
    std::stable_sort(entries.begin(), entries.end(), [](const NextSpawn &a, const NextSpawn &b) {
        if (a.inWindow != b.inWindow)
            return a.inWindow;
        return a.moment < b.moment;
    });
    // Cutting after the sort keeps the nearest rows; a limit of 0 leaves none.
    if (limit >= 0 && entries.size() > limit)
        entries.resize(limit);
    return entries;
}

QStringList trayToolTipLines(const SlotModel &model, qint64 now, int count)
{
    QStringList lines;
    for (const NextSpawn &entry : nextSpawns(model, now, count))
        lines.append(entry.name + QLatin1Char(' ') + entry.window);
    return lines;
}
