/*
 * Turns the alarm boxes into digits and back without loss, as encoding writes each digit at most
 * once.
 */
#include "core/AlarmFlags.h"

QString encodeAlarmFlags(const AlarmFlags &flags)
{
    QString text;
    if (flags.alarmOn)
        text += QLatin1Char('0');
    if (flags.customSound)
        text += QLatin1Char('1');
    if (flags.ringAtMinimum)
        text += QLatin1Char('2');
    if (flags.ringAtAverage)
        text += QLatin1Char('3');
    if (flags.ringAtMaximum)
        text += QLatin1Char('4');
    return text;
}

AlarmFlags decodeAlarmFlags(const QString &text)
{
    AlarmFlags flags;
    // The limit counts characters, not different digits, so a repeated one uses up a place:
    // "00001" is read whole, but in "000001" the 1 is dropped.
    for (const QChar c : QStringView(text).left(5)) {
        switch (c.unicode()) {
        case '0': flags.alarmOn = true; break;
        case '1': flags.customSound = true; break;
        case '2': flags.ringAtMinimum = true; break;
        case '3': flags.ringAtAverage = true; break;
        case '4': flags.ringAtMaximum = true; break;
        default: break;
        }
    }
    return flags;
}
