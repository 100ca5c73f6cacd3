#pragma once

#include "media/sound/SoundFile.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <atomic>
#include <optional>

// Decoded audio ready for an audio device: interleaved signed 16-bit samples
// in host byte order, always whole frames. On failure `error` says why, in
// Czech for the user's message (plain text; any detail from libsndfile or the
// system in parentheses), and the other fields are empty.
struct DecodedWav
{
    int sampleRate = 0;
    int channelCount = 0; // 1 or 2; files with more channels are mixed down to stereo
    QByteArray samples;
    QString error;

    bool ok() const { return error.isEmpty(); }
    qint64 frameCount() const;
};

// Limits that keep a hostile or broken file from exhausting memory.
inline constexpr qint64 kMaxWavFileBytes = qint64(64) * 1024 * 1024;
inline constexpr int kMaxDecodedSeconds = 10 * 60;    // longer audio is cut off
inline constexpr qint64 kMaxDecodedBytes = qint64(128) * 1024 * 1024;
inline constexpr int kMinWavSampleRate = 1000;
inline constexpr int kMaxWavSampleRate = 384000;

// Decodes a WAV file held in memory (RIFF, RIFX or RF64, with any coding
// libsndfile reads: 8/16/24/32-bit integers, floats, A-law, ADPCM, ...).
// Audio past the limits above is dropped; a file with no audio is an error.
// Another thread may set `cancelled` to stop the decode within a few
// milliseconds; it then fails.
DecodedWav decodeWav(const QByteArray &data, const std::atomic<bool> *cancelled = nullptr);

// Reads the file at `path` and decodes it. Only a regular file is read, and
// through the descriptor that was checked (see RegularFile), so a FIFO or a
// device put there never blocks the reader. Files over kMaxWavFileBytes are
// refused unread. `stamp`, when given, receives the version that was read
// (also when its content is not a usable WAV), or nothing when there was no
// regular file to open.
DecodedWav decodeWavFile(const QString &path, std::optional<FileStamp> *stamp = nullptr,
                         const std::atomic<bool> *cancelled = nullptr);

// The same audio at another rate and channel count (1 or 2), resampled by
// linear interpolation, for devices that do not take the file's own format.
DecodedWav convertPcm(const DecodedWav &sound, int sampleRate, int channelCount);
