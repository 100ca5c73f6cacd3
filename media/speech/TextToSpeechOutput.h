#pragma once

#include "media/speech/SpeechOutput.h"

#include <QObject>
#include <QStringList>

class QTextToSpeech;

// Speech through Qt TextToSpeech in Czech: the speech-dispatcher engine
// where it is installed, else the first engine that has a Czech voice. Qt's
// say() cuts a sentence still being spoken, so the sentences wait in a queue
// and each starts when the engine is ready again.
class TextToSpeechOutput : public QObject, public SpeechOutput
{
    Q_OBJECT

public:
    // At most this many sentences wait; more are dropped (a burst of 56
    // tiles at once is already too long to listen to).
    static constexpr int QueueLimit = 60;

    explicit TextToSpeechOutput(QObject *parent = nullptr);
    ~TextToSpeechOutput() override;
    Q_DISABLE_COPY_MOVE(TextToSpeechOutput)

    QString unavailableReason() const override { return m_reason; }
    QString unavailableDetail() const override { return m_detail; }
    void say(const QString &text) override;

Q_SIGNALS:
    // A sentence was handed to the engine.
    void started(const QString &text);

private:
    void speakNext();

    QTextToSpeech *m_speech = nullptr;
    QString m_reason;
    QString m_detail;
    QStringList m_queue;
    bool m_busy = false;         // a sentence is with the engine
    bool m_engineSpoke = false;  // the engine said Speaking since it got it
};
