/*
 * Checks how the history and the undo steps are kept in a SQLite file, both through the store
 * classes and behind their back. Each test starts on a fresh temporary file, writes through
 * short-lived store objects, and often calls reopen() to drop the connection before comparing what
 * is read back with what it wrote, or with an UndoStack kept in memory beside the store. Registry
 * and storetest::RawDb plant or count rows directly, for content the stores would not write
 * themselves. History lines carry a rising sequence number, by which the merging of guild lines
 * and the paged reader are checked. The wipe tests remove the stored content, and one puts it back
 * from the bytes the wipe returned.
 */
#include "store/GuildStore.h"
#include "store/HistoryStore.h"
#include "store/Registry.h"
#include "store/SqlStatement.h"
#include "store/SettingsStore.h"
#include "store/StoreDatabase.h"
#include "store/StoreLayout.h"
#include "store/UndoStore.h"
#include "StoreTestSupport.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

// Data columns and QFETCH go through Qt's metatype system, which has to know both the plain entry
// and the optional one used as the expected result of coalescing.
Q_DECLARE_METATYPE(HistoryEntry)
Q_DECLARE_METATYPE(std::optional<HistoryEntry>)

namespace {

// A fixed moment instead of the real clock, so expected times and cutoffs are the same on any day.
// The planted JSON rows spell out the same number, 1800000000, as text.
constexpr qint64 Now = 1'800'000'000;
constexpr qint64 Day = qint64(24) * 60 * 60;

// Builds a Done line whose boss name follows from the slot, so two lines built separately from the
// same arguments compare equal. An empty player stands for the user's own action and a named one
// for a guild member's; the coalescing tests depend on that difference.
HistoryEntry entry(qint64 at, int slot, ActionKind kind, std::optional<qint64> kill = {},
                   std::optional<qint64> previous = {}, const QString &player = {})
{
    return HistoryEntry{at, slot, QStringLiteral("Boss %1").arg(slot), kind, HistoryEntry::Step::Done,
                        kill, previous, player};
}

// A one-tile step from "no kill time" to "killed at `at`", with the same name and minutes on both
// sides. Calls with equal arguments give equal steps, so a test may build one for the store and
// another for the stack.
UndoStep killStep(qint64 at, int slot)
{
    return UndoStep{ActionKind::Kill, at, {{slot, TileState{{}, false, {QStringLiteral("B"), 60, false, {}}},
                                            TileState{at, false, {QStringLiteral("B"), 60, false, {}}}}},
                    {}};
}

} // namespace

// The history, the undo steps and the wipe that keeps them, on a real file
// reopened the way a restart reopens it.
class TestHistory : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs init() and cleanup() around each test function, and around each row of a
    // data-driven one, so no test or row sees what another stored. A slot ending in _data supplies
    // the rows of the slot without that ending.
    void init();
    void cleanup();
    void entriesReadBackInOrder();
    void storedRubbishIsSkipped_data();
    void storedRubbishIsSkipped();
    void pruneKeepsThirtyDays();
    void boundKeepsTheNewest_data();
    void boundKeepsTheNewest();
    void coalescing_data();
    void coalescing();
    void guildBurstIsOneLine();
    void readerReadsInPieces();
    void undoStepsSurviveReopen();
    void undoKeepsTheNewestSteps();
    void wipeIsUndone();
    void wipeOfNoStoreDoesNothing();

private:
    // Rows and bytes of the stored history's entries.
    std::pair<int, qint64> storedSize() const;
    // Closes and reopens the file, as a restart does.
    void reopen();

    // Declared before the database, so that even without cleanup() the database is destroyed first
    // and the folder with its file last.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<StoreDatabase> m_database;
    QString m_file;
};

void TestHistory::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_file = m_dir->filePath(QStringLiteral("registr.sqlite"));
    // Opens the file for the first time; with m_database still null, the reset inside does
    // nothing.
    reopen();
    SettingsStore(*m_database).checkVersion(nullptr);
}

// The connection has to be closed before the temporary folder is deleted with the file in it.
void TestHistory::cleanup()
{
    m_database.reset();
    m_dir.reset();
}

