#pragma once

#include "core/SlotSettings.h"

#include <QString>

#include <array>

// Room for 60 slots; the built-in table fills the first 56.
constexpr int SlotCapacity = 60;
constexpr int GridColumns = 7;
constexpr int GridRows = 8;

struct DefaultSlotRow
{
    const char *name;          // UTF-8
    qint32 respawnMinutes;
    bool fixedDefault;
    const char *hint;          // UTF-8, before the respawn suffix
};

// The 56 built-in bosses in grid order.
const std::array<DefaultSlotRow, 56> &defaultSlotRows();

// Writes the default rows into `defaults` from index 0, hints as the table
// has them (without the respawn suffix), and returns how many it wrote; the
// slots after them stay empty.
int fillDefaultSlots(std::array<SlotSettings, SlotCapacity> &defaults);

// " // 60 minut": the model appends it to each default hint, as the tile
// shows it.
QString respawnSuffix(qint32 respawnMinutes);
