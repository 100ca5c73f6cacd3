#pragma once

#include "core/Countdown.h"

#include <QObject>
#include <QStringList>

class QTimer;
class SlotModel;
class SpeechOutput;

// "Hlasová oznámení": every ring moment that rings the alarm, and every
// warning ahead, is also spoken, naming the boss and the moment. A sentence
// waits until the alarm's sound is over; moments that come together are
// all spoken, one after the other. Only hands sentences on: the output
// speaks them elsewhere, so a tick never waits for speech.
class SpokenAlerts : public QObject
{
    Q_OBJECT

public:
    // How long speech waits after a moment that rings: the built-in alarm
    // lasts 2.2 s.
    static constexpr int AfterSoundMs = 2400;

    SpokenAlerts(SlotModel &model, SpeechOutput &speech, QObject *parent = nullptr);

    bool isEnabled() const { return m_enabled; }
    // Off by default. The output loads at the first sentence unless the
    // caller warms it up before.
    void setEnabled(bool on);

    // The wait for the alarm's sound; tests fire it by hand.
    QTimer *soundPause() const { return m_afterSound; }
    // The sentences waiting for the sound to end.
    const QStringList &pending() const { return m_pending; }

private:
    void onRingMoment(int slot, RingBox moment);
    void release();

    SlotModel &m_model;
    SpeechOutput &m_speech;
    bool m_enabled = false;
    QTimer *m_afterSound = nullptr;
    QStringList m_pending;
};
