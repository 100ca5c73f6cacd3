#pragma once

#include "media/sound/SoundFile.h"
#include "media/sound/SoundOutput.h"
#include "media/sound/WavDecoder.h"

#include <QAudio>
#include <QBuffer>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

class QAudioSink;

// Plays the alarm on the default audio device through a QAudioSink, a new
// one for each sound, closed after the sound's tail. The device is looked up
// at the first play, not at start-up. Without a device (no sound server)
// every call returns at once and nothing is heard.
//
// (Keeping one sink open and suspended between sounds was measured with
// bench/sound_output_bench: a press cost the same either way, about 1 ms in
// the call and 21 ms to the first read, Qt's feed period, while a suspended
// stream woke the process about once a second whenever the server kept its
// sink running, e.g. beside other audio. See bench/RESULTS.md.)
//
// The user's files are decoded on a worker thread, one after another, never
// on the caller's. Each decoded sound is kept with the version of the file it
// came from, up to kMaxPreparedBytes in all. A play call finding its file not
// decoded yet (the first ring after a start, a file changed on disk, a file
// past the memory bound) waits for the decode without blocking: the sound
// starts when the worker is back, the file's if it could be decoded, the
// built-in alarm if not.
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
    // The decoded files kept ready, together (one file alone is bounded by
    // kMaxDecodedBytes). A file that does not fit is decoded when played.
    static constexpr qint64 kMaxPreparedBytes = kMaxDecodedBytes;

    explicit AudioPlayer(QObject *parent = nullptr);
    ~AudioPlayer() override;
    Q_DISABLE_COPY_MOVE(AudioPlayer)

    void playBuiltIn() override;
    void playFile(const QString &path) override;
    void prepareFiles(const QStringList &paths) override;
    // Decodes the built-in alarm now, so the first ring only plays.
    void warmUp() override;
    void setProblemReport(const ProblemReport &report) override { m_problemReport = report; }

    // `path` is in the prepared list, its decode has finished (whether or
    // not it gave a usable sound) and nothing newer is pending for it:
    // playFile(path) decides without waiting, unless the file changes on
    // disk or its sound did not fit under kMaxPreparedBytes.
    bool isFileReady(const QString &path) const;
    // A decode is running or queued.
    bool isDecoding() const { return m_decode != nullptr || !m_queue.isEmpty(); }
    // A play call waits for the decode of its file.
    bool isWaitingForFile() const { return m_waitingFor.has_value(); }
    // Bytes of decoded sound kept ready.
    qint64 preparedBytes() const;

    // What the last play call chose: the user's file, or the built-in alarm
    // (asked for, or in place of a file that could not be used). A call
    // waiting for its file chooses when the decode is back.
    Source lastSource() const { return m_lastSource; }
    // A sound is playing (its tail included).
    bool isPlaying() const { return m_sink != nullptr; }
    // Bytes of the current sound handed to the device so far.
    qint64 bytesHandedOver() const { return m_buffer.isOpen() ? m_buffer.pos() : 0; }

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
    // The result of a finished decode, and the version of the file it came
    // from (nothing: there was no regular file). `kept` is false when the
    // sound did not fit under kMaxPreparedBytes and was dropped.
    struct Prepared
    {
        QString path;
        std::optional<FileStamp> stamp;
        DecodedWav sound;
        bool kept = true;
    };

    const DecodedWav &builtIn();
    Prepared *findPrepared(const QString &path);
    const Prepared *findPrepared(const QString &path) const;
    void forget(const QString &path);
    // Decodes `path` next, before the queued files.
    void decodeFirst(const QString &path);
    void startNextDecode();
    void cancelDecode();
    void onDecodeDone(const std::shared_ptr<Decode> &decode);
    // Plays `prepared`, or the built-in alarm if it has no usable sound.
    void playPrepared(const Prepared &prepared);
    // Replaces the current sound. NoDevice: there is nothing to play on.
    StartResult start(const DecodedWav &sound);
    void stopCurrent();
    void choose(Source source);
    // Reports the problem of `path` in version `stamp`, unless that version
    // was reported already.
    void report(const QString &path, const std::optional<FileStamp> &stamp, SoundFileState state,
                const QString &reason);

    std::optional<DecodedWav> m_builtIn;

    QStringList m_files; // the files to keep ready, in the caller's order
    std::vector<Prepared> m_prepared;
    QStringList m_queue; // waiting for the worker, next first
    std::shared_ptr<Decode> m_decode; // the running one; cancelled ones finish unheeded
    std::optional<QString> m_waitingFor; // the file a play call waits for
    // One worker: decodes run one after another, so a superseded one never
    // holds memory beside the next for longer than it takes to notice.
    QThreadPool m_decoder;

    Source m_lastSource = Source::None;
    ProblemReport m_problemReport;
    // The version of each file whose problem was reported last.
    QHash<QString, std::optional<FileStamp>> m_reported;
    QBuffer m_buffer;
    QTimer m_tailTimer;
    std::unique_ptr<QAudioSink> m_sink; // declared last: stopped before the buffer goes
};
