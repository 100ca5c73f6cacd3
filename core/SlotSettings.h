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

// The longest name (the tile's caption) and hint a slot holds, in UTF-16
// code units as the editors count them. The model keeps a slot's settings
// within them, whatever the store or an undo step held, so the caption, the
// tray, the notifications, the speech and the guild all use one name.
inline constexpr qsizetype MaxNameLength = 17;
inline constexpr qsizetype MaxHintLength = 150;

// `text` cut to at most `length` code units, never inside a surrogate pair.
inline QString boundedText(const QString &text, qsizetype length)
{
    if (text.size() <= length)
        return text;
    if (length > 0 && text.at(length - 1).isHighSurrogate())
        --length;
    return text.left(length);
}

// `settings` with its name and hint cut to the editors' lengths.
inline SlotSettings boundedSlotSettings(SlotSettings settings)
{
    settings.name = boundedText(settings.name, MaxNameLength);
    settings.hint = boundedText(settings.hint, MaxHintLength);
    return settings;
}

// The respawn times a user can give a slot: whole minutes from 1 to 1440 (a
// day). Only the free slots' default of 0 lies outside, until first set.
inline constexpr qint32 MinRespawnMinutes = 1;
inline constexpr qint32 MaxRespawnMinutes = 1440;

constexpr qint32 clampRespawnMinutes(qint32 minutes)
{
    return minutes < MinRespawnMinutes ? MinRespawnMinutes
                                       : (minutes > MaxRespawnMinutes ? MaxRespawnMinutes : minutes);
}
