#pragma once

#include <QString>

// The alarm check boxes as stored in "checkboxy": one digit per checked box,
// "0" alarm on, "1" own sound, "2" minimum, "3" average, "4" maximum.
struct AlarmFlags
{
    bool alarmOn = false;
    bool customSound = false;
    bool ringAtMinimum = false;
    bool ringAtAverage = false;
    bool ringAtMaximum = false;

    bool operator==(const AlarmFlags &) const = default;
};

// The digits of the checked boxes in order, e.g. "03".
QString encodeAlarmFlags(const AlarmFlags &flags);

// Reads at most the first five characters, in any order; each digit checks
// its box and anything else is ignored.
AlarmFlags decodeAlarmFlags(const QString &text);
