#pragma once

// Helpers of the desktop tests that need no widgets: a clock moved by hand
// and local moments in the test time zone.

#include "support/FakeClock.h"
#include "core/SlotModel.h"

#include <QDateTime>

namespace notifytest {

// The shared fake clock, under the name these tests use.
using ManualClock = FakeClock;

// hh:mm:ss on 2026-12-15, local time (the tests run in Europe/Prague).
inline qint64 at(int hour, int minute, int second = 0)
{
    return localMomentOn(QDate(2026, 12, 15), hour, minute, second);
}

// Gives `slot` a caption, a respawn time and the fixed flag.
inline void setTile(SlotModel &model, int slot, const QString &name, int minutes, bool fixed)
{
    SlotSettings settings = model.settings(slot);
    settings.name = name;
    settings.respawnMinutes = minutes;
    settings.fixed = fixed;
    model.setSettings(slot, settings);
}

} // namespace notifytest
