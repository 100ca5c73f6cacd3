#pragma once

#include <QString>

// The four settings of a slot the user can edit: the single home of a slot's
// current settings. The tile's editors show them and hand edits back.
struct SlotSettings
{
    QString name;
    qint32 respawnMinutes = 0;
    bool fixed = false;
    QString hint;

    bool operator==(const SlotSettings &) const = default;
};

// The respawn times a user can give a slot: whole minutes from 1 to 1440 (a
// day). Only the free slots' default of 0 lies outside, until first set.
inline constexpr qint32 MinRespawnMinutes = 1;
inline constexpr qint32 MaxRespawnMinutes = 1440;

constexpr qint32 clampRespawnMinutes(qint32 minutes)
{
    return minutes < MinRespawnMinutes ? MinRespawnMinutes
                                       : (minutes > MaxRespawnMinutes ? MaxRespawnMinutes : minutes);
}