// The StoreDatabase object itself is replaced, so tests build new store objects after this call
// instead of going on with earlier ones.
void TestHistory::reopen()
{
    // Closed explicitly first: the assignment below constructs the new database before it releases
    // the old one, so without this line two connections would be open at once and it would not be
    // a restart.
    m_database.reset();
    m_database = std::make_unique<StoreDatabase>(m_file);
    // A database held in memory would make the read-back comparisons meaningless, as nothing would
    // have reached the file.
    QVERIFY(!m_database->inMemory());
}

void TestHistory::entriesReadBackInOrder()
{
    const std::vector<HistoryEntry> written{
        entry(Now - 30, 3, ActionKind::Kill, Now - 30),
        entry(Now - 20, 3, ActionKind::Reset, {}, Now - 30),
        entry(Now - 10, 7, ActionKind::Kill, Now - 15, {}, QStringLiteral("<b>Honza</b> & \"spol\"")),
        {Now - 5, -1, {}, ActionKind::Wipe, HistoryEntry::Step::Undone, {}, {}, {}},
        {Now, 3, QStringLiteral("Boss 3"), ActionKind::AfterRestart, HistoryEntry::Step::Redone, Now, Now - 30, {}},
    };
    // Two appends through two separate store objects: the second must continue after the first
    // one's lines, so the position has to come from the file and not from the object.
    HistoryStore(*m_database).append({written.begin(), written.begin() + 2});
    HistoryStore(*m_database).append({written.begin() + 2, written.end()});
    reopen();
    QCOMPARE(HistoryStore(*m_database).entries(), written);
    // The third line has a player, which adds "(cech)" to the text; the fourth has the step
    // Undone, which puts "Zpět:" in front.
    QCOMPARE(historyActionText(written[2]), QStringLiteral("Zabit (cech)"));
    QCOMPARE(historyActionText(written[3]), QStringLiteral("Zpět: Vymazat registr"));
}

void TestHistory::storedRubbishIsSkipped_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("type");
    // The length 8 is given explicitly so that the zero byte at the end is part of the stored
    // data; a plain string literal would stop before it.
    QTest::newRow("not JSON") << QByteArray("zabit;3\0", 8) << 1;
    QTest::newRow("unknown kind") << QByteArray(R"({"t":1800000000,"s":3,"k":"boom","u":0})") << 1;
    QTest::newRow("slot out of range") << QByteArray(R"({"t":1800000000,"s":99,"k":"zabit","u":0})") << 1;
    QTest::newRow("negative time") << QByteArray(R"({"t":-5,"s":3,"k":"zabit","u":0})") << 1;
    QTest::newRow("a number, not text") << QByteArray("\x01\x00\x00\x00", 4) << 4;
    // Correct JSON with a known kind and a slot in range, so that only its length, over 5000
    // bytes, can be the reason to skip it.
    QTest::newRow("longer than any entry")
        << QByteArray(R"({"t":1800000000,"s":3,"k":"zabit","u":0,"b":")") + QByteArray(5000, 'x') + "\"}" << 1;
}

void TestHistory::storedRubbishIsSkipped()
{
    QFETCH(QByteArray, data);
    QFETCH(int, type);
    HistoryStore history(*m_database);
    // One good line goes in before the rubbish and one after it: the bad row must neither hide its
    // neighbours nor stop later appends.
    history.append({entry(Now - 10, 1, ActionKind::Kill, Now - 10)});
    {
        Registry registry(*m_database);
        QVERIFY(registry.OpenKey(StoreLayout::HistoryKey, true));
        // WriteRaw stores type and bytes as given, which append() could not be made to do, since
        // it takes only finished entries.
        registry.WriteRaw(QStringLiteral("0000000000"), RegType(type), data);
    }
    history.append({entry(Now, 2, ActionKind::Kill, Now)});
    const std::vector<HistoryEntry> read = history.entries();
    QCOMPARE(read.size(), std::size_t(2));
    QCOMPARE(read[0].slot, 1);
    QCOMPARE(read[1].slot, 2);
    // A long name from elsewhere is cut to what a row shows.
    HistoryEntry longName = entry(Now, 4, ActionKind::Kill, Now, {}, QString(500, u'n'));
    // The name of 500 characters is cut, not refused: the entry is still there as the newest one,
    // with exactly MaxNameLength characters.
    history.append({longName});
    QCOMPARE(history.entries().back().player.size(), HistoryStore::MaxNameLength);
}

