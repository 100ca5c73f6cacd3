// The alarm sound never makes the event loop wait: FIFOs, devices and
// directories are refused without being read, a large WAV is decoded on a
// worker while the loop goes on, a ring during that decode plays the
// built-in alarm, and the player can be destroyed while a decode runs.
//
// The one timing bound: a 10 ms timer on the event loop never waits more
// than kMaxGapMs for its next tick. TickMeter and Attempts say what is left
// out of that on a busy machine.

#include "ToneWav.h"

#include "media/sound/AudioPlayer.h"
#include "media/sound/SoundFile.h"
#include "media/sound/WavDecoder.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QtEndian>

#include <algorithm>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qint64 kMaxGapMs = 100;
constexpr int kAttempts = 3;
constexpr qint64 kMiB = qint64(1024) * 1024;

// Nanoseconds this thread has spent runnable but waiting for a CPU (the
// kernel's schedstat); 0 where the kernel does not tell.
qint64 runQueueWaitNs()
{
    QFile file(QStringLiteral("/proc/thread-self/schedstat"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return file.readAll().split(' ').value(1).toLongLong();
}

// Ticks every 10 ms on the event loop and keeps the longest time between two
// ticks, up to the moment stop() is called. Time the thread spent waiting
// for a CPU is left out: on a busy machine other programs take the CPU for
// a while, and that is no wait of ours on a file or device.
class TickMeter : public QObject
{
public:
    TickMeter()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(10);
        connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
        m_lastWaitNs = runQueueWaitNs();
        m_clock.start();
        m_timer.start();
    }

    // The longest gap, in ms.
    qint64 stop()
    {
        tick();
        m_timer.stop();
        return m_maxGap;
    }

    QString report() const
    {
        return QStringLiteral("the event loop stood still for %1 ms (%2 ms more waiting for a CPU)")
            .arg(m_maxGap)
            .arg(m_maxGapCpuWait);
    }

private:
    void tick()
    {
        const qint64 now = m_clock.elapsed();
        const qint64 waitNs = runQueueWaitNs();
        const qint64 cpuWait = (waitNs - m_lastWaitNs) / 1000000;
        const qint64 gap = std::max<qint64>(0, now - m_last - cpuWait);
        if (gap > m_maxGap) {
            m_maxGap = gap;
            m_maxGapCpuWait = cpuWait;
        }
        m_last = now;
        m_lastWaitNs = waitNs;
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_lastWaitNs = 0;
    qint64 m_maxGap = 0;
    qint64 m_maxGapCpuWait = 0;
};

// A busy or virtual machine now and then stalls a thread for 100 ms or more
// all by itself (a bare 10 ms nanosleep loop on the test machines overslept
// by 149 ms once in 8 s). So a measurement runs up to kAttempts times and
// passes when one attempt stays within the bound; a fault of ours stalls
// every attempt.
class Attempts
{
public:
    bool next() const { return !m_passed && m_stalls.size() < kAttempts; }
    void record(TickMeter &meter)
    {
        if (meter.stop() < kMaxGapMs)
            m_passed = true;
        else
            m_stalls.append(meter.report());
    }
    bool passed() const { return m_passed; }
    QString report() const { return m_stalls.join(QLatin1String("; ")); }

private:
    bool m_passed = false;
    QStringList m_stalls;
};

// A 16-bit stereo 44.1 kHz WAV with `dataBytes` of a quiet triangle wave.
bool writeWav(const QString &path, qint64 dataBytes)
{
    QByteArray block(qsizetype(kMiB), Qt::Uninitialized);
    for (qsizetype i = 0; i + 1 < block.size(); i += 2)
        qToLittleEndian(qint16((i / 4) % 200 * 20 - 2000), block.data() + i);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(ToneWav::pcm16Header(quint32(dataBytes))) != 44)
        return false;
    for (qint64 left = dataBytes; left > 0; left -= block.size()) {
        const qint64 n = std::min<qint64>(left, block.size());
        if (file.write(block.constData(), n) != n)
            return false;
    }
    return file.flush();
}

enum class Kind { Wav, Empty, Missing, Directory, Fifo, DevZero, DevTty, LinkToWav, LinkToFifo, DanglingLink };

// Makes a path of the given kind in `dir`; false when that failed.
bool makePath(Kind kind, const QTemporaryDir &dir, QString &path)
{
    const QString wav = dir.filePath(QStringLiteral("zvuk.wav"));
    const QString fifo = dir.filePath(QStringLiteral("roura"));
    const QString link = dir.filePath(QStringLiteral("odkaz"));
    const auto symlinkTo = [&](const QString &target) {
        path = link;
        return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()) == 0;
    };
    switch (kind) {
    case Kind::Wav:
        path = wav;
        return writeWav(wav, 4000);
    case Kind::Empty:
        path.clear();
        return true;
    case Kind::Missing:
        path = dir.filePath(QStringLiteral("chybi.wav"));
        return true;
    case Kind::Directory:
        path = dir.path();
        return true;
    case Kind::Fifo:
        path = fifo;
        return ::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0;
    case Kind::DevZero:
        path = QStringLiteral("/dev/zero");
        return QFile::exists(path);
    case Kind::DevTty:
        path = QStringLiteral("/dev/tty");
        return QFile::exists(path);
    case Kind::LinkToWav:
        return writeWav(wav, 4000) && symlinkTo(wav);
    case Kind::LinkToFifo:
        return ::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0 && symlinkTo(fifo);
    case Kind::DanglingLink:
        return symlinkTo(dir.filePath(QStringLiteral("chybi.wav")));
    }
    return false;
}

} // namespace

