/*
 * Calls warmUp() on the output once, LeadSeconds before the model's next alarm moment. All
 * decisions are made in recheck(), which begin() and the timer call directly and the model's
 * signals reach through one queued call. Setting m_warm ends the work: later calls return at once.
 */
#include "media/sound/SoundReadiness.h"

#include "core/Clock.h"
#include "core/SlotModel.h"
#include "media/sound/SoundOutput.h"

#include <algorithm>

namespace {

// QTimer takes an int of milliseconds; a longer wait is re-aimed on the way.
constexpr qint64 LongestWaitMs = qint64(24) * 3600 * 1000;

} // namespace

SoundReadiness::SoundReadiness(const SlotModel &model, const Clock &clock, SoundOutput &sound, QObject *parent)
    : QObject(parent), m_model(model), m_clock(clock), m_sound(sound)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &SoundReadiness::recheck);
}

void SoundReadiness::begin()
{
    // The unique connections make a second begin() harmless.
    connect(&m_model, &SlotModel::slotChanged, this, &SoundReadiness::slotChanged, Qt::UniqueConnection);
    connect(&m_model, &SlotModel::alarmSettingsChanged, this, &SoundReadiness::scheduleRecheck,
            Qt::UniqueConnection);
    recheck();
}

void SoundReadiness::slotChanged(int, SlotModel::Changes changes)
{
    if (SlotModel::affectsSchedule(changes))
        scheduleRecheck();
}

void SoundReadiness::scheduleRecheck()
{
    // One check after a batch of changes (a tick changes many tiles).
    if (m_warm || m_recheckPending)
        return;
    m_recheckPending = true;
    QMetaObject::invokeMethod(this, &SoundReadiness::recheck, Qt::QueuedConnection);
}

void SoundReadiness::recheck()
{
    // Cleared before any return, or later changes could never queue a check again.
    m_recheckPending = false;
    if (m_warm)
        return;
    const qint64 moment = m_model.nextAlarmMoment();
    if (moment == 0) {
        m_timer.stop();
        return;
    }
    // In seconds until the final factor: with the alarm at 1000 and the clock at 900, the wait is
    // (1000 - 60 - 900) * 1000 = 40000 ms. From 940 on it is zero or less, and the warm-up happens
    // now.
    const qint64 waitMs = (moment - LeadSeconds - m_clock.now()) * 1000;
    if (waitMs > 0) {
        // For an alarm three days away the timer fires after 24 hours, and this function aims it
        // again.
        m_timer.start(int(std::min(waitMs, LongestWaitMs)));
        return;
    }
    m_timer.stop();
    m_warm = true;
    disconnect(&m_model, nullptr, this, nullptr);
    m_sound.warmUp();
}
