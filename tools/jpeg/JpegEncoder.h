#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// Writing the help pictures, for the tool that draws them (and the tests and
// the fuzzer that read its output back). The program itself only decodes.
// Encodes `image` as a progressive JPEG with three 8-bit components (YCbCr,
// no chroma subsampling, so thin coloured strokes stay sharp) at `quality`
// 1..100. Alpha is dropped. Returns empty data and a Czech description on
// failure.
QByteArray encodeProgressiveJpeg(const QImage &image, int quality, QString *error = nullptr);
