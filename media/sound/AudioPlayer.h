#pragma once

#include "media/sound/SoundOutput.h"
#include "media/sound/WavDecoder.h"

#include <QAudio>
#include <QBuffer>
#include <QDateTime>
#include <QObject>
#include <QTimer>

#include <memory>
#include <optional>

class QAudioSink;

// Plays the alarm on the default audio device through a QAudioSink. The
// device is looked up at the first play, not at start-up. Without a device
// (no sound server) every call returns at once and nothing is heard.
class AudioPlayer : public QObject, public SoundOutput
{
    Q_OBJECT

public:
    enum class Source { None, BuiltIn, File };
    Q_ENUM(Source)

    // How long the sink keeps running after it has handed over the last
    // data: the device still has that much queued, and stopping at once
    // would cut the end of the sound off.
    static constexpr int kTailMs = 400;

    explicit AudioPlayer(QObject *parent = nullptr);
    ~AudioPlayer() override;

    void playBuiltIn() override;
    void playFile(const QString &path) override;

    // What the last play call chose: the user's file, or the built-in alarm
    // (asked for, or in place of a file that could not be used).
    Source lastSource() const { return m_lastSource; }
    bool isPlaying() const { return m_sink != nullptr; }

Q_SIGNALS:
    // Emitted by every play call, also when there is no device to play on.
    void soundChosen(AudioPlayer::Source source);
    // The started sound has ended: played out, tail included, or cut short
    // by a device error. Not emitted for a sound replaced by a new one.
    void finished();

private Q_SLOTS:
    void onSinkStateChanged(QAudio::State state);
    void onTailElapsed();

private:
    enum class StartResult { Started, NoDevice, Failed };

    const DecodedWav &builtIn();
    const DecodedWav &decodedFile(const QString &path);
    // Replaces the current sound. NoDevice: there is nothing to play on.
    StartResult start(const DecodedWav &sound);
    void stopCurrent();
    void choose(Source source);

    std::optional<DecodedWav> m_builtIn;

    // The last user file, so an alarm ringing again does not decode it again.
    QString m_filePath;
    qint64 m_fileSize = -1;
    QDateTime m_fileModified;
    DecodedWav m_file;

    Source m_lastSource = Source::None;
    QBuffer m_buffer;
    QTimer m_tailTimer;
    std::unique_ptr<QAudioSink> m_sink; // declared last: stopped before the buffer goes
};
