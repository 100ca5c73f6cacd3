#include "core/NextSpawns.h"

#include "core/Countdown.h"
#include "core/SlotModel.h"

#include <algorithm>

QString spawnWindowText(const SlotModel &model, int slot)
{
    const SlotInfo &info = model.info(slot);
    if (model.settings(slot).fixed)
        return formatLocalTime(info.spawnTime, true);
    return formatLocalTime(info.spawnTime - info.tolerance, false) + QStringLiteral(" ~ ")
           + formatLocalTime(info.spawnTime + info.tolerance, false);
}

QList<NextSpawn> nextSpawns(const SlotModel &model, qint64 now, int limit)
{
    QList<NextSpawn> entries;
    for (int slot = 0; slot < model.count(); ++slot) {
        const qint64 moment = model.nextMoment(slot);
        if (moment == 0)
            continue;  // idle or elapsed
        const SlotInfo &info = model.info(slot);
        const bool fixed = model.settings(slot).fixed;
        NextSpawn entry;
        entry.slot = slot;
        entry.name = model.settings(slot).name;
        entry.moment = moment;
        entry.inWindow = !fixed && (info.stage == MinimumReached || info.stage == AverageReached);
        entry.window = spawnWindowText(model, slot);
        entry.left = formatDuration(qMax<qint64>(0, moment - now), fixed);
        entries.append(entry);
    }
    std::stable_sort(entries.begin(), entries.end(), [](const NextSpawn &a, const NextSpawn &b) {
        if (a.inWindow != b.inWindow)
            return a.inWindow;
        return a.moment < b.moment;
    });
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
