// The sound output on a private PulseAudio with a null sink: how long each
// press of a sound costs, and what the output costs while idle.
//
// For each of PRESSES sounds (a 0.2 s file, prepared beforehand), one after
// another with a pause between them:
//   call   the time inside the play call: the event loop stands still for it;
//   read   from the play call to the first data the sink reads from the
//          sound (the audio stream is open and asking for data).
// The first press is shown apart (the output is opened then); presses 2..N
// as median and worst.
// Idle: wake-ups of the whole process (voluntary and involuntary context
// switches of every thread, /proc/self/task/*/status) per second over
// IDLE_SECONDS, once before the first sound (connected to the server, no
// stream) and once after the last one (the stream suspended, or closed),
// beginning 6 s after it.
// SERVER: "desktop" (the default) suspends idle sinks after 5 s, as a
// desktop's PulseAudio does; "plain" keeps the null sink running.
//
//     sound_output_bench [PRESSES] [IDLE_SECONDS] [SERVER]      defaults: 20, 10, desktop
//
// Prints one line "sound_output_SERVER name=value ..." (ms, wake-ups per
// second).
// Benchmarks print figures; they never fail on a timing.

#include "PulseServer.h"
#include "ToneWav.h"

#include "media/sound/AudioPlayer.h"

#include "BenchStats.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QtEndian>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

namespace {

qint64 contextSwitches()
{
    qint64 total = 0;
    const QStringList tasks = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &task : tasks) {
        QFile status(QStringLiteral("/proc/self/task/%1/status").arg(task));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("voluntary_ctxt_switches:") || line.startsWith("nonvoluntary_ctxt_switches:"))
                total += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
        }
    }
    return total;
}

// The event loop runs idle for `seconds`; returns wake-ups per second.
double idleWakeups(int seconds)
{
    QEventLoop loop;
    const qint64 before = contextSwitches();
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    // The measurement's own wake-up (the timer) is left in: it is the same
    // in every run.
    return double(contextSwitches() - before) / seconds;
}

void wait(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int presses = argc > 1 ? std::max(2, atoi(argv[1])) : 20;
    const int idleSeconds = argc > 2 ? std::max(1, atoi(argv[2])) : 10;

    const bool plain = argc > 3 && qstrcmp(argv[3], "plain") == 0;
    PulseServer server(plain ? PulseServer::Kind::Plain : PulseServer::Kind::Desktop);
    if (const QString problem = server.start(); !problem.isEmpty()) {
        std::fprintf(stderr, "sound_output_bench: %s\n", qPrintable(problem));
        return 1;
    }
    QTemporaryDir dir;
    const QString tone = dir.filePath(QStringLiteral("ton.wav"));
    if (!ToneWav::writeTone(tone, {44100, 2, 440.0, 0.2, 8000.0})) {
        std::fprintf(stderr, "sound_output_bench: cannot write %s\n", qPrintable(tone));
        return 1;
    }

    AudioPlayer player;
    player.warmUp();
    player.prepareFiles({tone});
    QElapsedTimer waited;
    waited.start();
    while (!player.isFileReady(tone) && waited.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    const double idleBefore = idleWakeups(idleSeconds);

    std::vector<double> calls;
    std::vector<double> reads;
    bool finished = false;
    QObject::connect(&player, &AudioPlayer::finished, [&] { finished = true; });
    for (int i = 0; i < presses; ++i) {
        finished = false;
        QElapsedTimer clock;
        clock.start();
        player.playFile(tone);
        calls.push_back(double(clock.nsecsElapsed()) / 1e6);
        // Polled: the sink reads on the event loop's thread.
        while (player.bytesHandedOver() == 0 && clock.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        reads.push_back(double(clock.nsecsElapsed()) / 1e6);
        while (!finished && clock.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        wait(300);
    }
    wait(6000);
    const double idleAfter = idleWakeups(idleSeconds);

    const Stats laterCalls = stats(std::vector<double>(calls.begin() + 1, calls.end()));
    const Stats laterReads = stats(std::vector<double>(reads.begin() + 1, reads.end()));
    const auto worst = [](const std::vector<double> &v) { return *std::max_element(v.begin() + 1, v.end()); };
    std::printf("sound_output_%s first_call_ms=%.2f first_read_ms=%.2f later_call_ms_median=%.2f later_call_ms_worst=%.2f "
                "later_read_ms_median=%.2f later_read_ms_worst=%.2f idle_no_stream_wakeups_per_s=%.2f "
                "idle_after_sounds_wakeups_per_s=%.2f presses=%d idle_seconds=%d\n",
                plain ? "plain" : "desktop", calls[0], reads[0], laterCalls.median, worst(calls), laterReads.median, worst(reads), idleBefore,
                idleAfter, presses, idleSeconds);
    return 0;
}
