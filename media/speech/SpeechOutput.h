#pragma once

#include <QString>

// Where spoken alerts go. Sentences are spoken one after the other, in the
// order given; say() returns at once.
class SpeechOutput
{
public:
    virtual ~SpeechOutput() = default;

    // Empty when Czech can be spoken; otherwise why not, in Czech for the
    // user. Also empty while that is not yet known.
    virtual QString unavailableReason() const = 0;
    // The engine's own words on why it cannot speak (often English), as
    // detail beside the reason; empty when it gave none.
    virtual QString unavailableDetail() const { return {}; }

    // Queues a sentence behind those not yet spoken.
    virtual void say(const QString &text) = 0;

    // Gets the output ready in the background: speech is about to be
    // needed. Returns at once.
    virtual void warmUp() {}
};
