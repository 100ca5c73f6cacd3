#include "media/sound/AudioPlayer.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QFile>
#include <QLoggingCategory>
#include <QMediaDevices>

#include <utility>

// Debug messages (why a file was not played) are off unless enabled by QT_LOGGING_RULES.
Q_LOGGING_CATEGORY(lcSound, "quorvantel.sound", QtInfoMsg)

namespace {

QAudioFormat int16Format(int sampleRate, int channelCount)
{
    QAudioFormat format;
    format.setSampleRate(sampleRate);
    format.setChannelCount(channelCount);
    format.setSampleFormat(QAudioFormat::Int16);
    return format;
}

// The sound's own format when the device takes it (PulseAudio takes any rate
// and channel count and converts by itself); otherwise the first one it takes
// of: the other channel count, then the device's preferred rate.
QAudioFormat chooseFormat(const QAudioDevice &device, const DecodedWav &sound)
{
    const int ownRate = sound.sampleRate;
    const int deviceRate = device.preferredFormat().sampleRate();
    const int ownChannels = sound.channelCount;
    const int otherChannels = ownChannels == 1 ? 2 : 1;
    const std::pair<int, int> candidates[] = {
        {ownRate, ownChannels}, {ownRate, otherChannels},
        {deviceRate, ownChannels}, {deviceRate, otherChannels}};
    for (const auto &[rate, channels] : candidates) {
        const QAudioFormat format = int16Format(rate, channels);
        if (format.isValid() && device.isFormatSupported(format))
            return format;
    }
    return {};
}

} // namespace

AudioPlayer::AudioPlayer(QObject *parent) : QObject(parent)
{
    m_tailTimer.setSingleShot(true);
    m_tailTimer.setInterval(kTailMs);
    connect(&m_tailTimer, &QTimer::timeout, this, &AudioPlayer::onTailElapsed);
    m_decoder.setMaxThreadCount(1);
}

AudioPlayer::~AudioPlayer()
{
    // A cancelled decode stops at its next chunk (about a megabyte read or a
    // few milliseconds of decoding): the wait is short, and afterwards no
    // worker can reach this object. Its queued result dies with the object.
    cancelDecode();
    m_decoder.clear();
    m_decoder.waitForDone();
    stopCurrent();
}

void AudioPlayer::playBuiltIn()
{
    m_waitingFor.reset();
    start(builtIn());
    choose(Source::BuiltIn);
}

void AudioPlayer::warmUp()
{
    builtIn();
}

void AudioPlayer::playFile(const QString &path)
{
    // Only a stat here; the decode, if one is needed, goes to the worker.
    const std::optional<FileStamp> stamp = regularFileStamp(path);
    if (!stamp) {
        qCDebug(lcSound) << "playing the built-in alarm:" << path << "is not a regular file";
        playBuiltIn();
        // Readable by now: it became a file after the look above; the next
        // ring plays it.
        if (const SoundFileState state = soundFileState(path); state != SoundFileState::Readable)
            report(path, std::nullopt, state, {});
        return;
    }
    if (m_prepared && m_prepared->path == path && m_prepared->stamp == stamp) {
        m_waitingFor.reset();
        playPrepared();
        return;
    }
    if (!m_decode || m_decode->path != path) {
        qCDebug(lcSound) << path << "is new or changed, decoding it";
        startDecode(path);
    }
    // The new sound replaces the old one at once; it starts when its decode
    // is back (onDecodeDone).
    stopCurrent();
    m_waitingFor = path;
}

void AudioPlayer::playPrepared()
{
    const DecodedWav &sound = m_prepared->sound;
    if (sound.ok() && start(sound) != StartResult::Failed) {
        choose(Source::File);
        return;
    }
    qCDebug(lcSound) << "playing the built-in alarm instead of" << m_prepared->path << sound.error;
    const QString reason = sound.ok() ? QStringLiteral("zvukové zařízení jeho formát nepřijalo") : sound.error;
    // No stamp: there was no regular file to read when it was decoded.
    const SoundFileState state = m_prepared->stamp ? SoundFileState::Readable : soundFileState(m_prepared->path);
    // Copied first: the report must not depend on what playBuiltIn() keeps.
    const QString path = m_prepared->path;
    const std::optional<FileStamp> stamp = m_prepared->stamp;
    playBuiltIn();
    report(path, stamp, state, state == SoundFileState::Readable ? reason : QString());
}

void AudioPlayer::report(const QString &path, const std::optional<FileStamp> &stamp, SoundFileState state,
                         const QString &reason)
{
    auto version = std::make_pair(path, stamp);
    if (m_reported == version)
        return;
    m_reported = std::move(version);
    // Later, from the event loop: the caller may be inside a ring and the
    // receiver may open a modal box.
    QMetaObject::invokeMethod(
        this,
        [this, path, state, reason] {
            if (m_problemReport)
                m_problemReport(path, state, reason);
        },
        Qt::QueuedConnection);
}

