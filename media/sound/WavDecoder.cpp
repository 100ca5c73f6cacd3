/*
 * Turns a WAV file into interleaved 16-bit samples with one or two channels, and can convert that
 * result to another rate or channel count. decodeWavFile() loads the whole file into memory and
 * hands it to decodeWav(), which checks the header, lets libsndfile parse the bytes through
 * in-memory callbacks and collects the audio chunk by chunk. Samples pass through as floats, and
 * are mixed down and clipped just before they are stored. convertPcm() is a separate step on an
 * already decoded sound. Problems come back as a DecodedWav with its error set, built by
 * failure().
 */
#include "media/sound/WavDecoder.h"

#include <QByteArrayView>

#include <sndfile.h>

#include <cerrno>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace {

// Samples read from libsndfile per call, whatever the channel count, so a
// file with hundreds of channels does not need a huge buffer.
constexpr int kChunkSamples = 16384;
// Bytes read from a file per call: between calls a cancel is noticed.
constexpr qint64 kReadChunkBytes = qint64(1024) * 1024;

bool isCancelled(const std::atomic<bool> *cancelled)
{
    // Relaxed order is enough because the flag publishes no other data. A null pointer means the
    // decode cannot be cancelled.
    return cancelled && cancelled->load(std::memory_order_relaxed);
}

struct SndFileCloser
{
    void operator()(SNDFILE *file) const { sf_close(file); }
};
using SndFilePtr = std::unique_ptr<SNDFILE, SndFileCloser>;

DecodedWav failure(const QString &why)
{
    DecodedWav result;
    result.error = why;
    return result;
}

// libsndfile reads through these callbacks straight from the QByteArray.
// Seeking past the end is allowed, as with a real file; reads there give 0.
struct MemoryStream
{
    // Held by reference, so the byte array must outlive the stream.
    const QByteArray &data;
    sf_count_t position = 0;
};

MemoryStream &streamOf(void *user) { return *static_cast<MemoryStream *>(user); }

sf_count_t streamLength(void *user) { return streamOf(user).data.size(); }

// Returns the new position, or -1 with the old position kept. With 100 bytes, SEEK_END and -8 give
// 92, while SEEK_END and -101 give -1.
sf_count_t streamSeek(sf_count_t offset, int whence, void *user)
{
    MemoryStream &stream = streamOf(user);
    sf_count_t base = 0;
    if (whence == SEEK_CUR)
        base = stream.position;
    else if (whence == SEEK_END)
        base = stream.data.size();
    else if (whence != SEEK_SET)
        return -1;
    // Tested before adding, since signed overflow is undefined. The base is never negative, so
    // only a positive offset could overflow.
    if (offset > 0 && base > std::numeric_limits<sf_count_t>::max() - offset)
        return -1;
    if (base + offset < 0)
        return -1;
    stream.position = base + offset;
    return stream.position;
}

sf_count_t streamRead(void *buffer, sf_count_t count, void *user)
{
    MemoryStream &stream = streamOf(user);
    const sf_count_t size = stream.data.size();
    // A seek may have left the position past the end; returning here keeps the count below
    // positive.
    if (count <= 0 || stream.position >= size)
        return 0;
    // Near the end the read is short: at position 90 of 100, a request for 16 bytes copies 10.
    const sf_count_t n = std::min(count, size - stream.position);
    std::memcpy(buffer, stream.data.constData() + stream.position, size_t(n));
    stream.position += n;
    return n;
}

sf_count_t streamWrite(const void *, sf_count_t, void *) { return 0; }

sf_count_t streamTell(void *user) { return streamOf(user).position; }

// Only the WAV family reaches libsndfile, so a random file never meets its
// parsers for the dozens of other formats it knows.
bool hasWavMagic(const QByteArray &data)
{
    // The tag takes bytes 0 to 3 and "WAVE" bytes 8 to 11; the size field between them is not
    // checked.
    if (data.size() < 12)
        return false;
    const QByteArrayView head(data.constData(), 4);
    const QByteArrayView wave(data.constData() + 8, 4);
    return (head == "RIFF" || head == "RIFX" || head == "RF64") && wave == "WAVE";
}

