// Writes one of the benchmark stores (see FullStore.h) to a file, for the
// start-up, memory and idle measurements of the real binary.
//
//   bench_make_store STORE_FILE WAV_FILE [--store full|blinking|fixed] [--now SECONDS] [--plan FILE]
//
// The full store is the default. Prints what the store starts:
// "running_tiles=N fixed_tiles=M". With --plan, FILE gets one line per
// running tile, "SLOT KILL_TIME RESPAWN_MINUTES FIXED(0|1)": what the
// baseline window (baseline.cpp) is told to show, as it reads no store.

#include "FullStore.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const auto option = [&](const char *name, const QString &fallback) {
        const qsizetype at = args.indexOf(QLatin1String(name));
        return at > 0 && at + 1 < args.size() ? args[at + 1] : fallback;
    };
    const QString kind = option("--store", QStringLiteral("full"));
    if (args.size() < 3 || !benchStoreNames().contains(kind)) {
        std::fputs("usage: bench_make_store STORE_FILE WAV_FILE [--store full|blinking|fixed] [--now SECONDS]"
                   " [--plan FILE]\n",
                   stderr);
        return 2;
    }
    const qint64 now = option("--now", QString::number(QDateTime::currentSecsSinceEpoch())).toLongLong();

    const QString storeFile = args[1];
    for (const char *suffix : {"", "-wal", "-shm"})
        QFile::remove(storeFile + QLatin1String(suffix));
    StoreDatabase store(storeFile);
    const RunningTiles tiles = writeBenchStore(store, kind, args[2], now);
    if (const QString planFile = option("--plan", QString()); !planFile.isEmpty()) {
        QFile plan(planFile);
        if (!plan.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
            std::fprintf(stderr, "bench_make_store: cannot write %s\n", qPrintable(planFile));
            return 1;
        }
        for (const RunningTile &tile : tiles.tiles)
            plan.write(QStringLiteral("%1 %2 %3 %4\n")
                           .arg(tile.slot)
                           .arg(tile.killTime)
                           .arg(tile.respawnMinutes)
                           .arg(tile.fixed ? 1 : 0)
                           .toLatin1());
        if (!plan.flush()) {
            std::fprintf(stderr, "bench_make_store: cannot write %s\n", qPrintable(planFile));
            return 1;
        }
    }
    std::printf("running_tiles=%d fixed_tiles=%d\n", tiles.running, tiles.fixed);
    return 0;
}