Q_DECLARE_METATYPE(Kind)

class TestNonBlocking : public QObject
{
    Q_OBJECT

public:
    // No sound server, whatever the machine: playing returns at once.
    static void initMain() { qputenv("PULSE_SERVER", "unix:/nonexistent/quorvantel-tst-sound"); }

private Q_SLOTS:
    void onlyRegularFilesAreRead_data();
    void onlyRegularFilesAreRead();
    void oddPathsNeverStopTheEventLoop_data();
    void oddPathsNeverStopTheEventLoop();
    void largeFileIsDecodedInTheBackground();
    void destroyedWhileDecoding_data();
    void destroyedWhileDecoding();
    void playedFileIsDecodedFirst();
    void preparedSoundsAreBounded();
};

void TestNonBlocking::onlyRegularFilesAreRead_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<bool>("regular");

    QTest::newRow("regular file") << Kind::Wav << true;
    QTest::newRow("empty path") << Kind::Empty << false;
    QTest::newRow("missing file") << Kind::Missing << false;
    QTest::newRow("directory") << Kind::Directory << false;
    QTest::newRow("FIFO") << Kind::Fifo << false;
    QTest::newRow("/dev/zero") << Kind::DevZero << false;
    QTest::newRow("/dev/tty") << Kind::DevTty << false;
    QTest::newRow("symlink to a regular file") << Kind::LinkToWav << true;
    QTest::newRow("symlink to a FIFO") << Kind::LinkToFifo << false;
    QTest::newRow("dangling symlink") << Kind::DanglingLink << false;
}

// A blocking open or read here would hang the test (ctest's timeout ends it).
void TestNonBlocking::onlyRegularFilesAreRead()
{
    QFETCH(Kind, kind);
    QFETCH(bool, regular);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString path;
    QVERIFY(makePath(kind, dir, path));

    QCOMPARE(isRegularFile(path), regular);
    const std::optional<FileStamp> stamp = regularFileStamp(path);
    QCOMPARE(stamp.has_value(), regular);
    const RegularFile file(path);
    QCOMPARE(file.isOpen(), regular);
    QCOMPARE(file.error().isEmpty(), regular);

    std::optional<FileStamp> decodedStamp = FileStamp();
    const DecodedWav sound = decodeWavFile(path, &decodedStamp);
    QCOMPARE(sound.ok(), regular);
    QVERIFY(decodedStamp == stamp);
    if (regular) {
        QCOMPARE(sound.frameCount(), 1000);
        QCOMPARE(stamp->size, 44 + 4000);
    }
}