// The format value also carries the sample coding and byte order, so these bits are masked off
// before comparing.
bool isWavFamily(int format)
{
    const int major = format & SF_FORMAT_TYPEMASK;
    return major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX || major == SF_FORMAT_RF64;
}

qint16 toInt16(float value)
{
    // NaN fails both range checks below and has no meaningful integer value, so it becomes
    // silence.
    if (std::isnan(value))
        return 0;
    // 0.5 becomes 16384 and -1.0 becomes -32768, but 1.0 would be 32768, one more than fits, and
    // is clipped to 32767.
    const float scaled = value * 32768.0f;
    if (scaled >= 32767.0f)
        return 32767;
    if (scaled <= -32768.0f)
        return -32768;
    return qint16(std::lrintf(scaled));
}

// Front left and right come first in every WAV channel layout; the others
// (centre, LFE, surrounds) go to both sides at half weight, and each side is
// scaled back so the mix cannot clip.
void mixToStereo(const float *frame, int channels, float &left, float &right)
{
    float rest = 0.0f;
    for (int c = 2; c < channels; ++c)
        rest += frame[c];
    // With 6 channels the gain is 1 / (1 + 0.5 * 4) = 1/3. All channels at full scale then sum to
    // (1 + 2) / 3 = 1.
    const float gain = 1.0f / (1.0f + 0.5f * float(channels - 2));
    left = (frame[0] + 0.5f * rest) * gain;
    right = (frame[1] + 0.5f * rest) * gain;
}

// The caller passes the same scratch buffer for each chunk, so its memory is reused.
void appendFrames(QByteArray &out, const float *in, sf_count_t frames, int inChannels,
                  std::vector<qint16> &scratch)
{
    const int outChannels = std::min(inChannels, 2);
    // Sized to exactly this chunk, because the append below takes the whole buffer; a short last
    // chunk must not carry old samples along.
    scratch.resize(size_t(frames) * size_t(outChannels));
    for (sf_count_t f = 0; f < frames; ++f) {
        const float *frame = in + f * inChannels;
        qint16 *dst = scratch.data() + f * outChannels;
        if (inChannels <= 2) {
            for (int c = 0; c < inChannels; ++c)
                dst[c] = toInt16(frame[c]);
        } else {
            float left, right;
            mixToStereo(frame, inChannels, left, right);
            dst[0] = toInt16(left);
            dst[1] = toInt16(right);
        }
    }
    out.append(reinterpret_cast<const char *>(scratch.data()),
               qsizetype(scratch.size()) * qsizetype(sizeof(qint16)));
}

// Empty when cancelled.
QByteArray readAllFrames(SNDFILE *file, const SF_INFO &info, const std::atomic<bool> *cancelled)
{
    const int outChannels = std::min(info.channels, 2);
    // The tighter of the time and byte limits wins. Stereo at 48000 Hz stops at 28,800,000 frames
    // (600 s); at 96000 Hz the byte limit of 33,554,432 frames comes first, after about 349 s.
    const qint64 maxFrames = std::min<qint64>(qint64(info.samplerate) * kMaxDecodedSeconds,
                                              kMaxDecodedBytes / (outChannels * qint64(sizeof(qint16))));
    // Whole frames per chunk: 8192 for stereo, 2730 for 6 channels, and at least one however many
    // channels there are.
    const sf_count_t chunkFrames = std::max(1, kChunkSamples / info.channels);
    std::vector<float> in(size_t(chunkFrames) * size_t(info.channels));
    std::vector<qint16> scratch;
    QByteArray out;
    qint64 frames = 0;
    while (frames < maxFrames) {
        if (isCancelled(cancelled))
            return {};
        const sf_count_t want = std::min<sf_count_t>(chunkFrames, maxFrames - frames);
        const sf_count_t got = sf_readf_float(file, in.data(), want);
        // End of data or a read that yields nothing; the frames decoded so far are kept.
        if (got <= 0)
            break;
        appendFrames(out, in.data(), got, info.channels, scratch);
        frames += got;
    }
    return out;
}

