#pragma once

// Helpers of the desktop tests that need no widgets: a clock moved by hand
// and local moments in the test time zone.

#include "core/Clock.h"
#include "core/SlotModel.h"

#include <QDateTime>

namespace notifytest {

class ManualClock final : public Clock
{
public:
    qint64 now() const override { return m_now; }
    void set(qint64 moment) { m_now = moment; }
    void advance(qint64 seconds) { m_now += seconds; }

private:
    qint64 m_now = 0;
};

// hh:mm:ss on 2026-12-15, local time (the tests run in Europe/Prague).
inline qint64 at(int hour, int minute, int second = 0)
{
    return QDateTime(QDate(2026, 12, 15), QTime(hour, minute, second)).toSecsSinceEpoch();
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
