// libFuzzer entry point over the JPEG decoder: whatever the bytes, the
// decoder returns a picture or an error message, never exits, crashes or
// leaks. Needs only ui/help/JpegDecoder.cpp, Qt Core/Gui and libjpeg.
//
// Build and run from the repository root:
//   clang++ -std=c++20 -g -O1 -fPIC -fsanitize=fuzzer,address,undefined -I. \
//       fuzz/fuzz_jpeg.cpp ui/help/JpegDecoder.cpp \
//       $(pkg-config --cflags --libs Qt6Gui) -ljpeg -o /tmp/fuzz_jpeg
//   mkdir -p /tmp/jpeg-corpus
//   /tmp/fuzz_jpeg -max_total_time=60 /tmp/jpeg-corpus fuzz/corpus/jpeg
// (New inputs go to the first folder; the seeds in fuzz/corpus/jpeg stay.)

#include "media/picture/JpegDecoder.h"
#include "jpeg/JpegEncoder.h"

#include <cstddef>
#include <cstdint>

namespace {

// Big enough for every seed, small enough to keep each run fast.
constexpr qint64 FuzzMaxPixels = 1024 * 1024;
// Pictures up to this size are encoded again and decoded back.
constexpr qint64 ReencodeMaxPixels = 64 * 64;

void require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

void checkReencoded(const QImage &image)
{
    QString error;
    const QByteArray again = encodeProgressiveJpeg(image, 75, &error);
    require(!again.isEmpty() && error.isEmpty());
    const QImage back = decodeJpeg(again, &error);
    require(back.size() == image.size() && error.isEmpty());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data),
                                                     static_cast<qsizetype>(size));
    QString headerError;
    const std::optional<JpegHeader> header = readJpegHeader(bytes, &headerError);
    require(header.has_value() == headerError.isEmpty());

    QString error;
    const QImage image = decodeJpeg(bytes, &error, FuzzMaxPixels);
    if (image.isNull()) {
        require(!error.isEmpty());
        return 0;
    }
    // A picture comes only with a readable header, whole and in RGB.
    require(header && error.isEmpty());
    require(image.format() == QImage::Format_RGB888);
    require(image.width() == header->width && image.height() == header->height);
    if (qint64(image.width()) * image.height() <= ReencodeMaxPixels)
        checkReencoded(image);
    return 0;
}