// The index counts single samples, not frames or bytes. memcpy avoids reading a qint16 through a
// char pointer that may not be aligned for it.
qint16 sampleAt(const QByteArray &samples, qint64 index)
{
    qint16 value;
    std::memcpy(&value, samples.constData() + index * qint64(sizeof(qint16)), sizeof value);
    return value;
}

// One output channel's value at an input frame, after mapping 1 <-> 2 channels.
double mappedSample(const DecodedWav &sound, qint64 frame, int channel, int outChannels)
{
    const qint64 base = frame * sound.channelCount;
    if (sound.channelCount == outChannels)
        return sampleAt(sound.samples, base + channel);
    if (sound.channelCount == 1)
        return sampleAt(sound.samples, base);
    // Stereo to mono is the average: 1000 and 3000 give 2000. This case relies on convertPcm()
    // admitting only 1 or 2 channels on either side.
    return (double(sampleAt(sound.samples, base)) + sampleAt(sound.samples, base + 1)) / 2.0;
}

} // namespace

// A failed or default result has no channels and counts as 0 frames, which also avoids dividing by
// zero. 400 bytes of stereo are 100 frames.
qint64 DecodedWav::frameCount() const
{
    return channelCount > 0 ? samples.size() / (qint64(sizeof(qint16)) * channelCount) : 0;
}