void TestNonBlocking::oddPathsNeverStopTheEventLoop_data()
{
    QTest::addColumn<Kind>("kind");

    QTest::newRow("FIFO") << Kind::Fifo;
    QTest::newRow("symlink to a FIFO") << Kind::LinkToFifo;
    QTest::newRow("/dev/zero") << Kind::DevZero;
    QTest::newRow("directory") << Kind::Directory;
}

void TestNonBlocking::oddPathsNeverStopTheEventLoop()
{
    QFETCH(Kind, kind);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString path;
    QVERIFY(makePath(kind, dir, path));

    Attempts attempts;
    while (attempts.next()) {
        AudioPlayer player;
        QSignalSpy chosen(&player, &AudioPlayer::soundChosen);
        QSignalSpy ready(&player, &AudioPlayer::fileReady);
        TickMeter meter;
        // Chosen, rung, chosen again and rung twice, all from the event loop.
        QTimer::singleShot(20, &player, [&] {
            player.prepareFiles({path});
            player.playFile(path);
        });
        QTimer::singleShot(500, &player, [&] {
            player.prepareFiles({path});
            player.playFile(path);
            player.playFile(path);
        });
        QTest::qWait(1000);
        attempts.record(meter);

        QCOMPARE(chosen.count(), 3);
        for (const QList<QVariant> &call : chosen)
            QCOMPARE(call.at(0).value<AudioPlayer::Source>(), AudioPlayer::Source::BuiltIn);
        QCOMPARE(player.lastSource(), AudioPlayer::Source::BuiltIn);
        // The worker came back too, with nothing to play.
        QTRY_VERIFY_WITH_TIMEOUT(player.isFileReady(path), 30000);
        QVERIFY(!ready.isEmpty());
        QCOMPARE(ready.last().at(0).toString(), path);
        QCOMPARE(ready.last().at(1).toBool(), false);
    }
    QVERIFY2(attempts.passed(), qPrintable(attempts.report()));
}

void TestNonBlocking::largeFileIsDecodedInTheBackground()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("dlouhy.wav"));
    const qint64 dataBytes = 48 * kMiB; // about 4.8 minutes
    QVERIFY(writeWav(path, dataBytes));

    Attempts attempts;
    while (attempts.next()) {
        AudioPlayer player;
        QSignalSpy ready(&player, &AudioPlayer::fileReady);
        QElapsedTimer decodeTime;
        decodeTime.start();
        TickMeter meter;
        player.prepareFiles({path});
        QVERIFY(player.isDecoding());
        // A ring before the decode has come back waits for it.
        player.playFile(path);
        QVERIFY(player.isWaitingForFile());
        QCOMPARE(player.lastSource(), AudioPlayer::Source::None);
        QVERIFY(!player.isFileReady(path));
        // Choosing the same file again does not start over.
        player.prepareFiles({path});

        QVERIFY(ready.wait(120000));
        attempts.record(meter);
        qInfo("decoded in %lld ms; %s", decodeTime.elapsed(), qPrintable(meter.report()));
        QCOMPARE(ready.count(), 1);
        QCOMPARE(ready.at(0).at(0).toString(), path);
        QCOMPARE(ready.at(0).at(1).toBool(), true);
        QVERIFY(player.isFileReady(path));
        QVERIFY(!player.isDecoding());
        // The waiting ring played the file as soon as it was decoded.
        QVERIFY(!player.isWaitingForFile());
        QCOMPARE(player.lastSource(), AudioPlayer::Source::File);

        player.playFile(path);
        QCOMPARE(player.lastSource(), AudioPlayer::Source::File);
    }
    QVERIFY2(attempts.passed(), qPrintable(attempts.report()));

    // The whole file, read in pieces through one descriptor.
    const DecodedWav sound = decodeWavFile(path);
    QVERIFY2(sound.ok(), qPrintable(sound.error));
    QCOMPARE(sound.frameCount(), dataBytes / 4);
}

void TestNonBlocking::destroyedWhileDecoding_data()
{
    QTest::addColumn<int>("waitMs");
    QTest::addColumn<bool>("supersede");

    QTest::newRow("at once") << 0 << false;
    QTest::newRow("during the decode") << 30 << false;
    QTest::newRow("one decode replaced by another") << 30 << true;
}

