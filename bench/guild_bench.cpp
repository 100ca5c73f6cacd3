// Guild sharing: the time from a kill on one member to the same tile
// running on another, through a private mosquitto broker on loopback.
//
//   guild_bench [RUNS]     default 200
//
// Prints: guild_kill_to_remote median_ms=… p99_ms=… mean_ms=… runs=…
// Then a flood of 5000 valid messages on one boss, with the longest stall
// of the receiving member's event loop and the messages it took per second:
//         guild_flood max_stall_ms=… messages_per_s=… messages=…
// and one kill reaching 100 members through the same broker, each arrival
// one sample:
//         guild_fanout_100 median_ms=… p99_ms=… runs=…

#include "BenchStats.h"
#include "GuildTestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>

using namespace guildtest;

namespace {

bool waitFor(const std::function<bool()> &done, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    return done();
}

// 5000 valid messages on one boss topic from another writer. A precise
// 5 ms timer on the receiving member's thread measures its longest stall.
bool flood(Broker &broker, QTemporaryDir &dir)
{
    // An hour on: the kills of the first figure are older than the flood.
    TestClock clock;
    clock.advance(3600);
    Member target(dir.filePath(QStringLiteral("flood.sqlite")), QStringLiteral("Cil"), clock);
    target.connectTo(broker.port());
    if (!waitFor([&] { return target.sync().status() == GuildSync::Status::Connected; }, 30000)) {
        std::fprintf(stderr, "guild_bench: the flood's target did not connect\n");
        return false;
    }
    constexpr int Messages = 5000;
    const qint64 now = clock.now();
    QByteArray lines;
    for (int i = 0; i < Messages; ++i) {
        GuildAction action{QStringLiteral("Baphomet"), now - 3000 + i / 2, now - Messages + i, QStringLiteral("Flood")};
        lines += GuildPayload::encode(action) + '\n';
    }
    const QString file = dir.filePath(QStringLiteral("flood.txt"));
    writeText(file, lines);
    const QString topic = GuildPayload::bossTopic(Guild, QStringLiteral("Baphomet"), User, QStringLiteral("Flood"));
    const qint64 lastMoment = now - 1;
    QElapsedTimer loop;
    qint64 maxStall = 0;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        maxStall = qMax(maxStall, loop.restart());
    });
    const int baph = [&] {
        for (int slot = 0; slot < target.model().count(); ++slot) {
            if (target.model().settings(slot).name == QLatin1String("Baphomet"))
                return slot;
        }
        return -1;
    }();
    QElapsedTimer elapsed;
    elapsed.start();
    loop.start();
    probe.start(5);
    QString error;
    if (!broker.publish({QStringLiteral("-t"), topic, QStringLiteral("-l")}, &error, file)) {
        std::fprintf(stderr, "guild_bench: flood not sent: %s\n", qPrintable(error));
        return false;
    }
    const bool done = waitFor([&] {
        const auto last = target.guildStore().lastAction(baph);
        return last && last->at == lastMoment;
    }, 120000);
    const double seconds = double(elapsed.nsecsElapsed()) / 1e9;
    probe.stop();
    if (!done) {
        const auto last = target.guildStore().lastAction(baph);
        std::fprintf(stderr, "guild_bench: the flood's last message did not arrive (last at %lld, wanted %lld, rejected %d)\n",
                     last ? last->at : -1LL, lastMoment, target.sync().rejectedCount());
        return false;
    }
    // The timer's own period is not a stall.
    std::printf("guild_flood max_stall_ms=%lld messages_per_s=%.0f messages=%d\n", qMax<qint64>(0, maxStall - 5),
                double(Messages) / seconds, Messages);
    return true;
}

// 100 members with their own stores; one kill on `source` is one sample
// per member: from the kill to its arrival there.
bool fanout(Broker &broker, Member &source, TestClock &clock, QTemporaryDir &dir, TestClock &receiversClock)
{
    constexpr int Members = 100;
    constexpr int Runs = 10;
    std::vector<std::unique_ptr<Member>> members;
    for (int i = 0; i < Members; ++i) {
        members.push_back(std::make_unique<Member>(dir.filePath(QStringLiteral("m%1.sqlite").arg(i)),
                                                   QStringLiteral("Clen %1").arg(i), receiversClock));
        members.back()->connectTo(broker.port());
    }
    if (!waitFor([&] {
            return std::all_of(members.cbegin(), members.cend(), [](const auto &m) {
                return m->sync().status() == GuildSync::Status::Connected;
            });
        }, 60000)) {
        std::fprintf(stderr, "guild_bench: the 100 members did not connect\n");
        return false;
    }
    // Let the retained state settle before measuring.
    waitFor([] { return false; }, 1000);
    std::vector<double> samples;
    const int slot = 1;
    for (int run = 0; run < Runs; ++run) {
        clock.advance(1);
        receiversClock.advance(1);
        const qint64 moment = clock.now();
        std::vector<double> arrived(Members, -1);
        QElapsedTimer timer;
        std::vector<QMetaObject::Connection> watches;
        for (int i = 0; i < Members; ++i) {
            watches.push_back(QObject::connect(&members[i]->sync(), &GuildSync::remoteApplied,
                                               [&, i, moment](int applied) {
                if (applied == slot && members[i]->model().countdown(slot).killTime == moment && arrived[i] < 0)
                    arrived[i] = double(timer.nsecsElapsed()) / 1e6;
            }));
        }
        timer.start();
        source.kill(slot, moment);
        const bool all = waitFor([&] { return std::none_of(arrived.cbegin(), arrived.cend(), [](double v) { return v < 0; }); },
                                 30000);
        for (const auto &watch : watches)
            QObject::disconnect(watch);
        if (!all) {
            std::fprintf(stderr, "guild_bench: run %d did not reach every member\n", run);
            return false;
        }
        samples.insert(samples.end(), arrived.cbegin(), arrived.cend());
    }
    const Stats s = stats(samples);
    std::printf("guild_fanout_100 median_ms=%.2f p99_ms=%.2f runs=%d\n", s.median, s.p99, Runs);
    return true;
}

} // namespace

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
        while (!(b.model().isRunning(slot) && b.model().countdown(slot).killTime == moment) && !deadline.hasExpired())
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
        // Kills come at a player's pace, not hundreds a second: a member
        // applies a few batches per interval at once and gathers the rest.
        waitFor([] { return false; }, GuildSync::ApplyDelayMs);
    }
    const Stats s = stats(samples);
    std::printf("guild_kill_to_remote median_ms=%.2f p99_ms=%.2f mean_ms=%.2f runs=%d\n", s.median, s.p99, s.mean,
                runs);
    if (!flood(broker, dir) || !fanout(broker, a, clockA, dir, clockB))
        return 1;
    return 0;
}
