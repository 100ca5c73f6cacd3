#pragma once

#include "core/TileColors.h"

#include <QColor>

// The one conversion from a 0x00BBGGRR colour (or a system colour such as
// clBtnFace) to a Qt colour.
QColor toQColor(TColor colour);

// The form's pure colour names, for the labels.
namespace NamedColor {
constexpr TColor Black = 0x000000;
constexpr TColor Navy = 0x800000;
constexpr TColor Maroon = 0x000080;
} // namespace NamedColor
