// Writes the built-in alarm: a two-tone "ding-dong" beeping, 2.2 s of 16-bit
// stereo at 44.1 kHz, as a plain RIFF WAVE file. The output is the same on
// every run, so the file in resources/ can be checked against a fresh one.
//
//     make_alarm_wav resources/zvuk.wav

#include <QByteArray>
#include <QSaveFile>
#include <QString>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace {

constexpr int kSampleRate = 44100;
constexpr int kChannels = 2;
constexpr int kBitsPerSample = 16;
constexpr int kBlockAlign = kChannels * kBitsPerSample / 8;
constexpr int kFrames = 97024; // 2.2 s
constexpr quint32 kDataBytes = quint32(kFrames) * kBlockAlign;
constexpr quint32 kHeaderBytes = 44;
static_assert(kDataBytes == 388096);

constexpr double kHigh = 1318.5; // E6
constexpr double kLow = 987.8;   // B5
constexpr double kPeak = 0.8; // of full scale: loud, with headroom for the overtones

// One beep: a tone under an envelope, panned a little to one side so the two
// tones are easy to tell apart on headphones.
struct Beep
{
    double start;    // s
    double length;   // s, including the release
    double release;  // s, the fade to silence at the end
    double frequency;
    double left;
    double right;
};

constexpr Beep kBeeps[] = {
    {0.00, 0.17, 0.04, kHigh, 0.90, 0.75}, {0.25, 0.17, 0.04, kLow, 0.75, 0.90},
    {0.50, 0.17, 0.04, kHigh, 0.90, 0.75}, {0.75, 0.17, 0.04, kLow, 0.75, 0.90},
    {1.00, 0.17, 0.04, kHigh, 0.90, 0.75}, {1.25, 0.17, 0.04, kLow, 0.75, 0.90},
    {1.50, 0.17, 0.04, kHigh, 0.90, 0.75},
    // The last one rings out and fades away well before the end of the data.
    {1.75, 0.42, 0.30, kLow, 0.85, 0.85},
};

// 0 -> 1 with zero slope at both ends, so a ramp adds no click.
double smoothRamp(double x)
{
    const double s = std::sin(x * std::numbers::pi / 2.0);
    return s * s;
}

double envelope(const Beep &beep, double t)
{
    constexpr double attack = 0.010;
    if (t < 0.0 || t >= beep.length)
        return 0.0;
    double gain = std::exp(-t / 0.35); // a struck-bell decay
    if (t < attack)
        gain *= smoothRamp(t / attack);
    const double untilEnd = beep.length - t;
    if (untilEnd < beep.release)
        gain *= smoothRamp(untilEnd / beep.release);
    return gain;
}

// A sine with two soft overtones, scaled to peak at 1.
double tone(double frequency, double t)
{
    const double w = 2.0 * std::numbers::pi * frequency * t;
    return (std::sin(w) + 0.30 * std::sin(2.0 * w) + 0.12 * std::sin(3.0 * w)) / 1.42;
}

qint16 toSample(double value)
{
    return qint16(std::lround(std::clamp(value, -1.0, 1.0) * 32767.0));
}

void appendLe16(QByteArray &out, quint16 value)
{
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

void appendLe32(QByteArray &out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

QByteArray header()
{
    QByteArray out;
    out.append("RIFF");
    appendLe32(out, kHeaderBytes - 8 + kDataBytes);
    out.append("WAVE");
    out.append("fmt ");
    appendLe32(out, 16);
    appendLe16(out, 1); // PCM
    appendLe16(out, kChannels);
    appendLe32(out, kSampleRate);
    appendLe32(out, quint32(kSampleRate) * kBlockAlign);
    appendLe16(out, kBlockAlign);
    appendLe16(out, kBitsPerSample);
    out.append("data");
    appendLe32(out, kDataBytes);
    return out;
}

QByteArray samples()
{
    QByteArray out;
    out.reserve(kDataBytes);
    for (int frame = 0; frame < kFrames; ++frame) {
        const double now = double(frame) / kSampleRate;
        double left = 0.0;
        double right = 0.0;
        for (const Beep &beep : kBeeps) {
            const double t = now - beep.start;
            const double value = kPeak * envelope(beep, t) * tone(beep.frequency, t);
            left += beep.left * value;
            right += beep.right * value;
        }
        appendLe16(out, quint16(toSample(left)));
        appendLe16(out, quint16(toSample(right)));
    }
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.wav\n", argv[0]);
        return 2;
    }
    const QByteArray wav = header() + samples();
    if (wav.size() != qsizetype(kHeaderBytes + kDataBytes)) {
        std::fprintf(stderr, "internal error: %lld bytes\n", static_cast<long long>(wav.size()));
        return 1;
    }
    QSaveFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::WriteOnly) || file.write(wav) != wav.size() || !file.commit()) {
        std::fprintf(stderr, "cannot write %s: %s\n", argv[1], qPrintable(file.errorString()));
        return 1;
    }
    return 0;
}
