/*
 * Converts a packed colour to CIELAB as a given kind of vision sees it, and measures the distance
 * between two such results. seenLab() undoes the sRGB curve, applies a deficiency matrix if one is
 * asked for, then goes through XYZ to Lab; ciede2000() compares two Lab values. The order of steps
 * matters, because the matrices and the XYZ weights hold for linear light only.
 */
#include "core/ColourVision.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

using Matrix = std::array<std::array<double, 3>, 3>;

// Machado et al. 2009, severity 1.0, on linear RGB.
constexpr Matrix Protanopia{{{0.152286, 1.052583, -0.204868},
                             {0.114503, 0.786281, 0.099216},
                             {-0.003882, -0.048116, 1.051998}}};
// In all three matrices a row sums to 1 within rounding, so greys and white stay neutral; a
// mistyped coefficient would tint them.
constexpr Matrix Deuteranopia{{{0.367322, 0.860646, -0.227968},
                               {0.280085, 0.672501, 0.047413},
                               {-0.011820, 0.042940, 0.968881}}};
constexpr Matrix Tritanopia{{{1.255528, -0.076749, -0.178779},
                             {-0.078411, 0.930809, 0.147602},
                             {0.004733, 0.691367, 0.303900}}};

double toLinear(unsigned channel)
{
    const double c = channel / 255.0;
    // Channels 0 to 10 take the straight segment near black (10 / 255 = 0.039), 11 and up the
    // power curve.
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double labCurve(double t)
{
    // As exact fractions the two branches meet without a jump: Kappa * Epsilon is 8, and (8 + 16)
    // / 116 equals the cube root of Epsilon, 6/29.
    constexpr double Epsilon = 216.0 / 24389.0;
    constexpr double Kappa = 24389.0 / 27.0;
    return t > Epsilon ? std::cbrt(t) : (Kappa * t + 16.0) / 116.0;
}

double radians(double degrees)
{
    return degrees * std::numbers::pi / 180.0;
}

double degrees(double radians)
{
    return radians * 180.0 / std::numbers::pi;
}

double hueAngle(double b, double a)
{
    if (a == 0 && b == 0)
        return 0;
    const double h = degrees(std::atan2(b, a));
    // atan2 gives -180 to 180, while the hue formulas below expect 0 to 360: -90 becomes 270.
    return h < 0 ? h + 360.0 : h;
}

} // namespace

Lab seenLab(TColor colour, Vision vision)
{
    // Red sits in the lowest byte, so 0x0000FF is pure red and rgb[0] is red.
    std::array<double, 3> rgb{toLinear(colour & 0xFF), toLinear((colour >> 8) & 0xFF),
                              toLinear((colour >> 16) & 0xFF)};
    const Matrix *matrix = nullptr;
    switch (vision) {
    case Vision::Normal:
        break;
    case Vision::Protanopia:
        matrix = &Protanopia;
        break;
    case Vision::Deuteranopia:
        matrix = &Deuteranopia;
        break;
    case Vision::Tritanopia:
        matrix = &Tritanopia;
        break;
    }
    if (matrix) {
        std::array<double, 3> seen{};
        for (size_t row = 0; row < 3; ++row) {
            double sum = 0;
            for (size_t column = 0; column < 3; ++column)
                sum += (*matrix)[row][column] * rgb[column];
            // The matrices can leave the displayable range: pure blue under Protanopia gives
            // -0.205 for red, which becomes 0. The sums go to `seen` because later rows still need
            // the unchanged `rgb`.
            seen[row] = std::clamp(sum, 0.0, 1.0);
        }
        rgb = seen;
    }
    const double x = 0.4124564 * rgb[0] + 0.3575761 * rgb[1] + 0.1804375 * rgb[2];
    const double y = 0.2126729 * rgb[0] + 0.7151522 * rgb[1] + 0.0721750 * rgb[2];
    const double z = 0.0193339 * rgb[0] + 0.1191920 * rgb[1] + 0.9503041 * rgb[2];
    // Dividing by the white point (1 for y) makes white 1 on all three axes, hence L = 100 and a =
    // b = 0.
    const double fx = labCurve(x / 0.95047);
    const double fy = labCurve(y);
    const double fz = labCurve(z / 1.08883);
    return Lab{116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz)};
}

double ciede2000(const Lab &first, const Lab &second)
{
    const double c1 = std::hypot(first.a, first.b);
    const double c2 = std::hypot(second.a, second.b);
    const double cMean7 = std::pow((c1 + c2) / 2.0, 7.0);
    // Stretches the a axis by up to half for dull colours and hardly at all for vivid ones. Two
    // greys give g = 0.5; the 25^7 term keeps the divisor above zero.
    const double g = 0.5 * (1.0 - std::sqrt(cMean7 / (cMean7 + std::pow(25.0, 7.0))));
    const double a1 = (1.0 + g) * first.a;
    const double a2 = (1.0 + g) * second.a;
    const double c1p = std::hypot(a1, first.b);
    const double c2p = std::hypot(a2, second.b);
    const double h1p = hueAngle(first.b, a1);
    const double h2p = hueAngle(second.b, a2);

    const double dL = second.L - first.L;
    const double dC = c2p - c1p;
    const bool achromatic = c1p * c2p == 0;
    double dh = 0;
    if (!achromatic) {
        // Takes the short way round the circle: from 350 to 10 degrees the raw -340 becomes 20.
        dh = h2p - h1p;
        if (dh > 180.0)
            dh -= 360.0;
        else if (dh < -180.0)
            dh += 360.0;
    }
    const double dH = 2.0 * std::sqrt(c1p * c2p) * std::sin(radians(dh / 2.0));

    const double lMean = (first.L + second.L) / 2.0;
    const double cMeanP = (c1p + c2p) / 2.0;
    // A grey has hue 0 here, so with one grey the plain sum is the other colour's hue. Otherwise
    // the mean must lie on the shorter arc: 350 and 10 average to 0, not 180.
    double hMean = h1p + h2p;
    if (!achromatic) {
        if (std::abs(h1p - h2p) <= 180.0)
            hMean = (h1p + h2p) / 2.0;
        else if (h1p + h2p < 360.0)
            hMean = (h1p + h2p + 360.0) / 2.0;
        else
            hMean = (h1p + h2p - 360.0) / 2.0;
    }
    const double t = 1.0 - 0.17 * std::cos(radians(hMean - 30.0)) + 0.24 * std::cos(radians(2.0 * hMean))
                     + 0.32 * std::cos(radians(3.0 * hMean + 6.0)) - 0.20 * std::cos(radians(4.0 * hMean - 63.0));
    const double dTheta = 30.0 * std::exp(-std::pow((hMean - 275.0) / 25.0, 2.0));
    const double cMeanP7 = std::pow(cMeanP, 7.0);
    const double rC = 2.0 * std::sqrt(cMeanP7 / (cMeanP7 + std::pow(25.0, 7.0)));
    const double lShift = (lMean - 50.0) * (lMean - 50.0);
    const double sL = 1.0 + 0.015 * lShift / std::sqrt(20.0 + lShift);
    const double sC = 1.0 + 0.045 * cMeanP;
    const double sH = 1.0 + 0.015 * cMeanP * t;
    // Couples the chroma and hue terms around hue 275, the blues; elsewhere dTheta fades to nearly
    // 0 and the coupling with it.
    const double rT = -std::sin(radians(2.0 * dTheta)) * rC;
    const double l = dL / sL;
    const double c = dC / sC;
    const double h = dH / sH;
    return std::sqrt(l * l + c * c + h * h + rT * c * h);
}
