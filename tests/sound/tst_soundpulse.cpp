// The player on a real sound server: a private PulseAudio with a null sink
// whose monitor is recorded. Every sound, the built-in alarm and files of
// other rates and channel counts, one right after another or after a pause,
// is heard whole, at its own pitch and length, through one playback stream
// that is closed after its tail; a sound replacing one still playing cuts it
// at once; a server that goes away costs the next sound nothing but silence.

#include "PulseServer.h"
#include "ToneWav.h"

#include "media/sound/AudioPlayer.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <cmath>
#include <numbers>

namespace {

constexpr int kRate = PulseServer::kRate;

using ToneWav::Tone;
using ToneWav::writeTone;

// One stretch of sound in the recording: where it starts and ends (frames),
// and its pitch by zero crossings.
struct Span
{
    qint64 start;
    qint64 end;
    double frequency;

    double seconds() const { return double(end - start) / kRate; }
};

// Stretches of sound; silence shorter than 150 ms inside one does not split
// it (the built-in alarm has short pauses of its own).
QList<Span> spansOf(const std::vector<qint16> &samples)
{
    constexpr qint64 block = kRate / 100;
    constexpr int maxQuietBlocks = 15;
    QList<Span> spans;
    qint64 start = -1; // the first loud block of the stretch, or -1
    int quiet = 0;
    const auto close = [&](qint64 endBlock) {
        const qint64 first = start * block;
        const qint64 last = endBlock * block;
        qint64 crossings = 0;
        for (qint64 i = first + 1; i < last; ++i)
            crossings += (samples[size_t(i - 1)] < 0) != (samples[size_t(i)] < 0);
        spans.append({first, last, double(crossings) * kRate / double(std::max<qint64>(1, last - first)) / 2.0});
        start = -1;
        quiet = 0;
    };
    const qint64 blocks = qint64(samples.size()) / block;
    for (qint64 b = 0; b < blocks; ++b) {
        bool loud = false;
        for (qint64 i = b * block; i < (b + 1) * block && !loud; ++i)
            loud = std::abs(int(samples[size_t(i)])) > 200;
        if (loud) {
            if (start < 0)
                start = b;
            quiet = 0;
        } else if (start >= 0 && ++quiet > maxQuietBlocks) {
            close(b - quiet + 1);
        }
    }
    if (start >= 0)
        close(blocks - quiet);
    return spans;
}

QString describe(const QList<Span> &spans)
{
    QStringList parts;
    for (const Span &span : spans)
        parts.append(QStringLiteral("%1 s at %2 Hz").arg(span.seconds(), 0, 'f', 2).arg(span.frequency, 0, 'f', 0));
    return parts.join(QLatin1String(", "));
}

} // namespace

class TestSoundPulse : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void everySoundIsHeardWhole();
    void aNewSoundCutsThePlayingOne();
    void serverGone();

private:
    // Waits until `count` sounds are in the recording from `from` on, the
    // last followed by half a second of silence.
    QList<Span> recorded(qint64 from, int count);
    // Plays through `play` and waits for the sound to end.
    void playAndWait(AudioPlayer &player, const std::function<void()> &play);

    PulseServer m_server;
    QTemporaryDir m_dir;
    QString m_files[3];
};

void TestSoundPulse::initTestCase()
{
    if (const QString problem = m_server.start(); !problem.isEmpty()) {
        if (qgetenv("QUORVANTEL_ALLOW_SKIP") == "1")
            QSKIP(qPrintable(problem));
        QFAIL(qPrintable(problem));
    }
    const QString recorder = m_server.startRecorder();
    QVERIFY2(recorder.isEmpty(), qPrintable(recorder));
    QVERIFY(m_dir.isValid());
    // Each of another rate and channel count than the output's.
    const Tone tones[] = {{44100, 2, 440.0, 0.6}, {22050, 1, 880.0, 0.5}, {48000, 2, 660.0, 0.4}};
    for (int i = 0; i < 3; ++i) {
        m_files[i] = m_dir.filePath(QStringLiteral("ton%1.wav").arg(i));
        QVERIFY(writeTone(m_files[i], tones[i]));
    }
}

QList<Span> TestSoundPulse::recorded(qint64 from, int count)
{
    QList<Span> spans;
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 30000) {
        const std::vector<qint16> samples = m_server.leftChannel(from);
        spans = spansOf(samples);
        if (spans.size() >= count && qint64(samples.size()) - spans.last().end > kRate / 2)
            break;
        QTest::qWait(100);
    }
    return spans;
}

void TestSoundPulse::playAndWait(AudioPlayer &player, const std::function<void()> &play)
{
    QSignalSpy finished(&player, &AudioPlayer::finished);
    play();
    QVERIFY(player.isPlaying());
    QVERIFY(finished.wait(20000));
    QVERIFY(!player.isPlaying());
}