DecodedWav decodeWav(const QByteArray &data, const std::atomic<bool> *cancelled)
{
    if (data.isEmpty())
        return failure(QStringLiteral("soubor je prázdný"));
    if (!hasWavMagic(data))
        return failure(QStringLiteral("není to soubor WAV (chybí hlavička RIFF, RIFX nebo RF64)"));

    // Declared before the file handle, so it is destroyed after it and the callbacks still have
    // their stream while the handle closes.
    MemoryStream stream{data};
    SF_VIRTUAL_IO io{streamLength, streamSeek, streamRead, streamWrite, streamTell};
    SF_INFO info{};
    SndFilePtr file(sf_open_virtual(&io, SFM_READ, &info, &stream));
    // No handle exists after a failed open, so the error text is asked for with a null one.
    if (!file)
        return failure(QStringLiteral("hlavička WAV je poškozená (%1)").arg(QString::fromUtf8(sf_strerror(nullptr))));
    if (!isWavFamily(info.format))
        return failure(QStringLiteral("není to soubor WAV"));
    // readAllFrames() divides by the channel count and derives its frame limit from the rate, so
    // both are checked first.
    if (info.channels < 1 || info.samplerate < kMinWavSampleRate || info.samplerate > kMaxWavSampleRate)
        return failure(QStringLiteral("nepodporovaný formát (%1 Hz, kanálů: %2)").arg(info.samplerate).arg(info.channels));

    // Integers come back scaled to [-1, 1); floats as stored, clipped later.
    sf_command(file.get(), SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
    DecodedWav result;
    result.sampleRate = info.samplerate;
    result.channelCount = std::min(info.channels, 2);
    result.samples = readAllFrames(file.get(), info, cancelled);
    // Checked before the empty test: a cancelled read also returns no samples and would otherwise
    // be reported as a file without audio.
    if (isCancelled(cancelled))
        return failure(QStringLiteral("dekódování bylo přerušeno"));
    if (result.samples.isEmpty())
        return failure(QStringLiteral("soubor WAV neobsahuje žádný zvuk"));
    return result;
}

DecodedWav decodeWavFile(const QString &path, std::optional<FileStamp> *stamp,
                         const std::atomic<bool> *cancelled)
{
    const RegularFile file(path);
    // Cleared before the open can fail, so the caller never keeps a stamp from an earlier file.
    if (stamp)
        stamp->reset();
    if (!file.isOpen())
        return failure(QStringLiteral("soubor nelze otevřít (%1)").arg(file.error()));
    // Set before the size check, so a file refused as too large is still identified by its
    // version.
    if (stamp)
        *stamp = file.stamp();
    const QString tooLarge = QStringLiteral("soubor je větší než %1 MiB").arg(kMaxWavFileBytes / (qint64(1024) * 1024));
    if (file.stamp().size > kMaxWavFileBytes)
        return failure(tooLarge);

    // Read up to one byte past the limit: the file may grow while it is read.
    QByteArray data(qsizetype(file.stamp().size + 1), Qt::Uninitialized);
    qint64 length = 0;
    for (;;) {
        if (isCancelled(cancelled))
            return failure(QStringLiteral("dekódování bylo přerušeno"));
        // A 1000-byte file gets a 1001-byte buffer, so the end is found without growing it. If the
        // file has grown and fills it, the buffer doubles to 2002, up to one byte past the limit;
        // filling that byte proves the file too large.
        if (length == data.size()) {
            if (length > kMaxWavFileBytes)
                return failure(tooLarge);
            data.resize(qsizetype(std::min(2 * length, kMaxWavFileBytes + 1)));
        }
        const ssize_t n = ::read(file.descriptor(), data.data() + length,
                                 size_t(std::min<qint64>(kReadChunkBytes, data.size() - length)));
        // A signal interrupted the read before any data came, so it is tried again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return failure(QStringLiteral("soubor nelze přečíst (%1)").arg(qt_error_string(errno)));
        if (n == 0)
            break;
        length += n;
    }
    // Drops the uninitialised tail that was never read into.
    data.truncate(qsizetype(length));
    return decodeWav(data, cancelled);
}

DecodedWav convertPcm(const DecodedWav &sound, int sampleRate, int channelCount)
{
    if (!sound.ok() || sound.sampleRate <= 0 || sound.channelCount < 1 || sound.channelCount > 2)
        return failure(QStringLiteral("není co převést"));
    if (sampleRate < 1 || channelCount < 1 || channelCount > 2)
        return failure(QStringLiteral("nepodporovaný cílový formát (%1 Hz, kanálů: %2)").arg(sampleRate).arg(channelCount));
    const qint64 inFrames = sound.frameCount();
    if (inFrames == 0)
        return failure(QStringLiteral("není co převést"));
    const qint64 maxFrames = kMaxDecodedBytes / (channelCount * qint64(sizeof(qint16)));
    // One second at 44100 Hz becomes 48000 frames at 48000 Hz. A very short sound that would round
    // down to 0 frames still gives one, and a result past the byte limit is cut off.
    const qint64 outFrames = std::clamp<qint64>(inFrames * sampleRate / sound.sampleRate, 1, maxFrames);

    std::vector<qint16> out(size_t(outFrames) * size_t(channelCount));
    for (qint64 f = 0; f < outFrames; ++f) {
        // Exact integer position: input frame i0 plus frac/sampleRate of a frame.
        const qint64 position = f * sound.sampleRate;
        // From 22050 to 44100 Hz, output frame 3 is at position 66150: input frame 1 plus a
        // fraction of 0.5, halfway to frame 2.
        const qint64 i0 = position / sampleRate;
        // The last input frame has no successor and is blended with itself.
        const qint64 i1 = std::min(i0 + 1, inFrames - 1);
        const double frac = double(position % sampleRate) / sampleRate;
        for (int c = 0; c < channelCount; ++c) {
            const double a = mappedSample(sound, i0, c, channelCount);
            const double b = mappedSample(sound, i1, c, channelCount);
            // The value lies between two 16-bit samples, so it needs no clipping.
            out[size_t(f * channelCount + c)] = qint16(std::lround(a + (b - a) * frac));
        }
    }
    DecodedWav result;
    result.sampleRate = sampleRate;
    result.channelCount = channelCount;
    result.samples = QByteArray(reinterpret_cast<const char *>(out.data()),
                                qsizetype(out.size() * sizeof(qint16)));
    return result;
}
