#include "media/sound/AudioPlayer.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QFile>
#include <QLoggingCategory>
#include <QMediaDevices>

#include <algorithm>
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

// More problem reports remembered than this: the oldest are forgotten (a file
// then may be reported once more).
constexpr qsizetype kMaxReported = 64;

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
    m_queue.clear();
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
    if (const Prepared *prepared = findPrepared(path); prepared && prepared->kept && prepared->stamp == stamp) {
        m_waitingFor.reset();
        playPrepared(*prepared);
        return;
    }
    if (!m_decode || m_decode->path != path) {
        qCDebug(lcSound) << path << "is not decoded in this version, decoding it";
        decodeFirst(path);
    }
    // The new sound replaces the old one at once; it starts when its decode
    // is back (onDecodeDone).
    stopCurrent();
    m_waitingFor = path;
}

void AudioPlayer::playPrepared(const Prepared &prepared)
{
    const DecodedWav &sound = prepared.sound;
    if (sound.ok() && start(sound) != StartResult::Failed) {
        choose(Source::File);
        return;
    }
    qCDebug(lcSound) << "playing the built-in alarm instead of" << prepared.path << sound.error;
    const QString reason = sound.ok() ? QStringLiteral("zvukové zařízení jeho formát nepřijalo") : sound.error;
    // No stamp: there was no regular file to read when it was decoded.
    const SoundFileState state = prepared.stamp ? SoundFileState::Readable : soundFileState(prepared.path);
    // Copied first: the report must not depend on what playBuiltIn() keeps.
    const QString path = prepared.path;
    const std::optional<FileStamp> stamp = prepared.stamp;
    playBuiltIn();
    report(path, stamp, state, state == SoundFileState::Readable ? reason : QString());
}

void AudioPlayer::report(const QString &path, const std::optional<FileStamp> &stamp, SoundFileState state,
                         const QString &reason)
{
    if (const auto it = m_reported.constFind(path); it != m_reported.cend() && *it == stamp)
        return;
    if (m_reported.size() >= kMaxReported && !m_reported.contains(path))
        m_reported.clear();
    m_reported.insert(path, stamp);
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
    QStringList files;
    for (const QString &path : paths) {
        if (!path.isEmpty() && !files.contains(path))
            files.append(path);
    }
    m_files = files;

    std::erase_if(m_prepared, [&](const Prepared &p) { return !m_files.contains(p.path); });
    m_reported.removeIf([&](const auto &entry) { return !m_files.contains(entry.key()); });
    if (m_waitingFor && !m_files.contains(*m_waitingFor) && !(m_decode && m_decode->path == *m_waitingFor))
        m_waitingFor.reset();
    // A decode of a file left out goes on only when a play call waits for it.
    if (m_decode && !m_files.contains(m_decode->path) && m_waitingFor != m_decode->path)
        cancelDecode();

    QStringList queue;
    for (const QString &path : std::as_const(m_files)) {
        if (m_decode && m_decode->path == path)
            continue;
        // A stat per file: cheap, and it tells a file changed on disk.
        if (const Prepared *prepared = findPrepared(path); prepared && regularFileStamp(path) == prepared->stamp)
            continue;
        if (!queue.contains(path))
            queue.append(path);
    }
    m_queue = queue;
    startNextDecode();
}

bool AudioPlayer::isFileReady(const QString &path) const
{
    return findPrepared(path) && !(m_decode && m_decode->path == path) && !m_queue.contains(path);
}

qint64 AudioPlayer::preparedBytes() const
{
    qint64 bytes = 0;
    for (const Prepared &prepared : m_prepared)
        bytes += prepared.sound.samples.size();
    return bytes;
}

AudioPlayer::Prepared *AudioPlayer::findPrepared(const QString &path)
{
    const auto it = std::find_if(m_prepared.begin(), m_prepared.end(), [&](const Prepared &p) { return p.path == path; });
    return it == m_prepared.end() ? nullptr : &*it;
}

const AudioPlayer::Prepared *AudioPlayer::findPrepared(const QString &path) const
{
    return const_cast<AudioPlayer *>(this)->findPrepared(path);
}

void AudioPlayer::forget(const QString &path)
{
    std::erase_if(m_prepared, [&](const Prepared &p) { return p.path == path; });
}

void AudioPlayer::decodeFirst(const QString &path)
{
    if (m_waitingFor != path)
        m_waitingFor.reset();
    forget(path);
    m_queue.removeAll(path);
    // The running decode of another file is put back behind this one.
    if (m_decode) {
        if (m_files.contains(m_decode->path))
            m_queue.prepend(m_decode->path);
        cancelDecode();
    }
    m_queue.prepend(path);
    startNextDecode();
}

void AudioPlayer::startNextDecode()
{
    if (m_decode || m_queue.isEmpty())
        return;
    auto decode = std::make_shared<Decode>();
    decode->path = m_queue.takeFirst();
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
    Prepared result{decode->path, decode->stamp, std::move(decode->sound)};
    forget(result.path);
    const bool playable = result.sound.ok();
    if (m_waitingFor == result.path) {
        m_waitingFor.reset();
        playPrepared(result);
    }
    if (m_files.contains(result.path)) {
        if (preparedBytes() + result.sound.samples.size() > kMaxPreparedBytes) {
            qCDebug(lcSound) << result.path << "does not fit beside the other sounds: decoded when played";
            result.sound.samples = QByteArray();
            result.kept = false;
        }
        m_prepared.push_back(std::move(result));
    }
    Q_EMIT fileReady(decode->path, playable);
    startNextDecode();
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
    // A sound decoded past the memory bound is held by nothing else.
    m_buffer.setData(QByteArray());
}

void AudioPlayer::choose(Source source)
{
    m_lastSource = source;
    Q_EMIT soundChosen(source);
}
