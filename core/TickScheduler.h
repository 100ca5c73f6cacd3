#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QTimer>

#include <functional>

// Runs periodic timers only while something needs them, so an idle program
// never wakes. A timer started again first waits for the next multiple of
// its interval since a common origin, then runs periodically with its own
// interval and type: its ticks fall where they would have fallen had it
// never stopped.
class TickScheduler : public QObject
{
    Q_OBJECT

public:
    // Nanoseconds since the origin of the phases, on a monotonic clock.
    using MonotonicClock = std::function<qint64()>;

    // On the monotonic clock of the process, from now.
    explicit TickScheduler(QObject *parent = nullptr);
    TickScheduler(MonotonicClock sinceOrigin, QObject *parent);

    // Schedules `timer` with the interval and type it has now, running while
    // `needed` says so. Add a timer before connecting its handlers: when it
    // has waited for its phase, it runs with its own interval again before
    // its first tick is handled (which may open a nested event loop).
    void add(QTimer *timer, std::function<bool()> needed);

    // Starts the timers that are needed and stops the others, at once.
    void update();
    // The same once the event loop runs again: one update after a batch of
    // changes (a tick changes many tiles).
    void requestUpdate();

    // While held, no timer runs: benchmarks and tests drive the handlers.
    void setHeld(bool held);

    // Milliseconds, rounded up, from `sinceOriginNs` after the origin to the
    // first multiple of `periodMs` that lies ahead: a tick never falls before
    // its moment.
    static int msToNextTick(qint64 sinceOriginNs, int periodMs);

private:
    struct Entry
    {
        QTimer *timer;
        int period;
        Qt::TimerType type;
        std::function<bool()> needed;
    };
    void resumePeriod(const Entry &entry);

    QElapsedTimer m_origin;
    MonotonicClock m_sinceOrigin;
    QList<Entry> m_entries;
    bool m_held = false;
    bool m_updatePending = false;
};
