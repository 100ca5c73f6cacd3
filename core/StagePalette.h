#pragma once

#include "core/Countdown.h"
#include "core/TileColors.h"

#include <QString>

// The stage colours the tiles, the list on top and the tray are painted in.
// The model keeps the classic colours; the palette maps them when painted.
enum class StagePalette {
    Classic,     // the window's own colours
    ColourBlind, // "Barvy pro barvoslepé"
};

// A second set of stage colours that stay apart (CIEDE2000 ΔE ≥ 20 between
// every pair, the button face of a blink included) under normal vision and
// under simulated protanopia, deuteranopia and tritanopia.
namespace ColourBlindColor {
constexpr TColor Running = 0xFFAA55;        // #55AAFF, sky blue
constexpr TColor MinimumReached = 0x00CCFF; // #FFCC00, yellow
constexpr TColor AverageReached = 0x2266CC; // #CC6622, rust
constexpr TColor MaximumReached = 0x999999; // #999999, grey (blinks with the button face)
} // namespace ColourBlindColor

// The colour `colour` (one of TileColor's) is painted in under `palette`.
// Colours that are not a stage's (the button face) stay as they are.
TColor paletteColour(TColor colour, StagePalette palette);

// Where a running slot stands, in words as well as colour.
enum class SpawnStage {
    BeforeMinimum, // counting down to the minimum (a fixed slot: to its zero)
    Minimum,       // the minimum is reached
    Average,       // the average is reached
    Maximum,       // the maximum (a fixed zero) is reached, within its minute
    AfterMaximum,  // past the maximum
};

SpawnStage spawnStage(const SlotCountdown &countdown, qint64 now);

// "před min.", "min.", "průměr", "max.", "po max.": the list's stage column.
QString stageShortText(SpawnStage stage);
// The same for a screen reader: "před minimem", "minimum dosaženo", ...
QString stageSpokenText(SpawnStage stage);
