#pragma once

#include <QtGlobal>

// "Now" for every rule of the program, in whole seconds since 1970-01-01 UTC.
// Held in 64 bits so nothing wraps in 2038. The window gets one clock at
// construction; tests pass a fake one and move it by hand.
class Clock
{
public:
    virtual ~Clock() = default;
    virtual qint64 now() const = 0;
};

class SystemClock final : public Clock
{
public:
    qint64 now() const override;
};
