#pragma once

#include "core/Clock.h"

#include <QDateTime>

// A clock that stands still until a test moves it.
class FakeClock final : public Clock
{
public:
    qint64 now() const override { return m_now; }
    void set(qint64 moment) { m_now = moment; }
    void advance(qint64 seconds) { m_now += seconds; }

private:
    qint64 m_now = 0;
};

// Local time of day `hh:mm:ss` on `date` (2026-12-15 unless given) in the
// test time zone, as seconds since 1970.
inline qint64 localMomentOn(QDate date, int hour, int minute, int second = 0)
{
    return QDateTime(date, QTime(hour, minute, second)).toSecsSinceEpoch();
}
