// Guild sharing: the time from a kill on one member to the same tile
// running on another, through a private mosquitto broker on loopback.
//
//   guild_bench [RUNS]     default 200
//
// Prints: guild_kill_to_remote median_ms=… p99_ms=… mean_ms=… runs=…

#include "BenchStats.h"
#include "GuildTestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

using namespace guildtest;

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? qMax(1, QByteArray(argv[1]).toInt()) : 200;

    Broker broker;
    QString error;
    if (!broker.start(&error)) {
        std::fprintf(stderr, "guild_bench: %s\n", qPrintable(error));
        return 1;
    }
    QTemporaryDir dir;
    TestClock clockA, clockB;
    Member a(dir.filePath(QStringLiteral("a.sqlite")), QStringLiteral("Alice"), clockA);
    Member b(dir.filePath(QStringLiteral("b.sqlite")), QStringLiteral("Bob"), clockB);
    a.connectTo(broker.port());
    b.connectTo(broker.port());
    QDeadlineTimer ready(30000);
    while (!ready.hasExpired() && (a.sync().status() != GuildSync::Status::Connected
                                   || b.sync().status() != GuildSync::Status::Connected))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    if (ready.hasExpired()) {
        std::fprintf(stderr, "guild_bench: members did not connect\n");
        return 1;
    }

    std::vector<double> samples;
    samples.reserve(runs);
    std::vector<int> shared;
    for (int slot = 0; slot < a.model().count(); ++slot) {
        if (a.sync().isShared(slot))
            shared.push_back(slot);
    }
    for (int run = 0; run < runs; ++run) {
        const int slot = shared[run % shared.size()];
        // Each run a new action moment, so every kill wins on the other side.
        clockA.advance(1);
        clockB.advance(1);
        const qint64 moment = clockA.now() - 1;
        QElapsedTimer timer;
        timer.start();
        a.kill(slot, moment);
        QDeadlineTimer deadline(10000);
        while (!(b.model().isRunning(slot) && b.model().info(slot).killTime == moment) && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        if (deadline.hasExpired()) {
            std::fprintf(stderr, "guild_bench: run %d did not arrive\n", run);
            return 1;
        }
        samples.push_back(timer.nsecsElapsed() / 1e6);
        // A resets the tile (shared as well); B shows it idle before the
        // next kill of this slot.
        a.reset(slot);
        QDeadlineTimer idle(10000);
        while (b.model().isRunning(slot) && !idle.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    const Stats s = stats(samples);
    std::printf("guild_kill_to_remote median_ms=%.2f p99_ms=%.2f mean_ms=%.2f runs=%d\n", s.median, s.p99, s.mean,
                runs);
    return 0;
}
