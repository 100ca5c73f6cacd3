// The cost of the store as the user meets it, beside SQLite's own floor.
//
//   click_write   a left click on an idle tile (Kliknuti): the kill time is
//                 written and committed (WAL, synchronous=FULL) before it
//                 returns; the tile is reset again outside the timed region.
//   click_reset   the second click that resets the tile and deletes the
//                 kill time (timed separately). Both clicks record their
//                 history line and undo step in the same transaction.
//   click_write_bare, click_reset_bare  the same store writes and model
//                 changes without history and undo step, as a click was
//                 before them: the history's cost is the difference.
//   history_open_10000  opening the "Historie" window (all bosses) on a
//                 store with 10 000 history lines, to its first paint.
//   sqlite_raw    the same number of committed single-row transactions
//                 through the raw SQLite API, same pragmas and table layout:
//                 BEGIN IMMEDIATE; INSERT OR REPLACE one row; COMMIT.
//   startup_*     constructing the window (TForm1) on an empty store and on
//                 the full store of FullStore.h (56 running slots, every
//                 override, alarm settings), and the LoadSlot loop alone.
//
// The stores live in a temporary folder under $TMPDIR, which scripts/bench
// points at the disk the build lives on, so the syncs are real.
//
// Prints one "name=value" line per figure; times in milliseconds. Benchmarks
// print figures; they never fail on a timing.

#include "FullStore.h"
#include "support/TestSupport.h"
#include "ui/TileWidgets.h"
#include "ui/history/HistoryModel.h"
#include "ui/history/HistoryWindow.h"
#include "ui/history/UndoHistory.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include "BenchStats.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

void print(const char *name, int count, const Stats &s)
{
    std::printf("%s n=%d median_ms=%.3f p99_ms=%.3f mean_ms=%.3f\n", name, count, s.median, s.p99, s.mean);
    std::fflush(stdout);
}

double elapsedMs(const QElapsedTimer &timer)
{
    return timer.nsecsElapsed() / 1e6;
}

void stopTimers(TForm1 &window)
{
    TForm1TestAccess::holdTickTimers(window);
    for (QTimer *timer : {window.Timer1, window.Timer2, window.blik, window.delay})
        timer->stop();
}

void clicks(int count)
{
    WindowFixture fixture;
    TForm1 &window = fixture.window();
    stopTimers(window);
    std::vector<double> write, reset;
    QElapsedTimer timer;
    for (int i = 0; i < count; ++i) {
        TileButton *button = window.buton_[i % window.slotCount];
        fixture.clock.advance(1);
        timer.start();
        window.Kliknuti(button);
        write.push_back(elapsedMs(timer));
        timer.start();
        window.Kliknuti(button);
        reset.push_back(elapsedMs(timer));
    }
    print("click_write", count, stats(write));
    print("click_reset", count, stats(reset));

    write.clear();
    reset.clear();
    for (int i = 0; i < count; ++i) {
        const int slot = i % window.slotCount;
        fixture.clock.advance(1);
        timer.start();
        const qint64 now = fixture.clock.now();
        window.StoreKillTime(slot, now);
        window.StartCountdown(slot, now, {});
        write.push_back(elapsedMs(timer));
        timer.start();
        window.DeleteKillTime(slot);
        fixture.model().reset(slot);
        reset.push_back(elapsedMs(timer));
    }
    print("click_write_bare", count, stats(write));
    print("click_reset_bare", count, stats(reset));
}

void historyWindow(int runs)
{
    constexpr int Lines = 10000;
    std::vector<double> samples;
    for (int run = 0; run < runs; ++run) {
        WindowFixture fixture;
        stopTimers(fixture.window());
        std::vector<HistoryEntry> entries;
        for (int i = 0; i < Lines; ++i) {
            const qint64 at = fixture.clock.now() - Lines + i;
            entries.push_back({at, i % 56, QStringLiteral("Boss %1").arg(i % 56),
                               i % 3 ? ActionKind::Kill : ActionKind::Reset, HistoryEntry::Step::Done,
                               i % 3 ? std::optional<qint64>(at) : std::nullopt, std::nullopt,
                               i % 5 ? QString() : QStringLiteral("Hráč %1").arg(i % 7)});
        }
        fixture.window().undoHistory().historyStore().append(entries);
        QElapsedTimer timer;
        timer.start();
        HistoryWindow *window = fixture.window().undoHistory().showHistory(&fixture.window(), -1);
        window->repaint();
        samples.push_back(elapsedMs(timer));
        if (window->model()->rowCount() != Lines)
            std::fprintf(stderr, "store_bench: the history window shows %d lines\n", window->model()->rowCount());
    }
    print("history_open_10000", runs, stats(samples));
}

