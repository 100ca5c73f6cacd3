#pragma once

#include "core/SlotModel.h"

#include <QObject>
#include <QTimer>

class Clock;
class SoundOutput;

// Gets the sound output ready (SoundOutput::warmUp) a minute before the
// alarm may first ring, so the sound module is loaded and the sound decoded
// in the background well ahead of the ring, and never while nothing can ring.
// It waits on one single-shot timer aimed at that moment, re-aimed when the
// tiles or the alarm settings change; after the warm-up it does nothing more.
// Nothing happens before begin(): the program calls it once start-up is over
// (no ring comes before that either), so the work never delays the window.
class SoundReadiness : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 LeadSeconds = 60;

    SoundReadiness(const SlotModel &model, const Clock &clock, SoundOutput &sound, QObject *parent = nullptr);

    bool isWarm() const { return m_warm; }
    // Milliseconds the timer waits for the warm-up; -1 when none is planned.
    int plannedWaitMs() const { return m_timer.isActive() ? m_timer.interval() : -1; }

    // Starts following the model.
    void begin();

public Q_SLOTS:
    // Warms up now if the alarm may ring within LeadSeconds, otherwise aims
    // the timer at that moment (or stops it: nothing can ring).
    void recheck();

private:
    void slotChanged(int slot, SlotModel::Changes changes);
    void scheduleRecheck();

    const SlotModel &m_model;
    const Clock &m_clock;
    SoundOutput &m_sound;
    QTimer m_timer;
    bool m_warm = false;
    bool m_recheckPending = false;
};
