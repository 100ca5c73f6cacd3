#include "ui/TForm1.h"
#include "ui/TileWidgets.h"

#include <QTimer>

// The three tile timers hand their tick to the model; the tiles repaint what
// it reports as changed, in one paint at the end of the tick. A timer runs
// only while some tile needs it.

namespace {

// The interval and timer type each tick timer runs with once on its phase.
struct TickTimerKind
{
    int period;
    Qt::TimerType type;
};

TickTimerKind kindOf(const TForm1 &window, const QTimer *timer)
{
    if (timer == window.Timer1)
        return {TickPeriod::Timer1, Qt::CoarseTimer};
    if (timer == window.Timer2)
        return {TickPeriod::Timer2, Qt::PreciseTimer};
    return {TickPeriod::Blink, Qt::PreciseTimer};
}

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

void TForm1::Timer1Timer(QObject *)
{
    TileRepaintBatch repaint(*this);
    m_model.tickRandom();
}

void TForm1::Timer2Timer(QObject *)
{
    TileRepaintBatch repaint(*this);
    m_model.tickFixed();
}

void TForm1::blikTimer(QObject *)
{
    TileRepaintBatch repaint(*this);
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
    const std::pair<QTimer *, bool> timers[] = {
        {Timer1, m_model.needsRandomTicks()},
        {Timer2, m_model.needsFixedTicks()},
        {blik, m_model.needsBlink()},
    };
    for (const auto &[timer, needed] : timers) {
        const TickTimerKind kind = kindOf(*this, timer);
        if (needed && !tickTimersHeld) {
            if (timer->isActive())
                continue;
            // One precise wait to the phase; resumePeriod() then restores the
            // interval and type. The blink step reads no clock; it leads its
            // moment slightly so that, where it meets a second tick, it still
            // comes first, as when both ran from start-up.
            timer->setTimerType(Qt::PreciseTimer);
            timer->start(msToNextTick(sinceTickOrigin(), kind.period, timer == blik ? TickPeriod::BlinkLeadNs : 0));
        } else if (timer->isActive() || timer->interval() != kind.period) {
            timer->stop();
            timer->setInterval(kind.period);
            timer->setTimerType(kind.type);
        }
    }
}

void TForm1::resumePeriod(QTimer *timer)
{
    const TickTimerKind kind = kindOf(*this, timer);
    if (timer->interval() == kind.period && timer->timerType() == kind.type)
        return;
    timer->setTimerType(kind.type);
    timer->start(kind.period);
}