void check(int code, sqlite3 *db, const char *what)
{
    if (code != SQLITE_OK && code != SQLITE_DONE && code != SQLITE_ROW) {
        std::fprintf(stderr, "store_bench: %s: %s\n", what, sqlite3_errmsg(db));
        std::exit(1);
    }
}

void rawSqlite(int count)
{
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("raw.sqlite")));
    sqlite3 *db = nullptr;
    check(sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr), db, "open");
    check(sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr), db, "wal");
    check(sqlite3_exec(db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr), db, "synchronous");
    check(sqlite3_exec(db,
                       "CREATE TABLE reg_value (key TEXT NOT NULL COLLATE NOCASE, name TEXT NOT NULL COLLATE NOCASE,"
                       " type INTEGER NOT NULL, data BLOB NOT NULL, PRIMARY KEY (key, name)) WITHOUT ROWID",
                       nullptr, nullptr, nullptr),
          db, "schema");
    sqlite3_stmt *begin = nullptr, *insert = nullptr, *commit = nullptr;
    check(sqlite3_prepare_v2(db, "BEGIN IMMEDIATE", -1, &begin, nullptr), db, "prepare");
    check(sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO reg_value (key, name, type, data) VALUES (?1, ?2, 4, ?3)",
                             -1, &insert, nullptr),
          db, "prepare");
    check(sqlite3_prepare_v2(db, "COMMIT", -1, &commit, nullptr), db, "prepare");

    std::vector<double> samples;
    QElapsedTimer timer;
    for (int i = 0; i < count; ++i) {
        const QByteArray name = QByteArray::number(i % 56);
        const qint32 value = 1700000000 + i;
        timer.start();
        check(sqlite3_step(begin), db, "begin");
        sqlite3_reset(begin);
        sqlite3_bind_text(insert, 1, "Software\\Quorvantel\\zabit", -1, SQLITE_STATIC);
        sqlite3_bind_text(insert, 2, name.constData(), int(name.size()), SQLITE_STATIC);
        sqlite3_bind_blob(insert, 3, &value, 4, SQLITE_STATIC);
        check(sqlite3_step(insert), db, "insert");
        sqlite3_reset(insert);
        check(sqlite3_step(commit), db, "commit");
        sqlite3_reset(commit);
        samples.push_back(elapsedMs(timer));
    }
    for (sqlite3_stmt *statement : {begin, insert, commit})
        sqlite3_finalize(statement);
    sqlite3_close_v2(db);
    print("sqlite_raw", count, stats(samples));
}

void startup(int runs)
{
    // Empty store: every construction starts from a fresh file, as a first start.
    {
        std::vector<double> samples;
        for (int i = 0; i < runs; ++i) {
            QTemporaryDir dir;
            StoreDatabase store(dir.filePath(QStringLiteral("registr.sqlite")));
            FakeClock clock;
            FakeSound sound;
            FakeMessages messages;
            QElapsedTimer timer;
            timer.start();
            SettingsStore settings(store);
            SlotModel model(clock);
            TForm1 window(Services{clock, sound, model, settings, messages});
            samples.push_back(elapsedMs(timer));
        }
        print("startup_construct_empty", runs, stats(samples));
    }
    // Full store: written once, each construction opens it afresh.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("registr.sqlite"));
    FakeClock clock;
    clock.set(localMoment(20, 0));
    {
        StoreDatabase store(path);
        writeFullStore(store, QStringLiteral(QUORVANTEL_SOURCE_DIR) + QStringLiteral("/resources/zvuk.wav"), clock.now());
    }
    std::vector<double> construct, loadLoop;
    for (int i = 0; i < runs; ++i) {
        StoreDatabase store(path);
        FakeSound sound;
        FakeMessages messages;
        QElapsedTimer timer;
        timer.start();
        SettingsStore settings(store);
        SlotModel model(clock);
        TForm1 window(Services{clock, sound, model, settings, messages});
        construct.push_back(elapsedMs(timer));
        if (!messages.errors.isEmpty())
            std::fprintf(stderr, "store_bench: start-up reported: %s\n", qPrintable(messages.errors.join('\n')));
        // The restore alone, on the connection already open: one read
        // snapshot of everything, then the slots brought to it.
        timer.start();
        const StoredSettings stored = settings.load(window.slotCount);
        for (int slot = 0; slot < window.slotCount; ++slot)
            window.LoadSlot(slot, stored.slots[slot]);
        loadLoop.push_back(elapsedMs(timer));
    }
    print("startup_construct_full", runs, stats(construct));
    print("startup_loadslot_loop_full", runs, stats(loadLoop));
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20;

    {
        // Fonts and style as the program installs them; the first window
        // also pays for loading them, so it is built once before timing.
        WindowFixture warmUp;
    }
    clicks(count);
    historyWindow(runs);
    rawSqlite(count);
    startup(runs);
    return 0;
}