void TestHistory::pruneKeepsThirtyDays()
{
    HistoryStore history(*m_database);
    // Ages of 40, 31, 30 and 1 days. The first two are to go; the third sits on the 30-day edge
    // and has to stay, so the cutoff itself still counts as kept.
    history.append({entry(Now - 40 * Day, 1, ActionKind::Kill, Now - 40 * Day),
                    entry(Now - 31 * Day, 2, ActionKind::Wipe),
                    entry(Now - 30 * Day, 3, ActionKind::Kill, Now - 30 * Day),
                    entry(Now - Day, 4, ActionKind::Reset)});
    reopen();
    HistoryStore reopened(*m_database);
    QCOMPARE(reopened.pruneBefore(Now - HistoryStore::KeepSeconds), 2);
    // A second run with the same cutoff finds nothing left, which shows that the first one really
    // deleted the rows it counted.
    QCOMPARE(reopened.pruneBefore(Now - HistoryStore::KeepSeconds), 0);
    const std::vector<HistoryEntry> kept = reopened.entries();
    QCOMPARE(kept.size(), std::size_t(2));
    QCOMPARE(kept[0].slot, 3);
    // New entries go after the kept ones.
    reopened.append({entry(Now, 5, ActionKind::Kill, Now)});
    QCOMPARE(reopened.entries().back().slot, 5);
}

// Measured over a separate raw connection, so the result is what has been committed to the file
// and not what the store believes.
std::pair<int, qint64> TestHistory::storedSize() const
{
    storetest::RawDb raw(m_file);
    const QStringList row = raw.column("SELECT count(*) || '|' || total(length(data)) FROM reg_value "
                                       "WHERE key = 'Software\\Quorvantel\\historie' AND name <> 'dalsi'");
    const QStringList parts = row.value(0).split(QLatin1Char('|'));
    return {parts.value(0).toInt(), qint64(parts.value(1).toDouble())};
}

void TestHistory::boundKeepsTheNewest_data()
{
    // `total` is the number of lines offered and `perAppend` how many go into one append() call. A
    // row with plantedOld writes past the store, so its perAppend of 0 is never used as a step.
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("perAppend");
    QTest::addColumn<QString>("player");
    QTest::addColumn<bool>("plantedOld");
    // Short lines: the row bound holds; long ones (names of 64 three-byte
    // characters): the byte bound does, with fewer rows.
    QTest::newRow("flood of short lines, one by one") << HistoryStore::MaxRows + 700 << 1 << QStringLiteral("a") << false;
    QTest::newRow("short lines, 37 per append") << HistoryStore::MaxRows + 900 << 37 << QStringLiteral("a") << false;
    // U+2603 takes three bytes in UTF-8, so 64 of them make 192 bytes. The test uses the text as
    // both boss and player, which gives 384 bytes of names per line, or about 4.6 MB for 12000
    // lines.
    QTest::newRow("long lines, by bytes") << 12000 << 10 << QString(64, QChar(0x2603)) << false;
    QTest::newRow("a store written without the bound, pruned at start")
        << HistoryStore::MaxRows * 2 << 0 << QStringLiteral("a") << true;
}

