#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>

// JPEG reading through libjpeg itself, not Qt's image plugin:
// the program shows its help pictures from embedded JPEG data and must never
// be taken down by a damaged one. libjpeg's own error handling would call
// exit(); here every error and every warning (a truncated file is only a
// warning to libjpeg) ends the call with a message instead, and nothing is
// shown half decoded.

// What the start of a JPEG stream says about the picture.
struct JpegHeader
{
    int width = 0;
    int height = 0;
    int components = 0;     // 1 grey, 3 colour, 4 CMYK
    int precision = 0;      // bits per sample
    bool progressive = false;
};

// Larger pictures are refused before any pixel memory is taken.
constexpr int JpegMaxSide = 8192;
constexpr qint64 JpegMaxPixels = qint64(16) * 1024 * 1024;

// Reads the header of `data`. On failure returns nothing and, when `error`
// is given, a Czech description of the problem.
std::optional<JpegHeader> readJpegHeader(const QByteArray &data, QString *error = nullptr);

// Decodes `data` into a Format_RGB888 image; grey pictures come out grey in
// RGB. On any error or warning returns a null image and a Czech description.
// `maxPixels` lowers the size limit (the fuzzer keeps its inputs fast).
QImage decodeJpeg(const QByteArray &data, QString *error = nullptr,
                  qint64 maxPixels = JpegMaxPixels);
