#include "media/speech/SpokenAlerts.h"

#include "core/Clock.h"
#include "core/SlotModel.h"
#include "core/SpokenTexts.h"
#include "media/speech/SpeechOutput.h"

#include <QTimer>

SpokenAlerts::SpokenAlerts(SlotModel &model, SpeechOutput &speech, QObject *parent)
    : QObject(parent), m_model(model), m_speech(speech)
{
    m_afterSound = new QTimer(this);
    m_afterSound->setSingleShot(true);
    m_afterSound->setInterval(AfterSoundMs);
    connect(m_afterSound, &QTimer::timeout, this, &SpokenAlerts::release);
    connect(&m_model, &SlotModel::ringMomentReached, this, &SpokenAlerts::onRingMoment);
}

void SpokenAlerts::setEnabled(bool on)
{
    m_enabled = on;
}

void SpokenAlerts::onRingMoment(int slot, RingBox moment)
{
    if (!m_enabled || !spokenWanted(m_model, moment))
        return;
    m_pending.append(spokenText(m_model, slot, moment, m_model.clock().now()));
    // A moment that rings (or would, but for the latch) speaks after the
    // sound; a warning without the alarm at once, unless sentences already
    // wait, which it follows.
    if (m_model.ringWanted(moment))
        m_afterSound->start();
    else if (!m_afterSound->isActive())
        release();
}

void SpokenAlerts::release()
{
    for (const QString &text : std::exchange(m_pending, {}))
        m_speech.say(text);
}
