#pragma once

#include "core/TileColors.h"

#include <array>

// Colour difference as seen with and without a colour-vision deficiency:
// sRGB to CIELAB (D65), the CIEDE2000 difference, and the Machado, Oliveira
// and Fernandes (2009) simulation of dichromacy (severity 1.0) applied in
// linear RGB.
enum class Vision { Normal, Protanopia, Deuteranopia, Tritanopia };

struct Lab
{
    double L = 0;
    double a = 0;
    double b = 0;
};

// `colour` in the 0x00BBGGRR form (not a system colour) as seen with `vision`.
Lab seenLab(TColor colour, Vision vision);

// CIEDE2000 ΔE with kL = kC = kH = 1.
double ciede2000(const Lab &first, const Lab &second);

inline double seenDifference(TColor first, TColor second, Vision vision)
{
    return ciede2000(seenLab(first, vision), seenLab(second, vision));
}