// Run under AddressSanitizer, this also shows that no worker touches the
// player after it is gone.
void TestNonBlocking::destroyedWhileDecoding()
{
    QFETCH(int, waitMs);
    QFETCH(bool, supersede);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString first = dir.filePath(QStringLiteral("prvni.wav"));
    const QString second = dir.filePath(QStringLiteral("druhy.wav"));
    QVERIFY(writeWav(first, 48 * kMiB));
    QVERIFY(writeWav(second, 48 * kMiB));

    Attempts attempts;
    while (attempts.next()) {
        auto player = std::make_unique<AudioPlayer>();
        TickMeter meter;
        player->prepareFiles({first});
        if (waitMs > 0)
            QTest::qWait(waitMs);
        if (supersede) {
            player->prepareFiles({second});
            player->playFile(second);
            QVERIFY(player->isWaitingForFile());
        }
        QVERIFY(player->isDecoding());
        player.reset();
        // Whatever the worker still had queued for the player is dropped.
        QTest::qWait(50);
        attempts.record(meter);
    }
    QVERIFY2(attempts.passed(), qPrintable(attempts.report()));
}

// A ring for a file still in the queue does not wait for the files before it.
void TestNonBlocking::playedFileIsDecodedFirst()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString first = dir.filePath(QStringLiteral("prvni.wav"));
    const QString second = dir.filePath(QStringLiteral("druhy.wav"));
    const QString small = dir.filePath(QStringLiteral("maly.wav"));
    QVERIFY(writeWav(first, 48 * kMiB));
    QVERIFY(writeWav(second, 48 * kMiB));
    QVERIFY(writeWav(small, 4000));

    AudioPlayer player;
    QSignalSpy ready(&player, &AudioPlayer::fileReady);
    bool othersPending = false;
    connect(&player, &AudioPlayer::soundChosen, this, [&] { othersPending = player.isDecoding(); });
    player.prepareFiles({first, second, small});
    player.playFile(small);
    QVERIFY(player.isWaitingForFile());
    QTRY_COMPARE_WITH_TIMEOUT(player.lastSource(), AudioPlayer::Source::File, 30000);
    QVERIFY(othersPending);
    QTRY_COMPARE_WITH_TIMEOUT(ready.count(), 3, 120000);
    QCOMPARE(ready.at(0).at(0).toString(), small);
    // The decode cut short for the ring is made again, in the list's order.
    QCOMPARE(ready.at(1).at(0).toString(), first);
    QCOMPARE(ready.at(2).at(0).toString(), second);
    for (const QString &path : {first, second, small})
        QVERIFY(player.isFileReady(path));
}

// The sounds kept ready stay under one bound together; a file that does not
// fit is decoded when it is played, and plays.
void TestNonBlocking::preparedSoundsAreBounded()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QStringList files;
    const qint64 dataBytes = 48 * kMiB;
    for (int i = 0; i < 3; ++i) {
        files.append(dir.filePath(QStringLiteral("dlouhy%1.wav").arg(i)));
        QVERIFY(writeWav(files.last(), dataBytes));
    }
    AudioPlayer player;
    QSignalSpy ready(&player, &AudioPlayer::fileReady);
    player.prepareFiles(files);
    QTRY_COMPARE_WITH_TIMEOUT(ready.count(), 3, 120000);
    QCOMPARE(player.preparedBytes(), 2 * dataBytes);
    QVERIFY(player.preparedBytes() <= AudioPlayer::kMaxPreparedBytes);

    // Given again, nothing is decoded again, the file past the bound neither.
    player.prepareFiles(files);
    QVERIFY(!player.isDecoding());
    player.playFile(files.at(0));
    QVERIFY(!player.isWaitingForFile());
    player.playFile(files.at(2));
    QVERIFY(player.isWaitingForFile());
    QVERIFY(ready.wait(120000));
    QVERIFY(!player.isWaitingForFile());
    QCOMPARE(player.lastSource(), AudioPlayer::Source::File);
    QCOMPARE(player.preparedBytes(), 2 * dataBytes);
}

QTEST_GUILESS_MAIN(TestNonBlocking)
#include "tst_nonblocking.moc"