void TestHistory::boundKeepsTheNewest()
{
    QFETCH(int, total);
    QFETCH(int, perAppend);
    QFETCH(QString, player);
    QFETCH(bool, plantedOld);
    HistoryStore history(*m_database);
    // Line i is stamped Now - total + i: the times rise by exactly one second and the last is Now
    // - 1, so a missing line shows up as a jump in time. The slot runs through 0 to 55.
    const auto line = [&](int i) {
        HistoryEntry e = entry(Now - total + i, i % 56, ActionKind::Kill, Now - total + i, {}, player);
        e.boss = player;
        return e;
    };
    int maxRows = 0;
    qint64 maxBytes = 0;
    if (plantedOld) {
        // As an older program left it: every line, no bound.
        {
            // One transaction around the whole loop; otherwise each of the many rows would be
            // committed on its own, which is slow.
            SqlTransaction transaction(*m_database);
            Registry registry(*m_database);
            QVERIFY(registry.OpenKey(StoreLayout::HistoryKey, true));
            for (int i = 0; i < total; ++i)
                registry.WriteRaw(StoreLayout::sequenceValueName(i + 1), RegType::Sz,
                                  QStringLiteral(R"({"t":%1,"s":%2,"k":"zabit","u":0,"h":"a"})")
                                      .arg(Now - total + i).arg(i % 56).toUtf8());
            // The rows were numbered 1 to total, so the next free number is total + 1. Without it
            // the planted history would not look like one that can be continued.
            registry.WriteInteger(StoreLayout::HistoryNextValue, total + 1);
            transaction.commit();
        }
        reopen();
        // The count returned must be just the surplus over MaxRows: the planted lines are only
        // seconds apart and end at Now - 1, so none is removed for its age.
        QCOMPARE(HistoryStore(*m_database).pruneBefore(Now - HistoryStore::KeepSeconds),
                 total - HistoryStore::MaxRows);
        std::tie(maxRows, maxBytes) = storedSize();
    } else {
        for (int i = 0; i < total; i += perAppend) {
            std::vector<HistoryEntry> batch;
            for (int j = i; j < qMin(total, i + perAppend); ++j)
                batch.push_back(line(j));
            // The last batch may be shorter than perAppend; qMin above ends it at total.
            history.append(batch);
            // Checked after every few appends: no moment in between exceeds
            // the bounds.
            if ((i / perAppend) % 97 == 0 || i + perAppend >= total) {
                // Each measurement opens a connection and scans the key, so it is made on every
                // 97th append and after the last one. The largest values seen are kept, since a
                // later trim could hide an earlier excess.
                const auto [rows, bytes] = storedSize();
                maxRows = qMax(maxRows, rows);
                maxBytes = qMax(maxBytes, bytes);
            }
        }
    }
    QVERIFY2(maxRows <= HistoryStore::MaxRows, qPrintable(QString::number(maxRows)));
    QVERIFY2(maxBytes <= HistoryStore::MaxBytes, qPrintable(QString::number(maxBytes)));
    // The newest are kept, in order, without a gap.
    const std::vector<HistoryEntry> kept = HistoryStore(*m_database).entries();
    // Guards against trimming far too much: an almost empty history would also stay within both
    // bounds. A quarter leaves room for the long lines, where the byte bound allows fewer rows.
    QVERIFY(kept.size() > std::size_t(HistoryStore::MaxRows / 4));
    QCOMPARE(kept.back().at, Now - 1);
    // A step of exactly one second between neighbours proves both the order and that only the
    // oldest end was cut.
    for (std::size_t i = 1; i < kept.size(); ++i)
        QCOMPARE(kept[i].at, kept[i - 1].at + 1);
}