void TestSoundPulse::everySoundIsHeardWhole()
{
    AudioPlayer player;
    player.prepareFiles({m_files[0], m_files[1], m_files[2]});
    QTRY_VERIFY_WITH_TIMEOUT(!player.isDecoding(), 30000);
    for (const QString &file : m_files)
        QVERIFY(player.isFileReady(file));
    QCOMPARE(m_server.sinkInputs(), QStringList());

    // Right after each other, after a pause, and the built-in alarm; one
    // stream at a time, none left between sounds.
    const qint64 from = m_server.recordedFrames();
    const std::function<void()> plays[] = {
        [&] { player.playFile(m_files[0]); }, [&] { player.playFile(m_files[1]); },
        [&] { QTest::qWait(1500); player.playFile(m_files[2]); }, [&] { player.playBuiltIn(); }};
    for (const auto &play : plays) {
        playAndWait(player, [&] {
            play();
            const std::optional<QStringList> inputs = m_server.sinkInputs();
            QVERIFY(inputs);
            QCOMPARE(inputs->size(), 1);
        });
        QTRY_COMPARE_WITH_TIMEOUT(m_server.sinkInputs(), QStringList(), 5000);
    }
    QCOMPARE(player.lastSource(), AudioPlayer::Source::BuiltIn);

    const QList<Span> spans = recorded(from, 4);
    QVERIFY2(spans.size() == 4, qPrintable(describe(spans)));
    const struct { double seconds; double frequency; } expected[] = {{0.6, 440}, {0.5, 880}, {0.4, 660}};
    for (int i = 0; i < 3; ++i) {
        QVERIFY2(std::abs(spans[i].seconds() - expected[i].seconds) < 0.03, qPrintable(describe(spans)));
        QVERIFY2(std::abs(spans[i].frequency - expected[i].frequency) < expected[i].frequency * 0.04,
                 qPrintable(describe(spans)));
    }
    // The built-in alarm lasts 2.2 s, its quiet ends included.
    QVERIFY2(spans[3].seconds() > 2.05 && spans[3].seconds() < 2.25, qPrintable(describe(spans)));
}

void TestSoundPulse::aNewSoundCutsThePlayingOne()
{
    AudioPlayer player;
    player.prepareFiles({m_files[0]});
    QTRY_VERIFY_WITH_TIMEOUT(player.isFileReady(m_files[0]), 30000);
    const qint64 from = m_server.recordedFrames();
    QSignalSpy finished(&player, &AudioPlayer::finished);
    player.playBuiltIn();
    QTest::qWait(500);
    player.playFile(m_files[0]);
    // The alarm's stream is gone, the file's is there.
    const std::optional<QStringList> inputs = m_server.sinkInputs();
    QVERIFY(inputs);
    QCOMPARE(inputs->size(), 1);
    QVERIFY(finished.wait(20000));
    QCOMPARE(finished.size(), 1);

    // One stretch: the alarm cut short where the file began (half a second
    // in), then the whole file at its own pitch.
    const QList<Span> spans = recorded(from, 1);
    QVERIFY2(spans.size() == 1, qPrintable(describe(spans)));
    QVERIFY2(std::abs(spans[0].seconds() - 1.1) < 0.2, qPrintable(describe(spans)));
    const std::vector<qint16> samples = m_server.leftChannel(from);
    const std::vector<qint16> end(samples.begin() + spans[0].end - kRate / 2, samples.begin() + spans[0].end);
    const QList<Span> file = spansOf(end);
    QVERIFY2(file.size() == 1 && std::abs(file[0].frequency - 440) < 440 * 0.04, qPrintable(describe(file)));
}

void TestSoundPulse::serverGone()
{
    AudioPlayer player;
    playAndWait(player, [&] { player.playBuiltIn(); });
    QSignalSpy finished(&player, &AudioPlayer::finished);
    // Gone while a sound plays: the sound ends there.
    player.playBuiltIn();
    QVERIFY(player.isPlaying());
    m_server.stop();
    QTRY_VERIFY_WITH_TIMEOUT(!player.isPlaying(), 20000);
    QCOMPARE(finished.size(), 1);
    // Afterwards every sound is silence, at once.
    QSignalSpy chosen(&player, &AudioPlayer::soundChosen);
    for (int i = 0; i < 2; ++i) {
        player.playBuiltIn();
        QCOMPARE(chosen.size(), i + 1);
        QTRY_VERIFY_WITH_TIMEOUT(!player.isPlaying(), 20000);
    }
}

QTEST_GUILESS_MAIN(TestSoundPulse)
#include "tst_soundpulse.moc"
