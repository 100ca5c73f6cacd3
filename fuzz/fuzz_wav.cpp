// libFuzzer entry point for the WAV decoder: any input must decode to whole
// 16-bit frames of one or two channels, or to an error, and never crash.
// Needs only media/sound/WavDecoder.cpp, SoundFile.cpp, Qt6::Core and libsndfile.

#include "media/sound/WavDecoder.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > size_t(kMaxWavFileBytes))
        return 0; // decodeWavFile never passes more
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const DecodedWav sound = decodeWav(bytes);
    if (!sound.ok()) {
        if (sound.error.isEmpty() || !sound.samples.isEmpty())
            std::abort();
        return 0;
    }
    if (sound.channelCount < 1 || sound.channelCount > 2 || sound.frameCount() < 1
        || sound.samples.size() % (2 * sound.channelCount) != 0)
        std::abort();
    // What a device without the file's own format would get; short sounds
    // only, so the fuzzer stays fast.
    if (sound.frameCount() <= 65536) {
        const DecodedWav converted = convertPcm(sound, 48000, 3 - sound.channelCount);
        if (!converted.ok() || converted.samples.size() % (2 * converted.channelCount) != 0)
            std::abort();
    }
    return 0;
}