void TestHistory::coalescing_data()
{
    // `last` is the line already stored, `next` the one arriving, and `expected` the line
    // replacing both. An empty optional means they stay two lines.
    QTest::addColumn<HistoryEntry>("last");
    QTest::addColumn<HistoryEntry>("next");
    QTest::addColumn<std::optional<HistoryEntry>>("expected");
    const QString honza = QStringLiteral("Honza");
    const QString eva = QStringLiteral("Eva");
    const HistoryEntry first = entry(Now, 5, ActionKind::Kill, Now - 2, Now - 3600, honza);
    // The merged line takes time, kill and player from the newer one but keeps `previous` from the
    // older: Now - 3600, the state before the burst, and not Now - 2, the first kill of the burst
    // itself.
    HistoryEntry merged = entry(Now + 4, 5, ActionKind::Kill, Now + 3, Now - 3600, eva);
    QTest::newRow("two members' kills 4 s apart: the latest kill, the kill before the burst")
        << first << entry(Now + 4, 5, ActionKind::Kill, Now + 3, Now - 2, eva) << std::optional(merged);
    // The reset clears the kill, while the time before the burst is still kept. Ten seconds apart
    // is the last distance that merges; the next row, at 11, does not.
    merged = entry(Now + 10, 5, ActionKind::Reset, {}, Now - 3600, honza);
    QTest::newRow("a reset 10 s after") << first << entry(Now + 10, 5, ActionKind::Reset, {}, Now - 2, honza)
                                        << std::optional(merged);
    QTest::newRow("11 s after") << first << entry(Now + 11, 5, ActionKind::Kill, Now + 11, Now - 2, honza)
                                << std::optional<HistoryEntry>();
    QTest::newRow("another boss") << first << entry(Now + 1, 6, ActionKind::Kill, Now, {}, honza)
                                  << std::optional<HistoryEntry>();
    // Here the stored line has no player, so it is the user's own and must not be overwritten by a
    // guild line, although boss and time would fit.
    QTest::newRow("after an own action") << entry(Now, 5, ActionKind::Kill, Now)
                                         << entry(Now + 1, 5, ActionKind::Kill, Now, Now, honza)
                                         << std::optional<HistoryEntry>();
    QTest::newRow("an own action after") << first << entry(Now + 1, 5, ActionKind::Reset, {}, Now - 2)
                                         << std::optional<HistoryEntry>();
    HistoryEntry undone = first;
    undone.step = HistoryEntry::Step::Undone;
    QTest::newRow("after an undo line") << undone << entry(Now + 1, 5, ActionKind::Kill, Now, Now, honza)
                                        << std::optional<HistoryEntry>();
    // The arriving line is stamped one second before the stored one. It is not merged, as that
    // would move the stored line back in time.
    QTest::newRow("earlier than the last") << first << entry(Now - 1, 5, ActionKind::Kill, Now, Now, honza)
                                           << std::optional<HistoryEntry>();
    QTest::newRow("after a wipe line") << HistoryEntry{Now, -1, {}, ActionKind::Wipe, HistoryEntry::Step::Done, {}, {}, honza}
                                       << entry(Now + 1, 5, ActionKind::Kill, Now, {}, honza)
                                       << std::optional<HistoryEntry>();
}

void TestHistory::coalescing()
{
    QFETCH(HistoryEntry, last);
    QFETCH(HistoryEntry, next);
    QFETCH(std::optional<HistoryEntry>, expected);
    QCOMPARE(coalescedHistoryEntry(last, next), expected);
}

void TestHistory::guildBurstIsOneLine()
{
    HistoryStore history(*m_database);
    const QString honza = QStringLiteral("Honza");
    // An own kill first, so that the burst does not begin at the first sequence number and has a
    // line before it that must stay untouched.
    history.append({entry(Now - 100, 5, ActionKind::Kill, Now - 100)});
    // The burst spans 49 seconds, yet becomes one line: each merge moves the line's time forward,
    // so the next kill is measured from one second ago and not from the start of the burst.
    for (int i = 0; i < 50; ++i)
        history.appendRemote(entry(Now + i, 5, ActionKind::Kill, Now + i, Now + i - 1, honza));
    history.appendRemote(entry(Now + 50, 6, ActionKind::Kill, Now + 50, {}, honza));
    // An own reset between two guild lines of the same boss: it neither joins the line before it
    // nor lets the one after it join, so three separate lines remain.
    history.append({entry(Now + 51, 6, ActionKind::Reset, {}, Now + 50)});
    history.appendRemote(entry(Now + 52, 6, ActionKind::Kill, Now + 52, {}, honza));
    reopen();
    const std::vector<HistoryEntry> read = HistoryStore(*m_database).entries();
    QCOMPARE(read, (std::vector<HistoryEntry>{
                       entry(Now - 100, 5, ActionKind::Kill, Now - 100),
                       entry(Now + 49, 5, ActionKind::Kill, Now + 49, Now - 1, honza),
                       entry(Now + 50, 6, ActionKind::Kill, Now + 50, {}, honza),
                       entry(Now + 51, 6, ActionKind::Reset, {}, Now + 50),
                       entry(Now + 52, 6, ActionKind::Kill, Now + 52, {}, honza),
                   }));
    // The burst's line kept its sequence number: a reader that has it sees
    // it again from there.
    HistoryReader reader(m_file);
    // The own kill is number 1 and the burst number 2, so reading from 2 gives the burst and the
    // three lines after it. The first must already show the last kill of the burst, Now + 49.
    const HistoryReader::Newer newer = reader.from(2, 10);
    QVERIFY(newer.found);
    QCOMPARE(newer.rows.size(), std::size_t(4));
    QCOMPARE(newer.rows.front().entry.kill, std::optional<qint64>(Now + 49));
}

