/*
 * Starts and stops registered timers so that their ticks stay on a grid counted from one origin.
 * update() gives a needed timer one shortened wait, and the slot connected in add() restores the
 * entry's interval and type when that wait ends.
 */
#include "core/TickScheduler.h"

TickScheduler::TickScheduler(QObject *parent) : QObject(parent)
{
    m_origin.start();
    m_sinceOrigin = [this] { return m_origin.nsecsElapsed(); };
}

TickScheduler::TickScheduler(MonotonicClock sinceOrigin, QObject *parent)
    : QObject(parent), m_sinceOrigin(std::move(sinceOrigin))
{
}

int TickScheduler::msToNextTick(qint64 sinceOriginNs, int periodMs)
{
    // Widened first: as an int, a period above 2147 ms would overflow here. The period must not be
    // 0, since the next line divides by it.
    const qint64 period = qint64(periodMs) * 1'000'000;
    const qint64 left = period - qMax<qint64>(sinceOriginNs, 0) % period;  // 1 ns .. one period
    // With a period of 1000 ms, 2,300,000,001 ns leaves 699,999,999 ns, which gives 700 ms;
    // exactly on a multiple the wait is a full 1000 ms.
    return int((left + 999'999) / 1'000'000);
}

void TickScheduler::add(QTimer *timer, std::function<bool()> needed)
{
    m_entries.append({timer, timer->interval(), timer->timerType(), std::move(needed)});
    connect(timer, &QTimer::timeout, this, [this, timer] {
        for (const Entry &entry : std::as_const(m_entries)) {
            if (entry.timer == timer)
                resumePeriod(entry);
        }
    });
}

void TickScheduler::update()
{
    // Cleared before needed() runs, so a request made from inside it queues another update.
    m_updatePending = false;
    for (const Entry &entry : std::as_const(m_entries)) {
        QTimer *timer = entry.timer;
        if (!m_held && entry.needed()) {
            if (timer->isActive())
                continue;
            // One precise wait to the phase; resumePeriod() then restores the
            // interval and type.
            timer->setTimerType(Qt::PreciseTimer);
            timer->start(msToNextTick(m_sinceOrigin(), entry.period));
        } else if (timer->isActive() || timer->interval() != entry.period) {
            // Stopped first, because setInterval() would restart an active timer.
            timer->stop();
            timer->setInterval(entry.period);
            timer->setTimerType(entry.type);
        }
    }
}

void TickScheduler::requestUpdate()
{
    if (m_updatePending)
        return;
    m_updatePending = true;
    QMetaObject::invokeMethod(this, [this] { update(); }, Qt::QueuedConnection);
}

void TickScheduler::setHeld(bool held)
{
    m_held = held;
    update();
}

void TickScheduler::resumePeriod(const Entry &entry)
{
    QTimer *timer = entry.timer;
    // Ordinary ticks end here; restarting on each would add the handling delay to the period.
    if (timer->interval() == entry.period && timer->timerType() == entry.type)
        return;
    timer->setTimerType(entry.type);
    timer->start(entry.period);
}
