#pragma once

#include <QtGlobal>

// Colours in the 0x00BBGGRR form the tiles and check boxes are defined in.
// Values with the top byte 0xFF name a system colour instead (as clBtnFace).
using TColor = quint32;

namespace TileColor {
constexpr TColor Running = 52479;          // 0x00CCFF
constexpr TColor MinimumReached = 13421687; // 0xCCCC77
constexpr TColor AverageReached = 3394713;  // 0x33CC99
constexpr TColor MaximumReached = 65484;    // 0x00FFCC
constexpr TColor WindowBackground = 13684936;
constexpr TColor ButtonFace = 0xFF00000F;   // the system's button-face colour
} // namespace TileColor