void TestHistory::readerReadsInPieces()
{
    HistoryStore history(*m_database);
    // Sequence number and slot are made equal, 1 to 10, so a row with the wrong entry under its
    // number is noticed.
    for (int i = 1; i <= 10; ++i)
        history.append({entry(Now + i, i, ActionKind::Kill, Now + i)});
    {
        Registry registry(*m_database);
        QVERIFY(registry.OpenKey(StoreLayout::HistoryKey, false));
        // Spoils number 4 in place, and the line below adds a name that is no sequence number.
        // Neither may come out as a row.
        registry.WriteRaw(StoreLayout::sequenceValueName(4), RegType::Sz, "rubbish");
        registry.WriteRaw(QStringLiteral("zzz"), RegType::Sz, "{}");
    }
    // Its own read-only connection, as on the window's reading thread, and
    // the store's own: the same rows.
    HistoryReader own(m_file);
    HistoryReader shared(*m_database);
    for (HistoryReader *reader : {&own, &shared}) {
        // Packs number and slot into one integer to compare: number 10 with slot 10 gives 1010.
        // The name `slots` compiles only where Qt's lowercase keyword macros are switched off,
        // which is also why the class says Q_SLOTS.
        const auto slots = [](const std::vector<HistoryRow> &rows) {
            QList<int> result;
            for (const HistoryRow &row : rows)
                result.append(int(row.sequence) * 100 + row.entry.slot);
            return result;
        };
        // before() goes backwards from the number given, which is itself excluded: from 8 come 7,
        // 6 and 5.
        QCOMPARE(slots(reader->before(9'999'999'999, 3)), (QList<int>{1010, 909, 808}));
        QCOMPARE(slots(reader->before(8, 3)), (QList<int>{707, 606, 505}));
        // The limit counts rows read, not entries returned. Numbers 4, 3 and 2 are read and 4 is
        // dropped, so a piece can be shorter than the limit although number 1 is still to come.
        QCOMPARE(slots(reader->before(5, 3)), (QList<int>{303, 202}));  // 4 is not an entry
        QCOMPARE(slots(reader->before(1, 3)), QList<int>{});
        // from() goes forwards and includes the number given. `found` tells whether that very row
        // still exists, so a reader can notice that the row it knew has gone.
        HistoryReader::Newer newer = reader->from(8, 100);
        QVERIFY(newer.found);
        QCOMPARE(slots(newer.rows), (QList<int>{808, 909, 1010}));
        newer = reader->from(11, 100);
        QVERIFY(!newer.found);
        QVERIFY(newer.rows.empty());
        QCOMPARE(reader->from(0, 2).rows.size(), std::size_t(2));
    }
    // Wiped and written anew: the row a reader had is gone.
    {
        Registry registry(*m_database);
        // The next free number is stored under the same key and goes with it, so numbering starts
        // again and the new entry does not continue after 10.
        QVERIFY(registry.DeleteKey(StoreLayout::HistoryKey));
    }
    history.append({entry(Now + 20, 1, ActionKind::Kill, Now + 20)});
    // Asked of `own`, whose separate connection has to see what the store's connection deleted and
    // wrote.
    QVERIFY(!own.from(10, 100).found);
    QCOMPARE(own.from(0, 100).rows.size(), std::size_t(1));
}

void TestHistory::undoStepsSurviveReopen()
{
    UndoStack stack;
    // The steps cover tiles with and without a kill time, a name or a sound, a step of two tiles,
    // and a name with a special character.
    const UndoStep save{ActionKind::Save, Now - 5, {{4, TileState{}, TileState{{}, false, {QStringLiteral("X"), 5, true, {}}}}}, {}};
    const UndoStep restart{ActionKind::AfterRestart,
                           Now,
                           {{1, TileState{}, TileState{Now, true, {QStringLiteral("A&B"), 30, false, QStringLiteral("h")}}},
                            {2, TileState{Now - 99, false, {}}, TileState{Now, true, {}}}},
                           {}};
    for (const UndoStep &step : {killStep(Now - 10, 3), save, restart}) {
        // The store gets the stack as it was before the step, so it has to be called first;
        // stack.push() then brings the memory copy level with it.
        UndoStore(*m_database).push(stack, step);
        stack.push(step);
    }
    // Moves the stored position from 3 to 2 and does the same to the stack. The undone step stays
    // stored so that it can be redone, which is why three steps but a cursor of 2 are loaded.
    UndoStore(*m_database).moveCursor(-1);
    stack.undone();
    reopen();
    const UndoStore::Loaded loaded = UndoStore(*m_database).load();
    QCOMPARE(loaded.cursor, 2);
    QVERIFY(loaded.steps == stack.steps());

    // A new step after an undo replaces the step that could be redone.
    stack.restore(loaded.steps, loaded.cursor);
    UndoStore(*m_database).push(stack, killStep(Now + 1, 4));
    // The cursor was 2, so the new step takes the third place and the cursor returns to 3.
    stack.push(killStep(Now + 1, 4));
    reopen();
    const UndoStore::Loaded again = UndoStore(*m_database).load();
    QCOMPARE(again.cursor, 3);
    QVERIFY(again.steps == stack.steps());
}

void TestHistory::undoKeepsTheNewestSteps()
{
    UndoStack stack;
    // Five more steps than fit: those with i from 0 to 4 fall out, and the oldest left is stamped
    // Now + 5.
    for (int i = 0; i < UndoStack::Capacity + 5; ++i) {
        UndoStore(*m_database).push(stack, killStep(Now + i, i % 50));
        stack.push(killStep(Now + i, i % 50));
    }
    reopen();
    UndoStore::Loaded loaded = UndoStore(*m_database).load();
    QCOMPARE(int(loaded.steps.size()), UndoStack::Capacity);
    QCOMPARE(loaded.steps.front().at, Now + 5);
    QCOMPARE(loaded.cursor, UndoStack::Capacity);
    // Pruned at start: the store follows the stack.
    stack.restore(loaded.steps, loaded.cursor);
    // pruneBefore() drops Now + 5 to Now + 9 from the stack and returns how many, here 5;
    // dropOldest() removes that number from the store. The cursor sinks with them and ends at the
    // number of steps left.
    UndoStore(*m_database).dropOldest(stack.pruneBefore(Now + 10));
    loaded = UndoStore(*m_database).load();
    QCOMPARE(loaded.steps.front().at, Now + 10);
    QCOMPARE(loaded.cursor, int(loaded.steps.size()));
    storetest::RawDb raw(m_file);
    // Besides the steps, three other values live under this key. A dropped step left behind in the
    // file would raise the count, even if load() ignored it.
    QCOMPARE(raw.column("SELECT count(*) FROM reg_value WHERE key = 'Software\\Quorvantel\\zpet'").value(0).toInt(),
             int(loaded.steps.size()) + 3);
}

void TestHistory::wipeIsUndone()
{
    SettingsStore settings(*m_database);
    settings.writeKillTime(3, Now - 100);
    // Slot 55 has a kill time before the wipe and gets another one after it, the single case where
    // restoring meets a newer value.
    settings.writeKillTime(55, Now - 50);
    settings.writeOverrides(4, {QStringLiteral("Můj & <boss>"), 30, true, QStringLiteral("h")},
                            {QStringLiteral("Boss"), 60, false, {}});
    settings.writeAlarm(AlarmFlags{true, true, false, true, false}, QStringLiteral("/tmp/zvuk.wav"));
    GuildStore(*m_database).writeSettings({QStringLiteral("mqtt://h:1883"), QStringLiteral("draci"), {},
                                           QStringLiteral("Honza"), {}, true});
    HistoryStore(*m_database).append({entry(Now - 100, 3, ActionKind::Kill, Now - 100)});
    const StoredSettings before = settings.load(56);
    // Stays open over the wipe and the reopening. column() finishes its statement before
    // returning, so no read is left pending and the next call sees the newest committed state.
    storetest::RawDb raw(m_file);
    // hex() makes the raw bytes comparable as text, and the type is included too, so a value
    // restored with another type would not pass as equal.
    const QByteArray everything = "SELECT key || '|' || name || '|' || type || '|' || hex(data) FROM reg_value "
                                  "ORDER BY key, name";
    const QStringList rowsBefore = raw.column(everything);

    // The returned bytes are the only copy of what was wiped that this test keeps, and all that
    // restoreWiped() gets back later.
    const QByteArray removed = UndoStore(*m_database).wipe(0);
    QVERIFY(!removed.isEmpty());
    reopen();
    SettingsStore(*m_database).checkVersion(nullptr);
    const StoredSettings wiped = SettingsStore(*m_database).load(56);
    QVERIFY(!wiped.slots[3].killTime && !wiped.slots[4].name && !wiped.alarmFlags);
    QCOMPARE(GuildStore(*m_database).settings(), GuildStore::Settings{});
    QVERIFY(HistoryStore(*m_database).entries().empty());  // the history goes too

    // Written after the wipe: newer than what the wipe removed, so it stays.
    SettingsStore(*m_database).writeKillTime(55, Now);
    UndoStore(*m_database).restoreWiped(removed, 0);
    reopen();
    const StoredSettings restored = SettingsStore(*m_database).load(56);
    QCOMPARE(restored.slots[3].killTime, before.slots[3].killTime);
    QCOMPARE(restored.slots[4].name, before.slots[4].name);
    QCOMPARE(restored.slots[4].respawnMinutes, std::optional<qint32>(30));
    QCOMPARE(restored.alarmFlags, before.alarmFlags);
    QCOMPARE(restored.alarmFile, before.alarmFile);
    QCOMPARE(restored.slots[55].killTime, std::optional<qint64>(Now));
    QCOMPARE(GuildStore(*m_database).settings().guild, QStringLiteral("draci"));
    // Byte for byte, but for the kill time written since.
    QStringList rowsAfter = raw.column(everything);
    // Matches the kill time of slot 55 alone; the closing bar keeps longer names that begin with
    // 55 out. The row is taken from both lists because its value rightly differs.
    const QString newer = QStringLiteral("Software\\Quorvantel\\zabit|55|");
    rowsAfter.erase(std::remove_if(rowsAfter.begin(), rowsAfter.end(), [&](const QString &row) { return row.startsWith(newer); }),
                    rowsAfter.end());
    QStringList expected = rowsBefore;
    expected.erase(std::remove_if(expected.begin(), expected.end(), [&](const QString &row) { return row.startsWith(newer); }),
                   expected.end());
    QCOMPARE(rowsAfter, expected);
}

void TestHistory::wipeOfNoStoreDoesNothing()
{
    {
        Registry registry(*m_database);
        // Takes away even what init() stored, so there is no root key at all when the wipe begins.
        QVERIFY(registry.DeleteKey(StoreLayout::RootKey));
    }
    QVERIFY(UndoStore(*m_database).wipe(0).isEmpty());
    Registry registry(*m_database);
    // An empty result is not enough: the wipe must not have created the root key while looking for
    // something to remove.
    QVERIFY(!registry.KeyExists(StoreLayout::RootKey));
}

// Runs the tests on a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestHistory)
#include "tst_history.moc"
