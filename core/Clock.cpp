/*
 * Reads the wall clock, so setting the system time moves it.
 */
#include "core/Clock.h"

#include <ctime>

qint64 SystemClock::now() const
{
    return static_cast<qint64>(std::time(nullptr));
}
