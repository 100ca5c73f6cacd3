#pragma once

#include "media/sound/SoundFile.h"
#include "media/sound/SoundOutput.h"
#include "media/sound/WavDecoder.h"

#include <QAudio>
#include <QBuffer>
#include <QObject>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <memory>
#include <optional>
#include <utility>

class QAudioSink;

// Plays the alarm on the default audio device through a QAudioSink. The
// device is looked up at the first play, not at start-up. Without a device
// (no sound server) every call returns at once and nothing is heard.
//
// The user's file is decoded on a worker thread (prepareFile), never on the
// caller's. One file's sound is kept at a time, with the version of the file
// it came from. A play call finding the file not decoded yet (the first ring
// after a start, a file changed on disk) waits for the decode without
// blocking: the sound starts when the worker is back, the file's if it could
// be decoded, the built-in alarm if not.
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
    Q_DISABLE_COPY_MOVE(AudioPlayer)

    void playBuiltIn() override;
    void playFile(const QString &path) override;
    void prepareFiles(const QStringList &paths) override;
    // Keeps only `path` ready; an empty path forgets the kept file.
    void prepareFile(const QString &path);
    // Decodes the built-in alarm now, so the first ring only plays.
    void warmUp() override;
    void setProblemReport(const ProblemReport &report) override { m_problemReport = report; }

    // The decode of `path` has finished (whether or not it gave a usable
    // sound) and nothing newer is pending: playFile(path) decides without
    // waiting, unless the file changes on disk.
    bool isFileReady(const QString &path) const;
    // A decode is running or queued.
    bool isDecoding() const { return m_decode != nullptr; }
    // A play call waits for the decode of its file.
    bool isWaitingForFile() const { return m_waitingFor.has_value(); }

    // What the last play call chose: the user's file, or the built-in alarm
    // (asked for, or in place of a file that could not be used). A call
    // waiting for its file chooses when the decode is back.
    Source lastSource() const { return m_lastSource; }
    bool isPlaying() const { return m_sink != nullptr; }

Q_SIGNALS:
    // Emitted for every play call once it has chosen, also when there is no
    // device to play on.
    void soundChosen(AudioPlayer::Source source);
    // A decode of `path` has finished; `playable`: it gave a sound.
    void fileReady(const QString &path, bool playable);
    // The started sound has ended: played out, tail included, or cut short
    // by a device error. Not emitted for a sound replaced by a new one.
    void finished();


private Q_SLOTS:
    void onSinkStateChanged(QAudio::State state);
    void onTailElapsed();

private:
    enum class StartResult { Started, NoDevice, Failed };

    // One decode on the worker thread. The worker fills `sound` and `stamp`,
    // then hands the job back through a queued call.
    struct Decode
    {
        QString path;
        std::atomic<bool> cancelled = false;
        DecodedWav sound;
        std::optional<FileStamp> stamp;
    };
    // The result of the last finished decode, and the version of the file it
    // came from (nothing: there was no regular file).
    struct Prepared
    {
        QString path;
        std::optional<FileStamp> stamp;
        DecodedWav sound;
    };

    const DecodedWav &builtIn();
    // Drops the kept sound, cancels a running decode, and decodes `path`.
    void startDecode(const QString &path);
    void cancelDecode();
    void onDecodeDone(const std::shared_ptr<Decode> &decode);
    // Plays the kept sound of the file, or the built-in alarm if it has none.
    void playPrepared();
    // Replaces the current sound. NoDevice: there is nothing to play on.
    StartResult start(const DecodedWav &sound);
    void stopCurrent();
    void choose(Source source);
    // Reports the problem of `path` in version `stamp`, unless that version
    // was reported already.
    void report(const QString &path, const std::optional<FileStamp> &stamp, SoundFileState state,
                const QString &reason);

    std::optional<DecodedWav> m_builtIn;

    std::optional<Prepared> m_prepared;
    std::shared_ptr<Decode> m_decode; // the running one; cancelled ones finish unheeded
    std::optional<QString> m_waitingFor; // the file a play call waits for
    // One worker: decodes run one after another, so a superseded one never
    // holds memory beside the next for longer than it takes to notice.
    QThreadPool m_decoder;

    Source m_lastSource = Source::None;
    ProblemReport m_problemReport;
    // The version of the file whose problem was reported last.
    std::optional<std::pair<QString, std::optional<FileStamp>>> m_reported;
    QBuffer m_buffer;
    QTimer m_tailTimer;
    std::unique_ptr<QAudioSink> m_sink; // declared last: stopped before the buffer goes
};