void AudioPlayer::prepareFiles(const QStringList &paths)
{
    // One file's sound is kept at a time: the first one.
    prepareFile(paths.value(0));
}

void AudioPlayer::prepareFile(const QString &path)
{
    if (path.isEmpty()) {
        cancelDecode();
        m_prepared.reset();
        m_waitingFor.reset();
        return;
    }
    if (m_decode && m_decode->path == path)
        return;
    if (m_prepared && m_prepared->path == path && regularFileStamp(path) == m_prepared->stamp)
        return;
    startDecode(path);
}

bool AudioPlayer::isFileReady(const QString &path) const
{
    return !m_decode && m_prepared && m_prepared->path == path;
}

void AudioPlayer::startDecode(const QString &path)
{
    if (m_waitingFor != path)
        m_waitingFor.reset();
    cancelDecode();
    m_prepared.reset();
    auto decode = std::make_shared<Decode>();
    decode->path = path;
    m_decode = decode;
    // `this` outlives every task: the destructor waits for the worker.
    m_decoder.start([this, decode] {
        if (decode->cancelled.load(std::memory_order_relaxed))
            return;
        decode->sound = decodeWavFile(decode->path, &decode->stamp, &decode->cancelled);
        if (!decode->cancelled.load(std::memory_order_relaxed))
            QMetaObject::invokeMethod(this, [this, decode] { onDecodeDone(decode); }, Qt::QueuedConnection);
    });
}

void AudioPlayer::cancelDecode()
{
    if (m_decode) {
        m_decode->cancelled.store(true, std::memory_order_relaxed);
        m_decode.reset();
    }
}

void AudioPlayer::onDecodeDone(const std::shared_ptr<Decode> &decode)
{
    if (decode != m_decode)
        return; // superseded or cancelled
    m_decode.reset();
    if (!decode->sound.ok())
        qCDebug(lcSound) << "cannot decode" << decode->path << decode->sound.error;
    m_prepared = Prepared{decode->path, decode->stamp, std::move(decode->sound)};
    if (m_waitingFor == decode->path) {
        m_waitingFor.reset();
        playPrepared();
    }
    Q_EMIT fileReady(m_prepared->path, m_prepared->sound.ok());
}

const DecodedWav &AudioPlayer::builtIn()
{
    if (!m_builtIn) {
        QFile resource(QStringLiteral(":/zvuk"));
        if (resource.open(QIODevice::ReadOnly)) {
            m_builtIn = decodeWav(resource.readAll());
        } else {
            m_builtIn.emplace();
            m_builtIn->error = resource.errorString();
        }
        if (!m_builtIn->ok())
            qCWarning(lcSound) << "the built-in alarm cannot be decoded:" << m_builtIn->error;
    }
    return *m_builtIn;
}

AudioPlayer::StartResult AudioPlayer::start(const DecodedWav &sound)
{
    stopCurrent();
    if (!sound.ok())
        return StartResult::Failed;
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull())
        return StartResult::NoDevice;
    const QAudioFormat format = chooseFormat(device, sound);
    if (!format.isValid())
        return StartResult::Failed;

    const bool asIs = format.sampleRate() == sound.sampleRate && format.channelCount() == sound.channelCount;
    m_buffer.setData(asIs ? sound.samples
                          : convertPcm(sound, format.sampleRate(), format.channelCount()).samples);
    m_buffer.open(QIODevice::ReadOnly);
    m_sink = std::make_unique<QAudioSink>(device, format);
    connect(m_sink.get(), &QAudioSink::stateChanged, this, &AudioPlayer::onSinkStateChanged);
    m_sink->start(&m_buffer);
    if (m_sink->error() != QAudio::NoError) {
        qCDebug(lcSound) << "the audio device refused the sound:" << m_sink->error();
        stopCurrent();
        return StartResult::Failed;
    }
    return StartResult::Started;
}

void AudioPlayer::onSinkStateChanged(QAudio::State state)
{
    // The sink is never deleted from inside its own signal: the timer does it.
    if (state == QAudio::IdleState)
        m_tailTimer.start(kTailMs);
    else if (state == QAudio::ActiveState)
        m_tailTimer.stop();
    else if (state == QAudio::StoppedState && m_sink && m_sink->error() != QAudio::NoError)
        m_tailTimer.start(0);
}

void AudioPlayer::onTailElapsed()
{
    if (!m_sink)
        return;
    stopCurrent();
    Q_EMIT finished();
}

void AudioPlayer::stopCurrent()
{
    m_tailTimer.stop();
    if (m_sink) {
        m_sink->disconnect(this);
        m_sink->stop();
        m_sink.reset();
    }
    m_buffer.close();
}

void AudioPlayer::choose(Source source)
{
    m_lastSource = source;
    Q_EMIT soundChosen(source);
}
