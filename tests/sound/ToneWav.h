#pragma once

// WAV files for the sound tests and benchmarks: 16-bit PCM headers and sine
// tones, written as a user's file would be.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtEndian>

#include <cmath>
#include <numbers>

namespace ToneWav {

inline void appendLe16(QByteArray &out, quint16 value)
{
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

inline void appendLe32(QByteArray &out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

// The 44-byte header of `dataBytes` of 16-bit PCM.
inline QByteArray pcm16Header(quint32 dataBytes, int rate = 44100, int channels = 2)
{
    QByteArray out("RIFF");
    appendLe32(out, 36 + dataBytes);
    out.append("WAVEfmt ");
    appendLe32(out, 16);
    appendLe16(out, 1);  // PCM
    appendLe16(out, quint16(channels));
    appendLe32(out, quint32(rate));
    appendLe32(out, quint32(rate * channels * 2));
    appendLe16(out, quint16(channels * 2));
    appendLe16(out, 16);
    out.append("data");
    appendLe32(out, dataBytes);
    return out;
}

struct Tone
{
    int rate = 44100;
    int channels = 2;
    double frequency = 440.0;
    double seconds = 1.0;
    double amplitude = 12000.0;
};

// Writes `tone` as a WAV file at `path`; false if it could not be written.
inline bool writeTone(const QString &path, const Tone &tone)
{
    const int frames = int(tone.seconds * tone.rate);
    QByteArray data;
    data.reserve(qsizetype(frames) * tone.channels * 2);
    for (int f = 0; f < frames; ++f) {
        const double value = tone.amplitude * std::sin(2.0 * std::numbers::pi * tone.frequency * f / tone.rate);
        for (int c = 0; c < tone.channels; ++c)
            appendLe16(data, quint16(qint16(std::lround(value))));
    }
    const QByteArray wav = pcm16Header(quint32(data.size()), tone.rate, tone.channels) + data;
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(wav) == wav.size();
}

} // namespace ToneWav
