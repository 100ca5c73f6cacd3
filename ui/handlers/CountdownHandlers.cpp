#include "ui/TForm1.h"
#include "ui/TileWidgets.h"

#include <QTimer>

// The three tile timers hand their tick to the model; the tiles repaint what
// it reports as changed, in one paint at the end of the tick. A timer runs
// only while some tile needs it.

namespace {

// Milliseconds, rounded up, from `sinceOriginNs` after the origin to `leadNs`
// before the first multiple of `periodMs` that lies more than `leadNs`
// ahead. Without a lead a tick never falls before its moment.
int msToNextTick(qint64 sinceOriginNs, int periodMs, qint64 leadNs)
{
    const qint64 period = qint64(periodMs) * 1000000;
    const qint64 at = qMax<qint64>(sinceOriginNs, 0) + leadNs;
    const qint64 left = period - at % period;  // 1 ns .. one period
    return int((left + 999999) / 1000000);
}

} // namespace

TForm1::TickTimerKind TForm1::kindOf(const QTimer *timer) const
{
    if (timer == Timer1)
        return {TickPeriod::Timer1, Qt::CoarseTimer, 0, 0};
    if (timer == Timer2)
        return {TickPeriod::Timer2, Qt::PreciseTimer, 0, 0};
    // The blink step leads its moments slightly so that, where it meets a
    // second tick, it still comes first, as when both ran from start-up.
    // While the second tick carries the whole-second steps, the blink timer
    // keeps the half-second ones: a period of a second, half a second later.
    if (m_blinkOnSecondTick) {
        return {2 * TickPeriod::Blink, Qt::PreciseTimer, TickPeriod::Blink * qint64(1'000'000),
                TickPeriod::BlinkLeadNs};
    }
    return {TickPeriod::Blink, Qt::PreciseTimer, 0, TickPeriod::BlinkLeadNs};
}

void TForm1::Timer1Timer(QObject *)
{
    m_model.tickRandom();
}

void TForm1::Timer2Timer(QObject *)
{
    m_model.tickFixed();
}

void TForm1::blikTimer(QObject *)
{
    m_model.tickBlink();
}

void TForm1::scheduleTickTimerUpdate()
{
    // One check after a batch of changes (a tick changes many tiles).
    if (m_tickUpdatePending)
        return;
    m_tickUpdatePending = true;
    QMetaObject::invokeMethod(this, &TForm1::updateTickTimers, Qt::QueuedConnection);
}

void TForm1::updateTickTimers()
{
    m_tickUpdatePending = false;
    const bool secondTicks = m_model.needsFixedTicks() && !tickTimersHeld;
    const bool blinks = m_model.needsBlink() && !tickTimersHeld;
    // While both run, the second tick makes the whole-second blink steps
    // itself (the step first, as ever), so the program wakes twice a second
    // instead of three times; the blink timer is aimed anew on each change.
    if (const bool carried = secondTicks && blinks; carried != m_blinkOnSecondTick) {
        m_blinkOnSecondTick = carried;
        blik->stop();
    }
    const std::pair<QTimer *, bool> timers[] = {
        {Timer1, m_model.needsRandomTicks() && !tickTimersHeld},
        {Timer2, secondTicks},
        {blik, blinks},
    };
    for (const auto &[timer, needed] : timers) {
        const TickTimerKind kind = kindOf(timer);
        if (needed) {
            if (timer->isActive())
                continue;
            // One precise wait to the phase; resumePeriod() then restores the
            // interval and type.
            timer->setTimerType(Qt::PreciseTimer);
            timer->start(msToNextTick(sinceTickOrigin() + kind.phaseShiftNs, kind.period, kind.leadNs));
        } else if (timer->isActive() || timer->interval() != kind.period) {
            timer->stop();
            timer->setInterval(kind.period);
            timer->setTimerType(kind.type);
        }
    }
}

void TForm1::secondTimerFired()
{
    if (m_blinkOnSecondTick)
        blikTimer(blik);
    Timer2Timer(Timer2);
}

void TForm1::resumePeriod(QTimer *timer)
{
    const TickTimerKind kind = kindOf(timer);
    if (timer->interval() == kind.period && timer->timerType() == kind.type)
        return;
    timer->setTimerType(kind.type);
    timer->start(kind.period);
}
