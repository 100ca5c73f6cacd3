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
//   history_*     the "Historie" window on 10 000 and 100 000 lines, and
//                 the store's append at its bound (see historyWindow).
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
#include "store/Registry.h"
#include "store/SqlStatement.h"
#include "store/StoreLayout.h"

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
    return double(timer.nsecsElapsed()) / 1e6;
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

// Writes `lines` history lines in one transaction, as a store of an older
// program that kept every line (beyond today's bound) would hold them.
void plantHistory(WindowFixture &fixture, int lines)
{
    const qint64 now = fixture.clock.now();
    SqlTransaction transaction(fixture.store());
    Registry registry(fixture.store());
    registry.OpenKey(StoreLayout::HistoryKey, true);
    for (int i = 1; i <= lines; ++i) {
        const qint64 at = now - lines + i;
        QString text = QStringLiteral(R"({"t":%1,"s":%2,"b":"Boss %2","k":"%3","u":0%4%5})")
                           .arg(at)
                           .arg(i % 56)
                           .arg(actionCode(i % 3 ? ActionKind::Kill : ActionKind::Reset))
                           .arg(i % 3 ? QStringLiteral(",\"z\":%1").arg(at) : QString())
                           .arg(i % 5 ? QString() : QStringLiteral(",\"h\":\"Hráč %1\"").arg(i % 7));
        registry.WriteRaw(StoreLayout::sequenceValueName(i), RegType::Sz, text.toUtf8());
    }
    registry.WriteInteger(StoreLayout::HistoryNextValue, lines + 1);
    transaction.commit();
}

// Runs the event loop until the window's model has every line.
double waitLoaded(HistoryWindow *window)
{
    QElapsedTimer timer;
    timer.start();
    while (window->model()->isLoading() && timer.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    return elapsedMs(timer);
}

//   history_open_N     the menu click to the window's first paint on a store
//                      with N lines (read off the window's thread).
//   history_fill_N     from then until every line has arrived.
//   history_click_during_fill  a click on a tile while the lines arrive.
//   history_append_open  with every line shown: a click on a tile (its line
//                      written) until the line is in the window's model.
//   history_append_store  HistoryStore::append of one line at the bound
//                      (p99: the appends that prune).
void historyWindow(int runs, int lines)
{
    std::vector<double> open, fill, during, append;
    for (int run = 0; run < runs; ++run) {
        WindowFixture fixture;
        stopTimers(fixture.window());
        plantHistory(fixture, lines);
        QElapsedTimer timer;
        timer.start();
        HistoryWindow *window = fixture.window().undoHistory().showHistory(&fixture.window(), -1);
        window->repaint();
        open.push_back(elapsedMs(timer));
        timer.start();
        TileButton *button = fixture.window().buton_[run % fixture.window().slotCount];
        QCoreApplication::processEvents();
        QElapsedTimer click;
        click.start();
        fixture.window().Kliknuti(button);
        during.push_back(elapsedMs(click));
        waitLoaded(window);
        fill.push_back(elapsedMs(timer));
        if (window->model()->rowCount() != lines + 1)
            std::fprintf(stderr, "store_bench: the history window shows %d lines of %d\n",
                         window->model()->rowCount(), lines + 1);
        for (int i = 0; i < 20; ++i) {
            const int before = window->model()->rowCount();
            fixture.clock.advance(1);
            timer.start();
            fixture.window().Kliknuti(button);
            while (window->model()->rowCount() == before && timer.elapsed() < 10000)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            append.push_back(elapsedMs(timer));
        }
    }
    const QByteArray suffix = QByteArray::number(lines);
    print(("history_open_" + suffix).constData(), runs, stats(open));
    print(("history_fill_" + suffix).constData(), runs, stats(fill));
    print(("history_click_during_fill_" + suffix).constData(), runs, stats(during));
    print(("history_append_open_" + suffix).constData(), int(append.size()), stats(append));
}

void historyAppend(int count)
{
    WindowFixture fixture;
    stopTimers(fixture.window());
    HistoryStore history(fixture.store());
    std::vector<HistoryEntry> warm;
    warm.reserve(HistoryStore::MaxRows);
    for (int i = 0; i < HistoryStore::MaxRows; ++i)
        warm.push_back({fixture.clock.now(), i % 56, QStringLiteral("Boss"), ActionKind::Kill,
                        HistoryEntry::Step::Done, fixture.clock.now(), std::nullopt, QString()});
    history.append(warm);
    std::vector<double> samples;
    QElapsedTimer timer;
    for (int i = 0; i < count; ++i) {
        const HistoryEntry entry{fixture.clock.now() + i, i % 56, QStringLiteral("Boss"), ActionKind::Kill,
                                 HistoryEntry::Step::Done, fixture.clock.now() + i, std::nullopt, QString()};
        timer.start();
        history.append({entry});
        samples.push_back(elapsedMs(timer));
    }
    print("history_append_store", count, stats(samples));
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
    historyWindow(runs, 10000);
    historyWindow(std::max(1, runs / 4), 100000);
    historyAppend(count);
    rawSqlite(count);
    startup(runs);
    return 0;
}
