#pragma once

#include "core/AlarmFlags.h"
#include "core/SlotSettings.h"
#include "core/SlotTable.h"
#include "store/RegistryText.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

// What a registry file holds for this program, read by the store's rules:
// exact decimal slot names, each value of its own type, the editors' limits.
// A value that breaks them is listed as skipped with its reason, never
// clamped.
namespace RegistryImport {

struct SlotValues
{
    std::optional<QString> name;
    std::optional<qint32> respawnMinutes;
    std::optional<bool> fixed;
    std::optional<QString> hint;
    std::optional<qint64> killTime;  // seconds since 1970
    bool halved = false;             // the kill's countdown runs with half the respawn time

    bool isEmpty() const { return !name && !respawnMinutes && !fixed && !hint && !killTime; }
    bool operator==(const SlotValues &) const = default;
};

struct Contents
{
    std::array<SlotValues, SlotCapacity> slots{};
    std::optional<AlarmFlags> alarm;  // "budik": "checkboxy"
    std::optional<QString> alarmFile; // "budik": "soubor"
    bool operator==(const Contents &) const = default;
};

struct Result
{
    QString error;  // the file could not be read at all
    Contents contents;
    std::optional<qint64> version;  // "verze" as stored; none when missing
    QStringList skipped;            // every value left out, and why
    int oldKillTimes = 0;           // kill times whose window had already passed
    int deletions = 0;
    int foreignKeys = 0;            // keys outside Software\Quorvantel
    int otherValues = 0;            // values of this program's keys that are not imported (history, guild, ...)

    bool versionCurrent() const;
    bool ok() const { return error.isEmpty(); }
};

// The longest text of "soubor" imported.
inline constexpr qsizetype MaxFileNameLength = 4096;

// Reads `parsed` for the first `slotCount` slots. A kill time is skipped
// when its window, with the settings the slot will have after the import
// (`current` where the file has none), ended before `now`.
Result interpret(const RegistryText::Parsed &parsed, int slotCount,
                 const std::array<SlotSettings, SlotCapacity> &current, qint64 now);

// The values of a file that holds `contents` (the overrides, kill times and
// alarm settings it has), with the schema version, in the store's layout.
QList<RegistryText::Value> exportValues(const Contents &contents, int slotCount);

} // namespace RegistryImport
