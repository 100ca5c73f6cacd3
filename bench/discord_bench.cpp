// Posting to Discord: what a post costs the window's thread. Each run is a
// kill on a member whose Discord channel posts to a loopback webhook
// stand-in; the window's thread's CPU time is taken from the kill to the
// answer being handled (the outbox write, the text, the body, the outbox
// update; the request itself runs on the worker thread). An upper bound: it
// includes the model's own kill and the event loop's wake-ups.
//
//   discord_bench [RUNS]     default 200
//
// Prints: discord_post_gui_cpu median_ms=… p99_ms=… mean_ms=… runs=…

#include "BenchStats.h"
#include "GuildTestSupport.h"
#include "WebhookStandIn.h"

#include "discord/DiscordChannel.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>
#include <ctime>

using namespace guildtest;

namespace {

double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 200;
    QTemporaryDir dir;
    TestClock clock;
    discordtest::WebhookStandIn server;
    Member member(dir.filePath(QStringLiteral("bench.sqlite")), QStringLiteral("Karel"), clock);
    DiscordChannel channel(member.model(), member.database(), member.guildStore(), {});
    channel.setWebhook(DiscordWebhook::parse(server.url()).url);
    int delivered = 0;
    QObject::connect(&channel, &DiscordChannel::delivered, &channel, [&delivered] { ++delivered; });
    std::vector<double> samples;
    for (int i = 0; i < runs; ++i) {
        const int before = delivered;
        const double start = threadCpuMs();
        member.model().kill(i % member.model().count(), clock.now());
        QEventLoop loop;
        const QMetaObject::Connection done = QObject::connect(&channel, &DiscordChannel::delivered, &loop, &QEventLoop::quit);
        QTimer::singleShot(30000, &loop, &QEventLoop::quit);
        loop.exec();
        QObject::disconnect(done);
        if (delivered == before) {
            std::fprintf(stderr, "discord_bench: a post was not delivered\n");
            return 1;
        }
        samples.push_back(threadCpuMs() - start);
    }
    const Stats result = stats(samples);
    std::printf("discord_post_gui_cpu median_ms=%.3f p99_ms=%.3f mean_ms=%.3f runs=%d\n", result.median, result.p99,
                result.mean, runs);
    return 0;
}
