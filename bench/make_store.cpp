// Writes the full store (see FullStore.h) to a file, for the start-up, memory
// and idle measurements of the real binary.
//
//   bench_make_store STORE_FILE WAV_FILE [--now SECONDS]

#include "FullStore.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fputs("usage: bench_make_store STORE_FILE WAV_FILE [--now SECONDS]\n", stderr);
        return 2;
    }
    qint64 now = QDateTime::currentSecsSinceEpoch();
    const qsizetype nowAt = args.indexOf(QStringLiteral("--now"));
    if (nowAt > 0 && nowAt + 1 < args.size())
        now = args[nowAt + 1].toLongLong();

    const QString storeFile = args[1];
    for (const char *suffix : {"", "-wal", "-shm"})
        QFile::remove(storeFile + QLatin1String(suffix));
    StoreDatabase store(storeFile);
    writeFullStore(store, args[2], now);
    return 0;
}
