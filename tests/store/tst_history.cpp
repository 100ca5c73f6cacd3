#include "store/GuildStore.h"
#include "store/HistoryStore.h"
#include "store/Registry.h"
#include "store/SettingsStore.h"
#include "store/StoreDatabase.h"
#include "store/StoreLayout.h"
#include "store/UndoStore.h"
#include "StoreTestSupport.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

Q_DECLARE_METATYPE(HistoryEntry)

namespace {

constexpr qint64 Now = 1'800'000'000;
constexpr qint64 Day = qint64(24) * 60 * 60;

HistoryEntry entry(qint64 at, int slot, ActionKind kind, std::optional<qint64> kill = {},
                   std::optional<qint64> previous = {}, const QString &player = {})
{
    return HistoryEntry{at, slot, QStringLiteral("Boss %1").arg(slot), kind, HistoryEntry::Step::Done,
                        kill, previous, player};
}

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
    void init();
    void cleanup();
    void entriesReadBackInOrder();
    void storedRubbishIsSkipped_data();
    void storedRubbishIsSkipped();
    void pruneKeepsThirtyDays();
    void undoStepsSurviveReopen();
    void undoKeepsTheNewestSteps();
    void wipeIsUndone();
    void wipeOfNoStoreDoesNothing();

private:
    // Closes and reopens the file, as a restart does.
    void reopen();

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<StoreDatabase> m_database;
    QString m_file;
};

void TestHistory::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_file = m_dir->filePath(QStringLiteral("registr.sqlite"));
    reopen();
    SettingsStore(*m_database).checkVersion(nullptr);
}

void TestHistory::cleanup()
{
    m_database.reset();
    m_dir.reset();
}

void TestHistory::reopen()
{
    m_database.reset();
    m_database = std::make_unique<StoreDatabase>(m_file);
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
    HistoryStore(*m_database).append({written.begin(), written.begin() + 2});
    HistoryStore(*m_database).append({written.begin() + 2, written.end()});
    reopen();
    QCOMPARE(HistoryStore(*m_database).entries(), written);
    QCOMPARE(historyActionText(written[2]), QStringLiteral("Zabit (cech)"));
    QCOMPARE(historyActionText(written[3]), QStringLiteral("Zpět: Vymazat registr"));
}

void TestHistory::storedRubbishIsSkipped_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("type");
    QTest::newRow("not JSON") << QByteArray("zabit;3\0", 8) << 1;
    QTest::newRow("unknown kind") << QByteArray(R"({"t":1800000000,"s":3,"k":"boom","u":0})") << 1;
    QTest::newRow("slot out of range") << QByteArray(R"({"t":1800000000,"s":99,"k":"zabit","u":0})") << 1;
    QTest::newRow("negative time") << QByteArray(R"({"t":-5,"s":3,"k":"zabit","u":0})") << 1;
    QTest::newRow("a number, not text") << QByteArray("\x01\x00\x00\x00", 4) << 4;
    QTest::newRow("longer than any entry")
        << QByteArray(R"({"t":1800000000,"s":3,"k":"zabit","u":0,"b":")") + QByteArray(5000, 'x') + "\"}" << 1;
}

void TestHistory::storedRubbishIsSkipped()
{
    QFETCH(QByteArray, data);
    QFETCH(int, type);
    HistoryStore history(*m_database);
    history.append({entry(Now - 10, 1, ActionKind::Kill, Now - 10)});
    {
        Registry registry(*m_database);
        QVERIFY(registry.OpenKey(StoreLayout::HistoryKey, true));
        registry.WriteRaw(QStringLiteral("0000000000"), RegType(type), data);
    }
    history.append({entry(Now, 2, ActionKind::Kill, Now)});
    const std::vector<HistoryEntry> read = history.entries();
    QCOMPARE(read.size(), std::size_t(2));
    QCOMPARE(read[0].slot, 1);
    QCOMPARE(read[1].slot, 2);
    // A long name from elsewhere is cut to what a row shows.
    HistoryEntry longName = entry(Now, 4, ActionKind::Kill, Now, {}, QString(500, u'n'));
    history.append({longName});
    QCOMPARE(history.entries().back().player.size(), HistoryStore::MaxNameLength);
}

void TestHistory::pruneKeepsThirtyDays()
{
    HistoryStore history(*m_database);
    history.append({entry(Now - 40 * Day, 1, ActionKind::Kill, Now - 40 * Day),
                    entry(Now - 31 * Day, 2, ActionKind::Wipe),
                    entry(Now - 30 * Day, 3, ActionKind::Kill, Now - 30 * Day),
                    entry(Now - Day, 4, ActionKind::Reset)});
    reopen();
    HistoryStore reopened(*m_database);
    QCOMPARE(reopened.pruneBefore(Now - HistoryStore::KeepSeconds), 2);
    QCOMPARE(reopened.pruneBefore(Now - HistoryStore::KeepSeconds), 0);
    const std::vector<HistoryEntry> kept = reopened.entries();
    QCOMPARE(kept.size(), std::size_t(2));
    QCOMPARE(kept[0].slot, 3);
    // New entries go after the kept ones.
    reopened.append({entry(Now, 5, ActionKind::Kill, Now)});
    QCOMPARE(reopened.entries().back().slot, 5);
}

void TestHistory::undoStepsSurviveReopen()
{
    UndoStack stack;
    const UndoStep save{ActionKind::Save, Now - 5, {{4, TileState{}, TileState{{}, false, {QStringLiteral("X"), 5, true, {}}}}}, {}};
    const UndoStep restart{ActionKind::AfterRestart,
                           Now,
                           {{1, TileState{}, TileState{Now, true, {QStringLiteral("A&B"), 30, false, QStringLiteral("h")}}},
                            {2, TileState{Now - 99, false, {}}, TileState{Now, true, {}}}},
                           {}};
    for (const UndoStep &step : {killStep(Now - 10, 3), save, restart}) {
        UndoStore(*m_database).push(stack, step);
        stack.push(step);
    }
    UndoStore(*m_database).moveCursor(-1);
    stack.undone();
    reopen();
    const UndoStore::Loaded loaded = UndoStore(*m_database).load();
    QCOMPARE(loaded.cursor, 2);
    QVERIFY(loaded.steps == stack.steps());

    // A new step after an undo replaces the step that could be redone.
    stack.restore(loaded.steps, loaded.cursor);
    UndoStore(*m_database).push(stack, killStep(Now + 1, 4));
    stack.push(killStep(Now + 1, 4));
    reopen();
    const UndoStore::Loaded again = UndoStore(*m_database).load();
    QCOMPARE(again.cursor, 3);
    QVERIFY(again.steps == stack.steps());
}

void TestHistory::undoKeepsTheNewestSteps()
{
    UndoStack stack;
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
    UndoStore(*m_database).dropOldest(stack.pruneBefore(Now + 10));
    loaded = UndoStore(*m_database).load();
    QCOMPARE(loaded.steps.front().at, Now + 10);
    QCOMPARE(loaded.cursor, int(loaded.steps.size()));
    storetest::RawDb raw(m_file);
    QCOMPARE(raw.column("SELECT count(*) FROM reg_value WHERE key = 'Software\\Quorvantel\\zpet'").value(0).toInt(),
             int(loaded.steps.size()) + 3);
}

void TestHistory::wipeIsUndone()
{
    SettingsStore settings(*m_database);
    settings.writeKillTime(3, Now - 100);
    settings.writeKillTime(55, Now - 50);
    settings.writeOverrides(4, {QStringLiteral("Můj & <boss>"), 30, true, QStringLiteral("h")},
                            {QStringLiteral("Boss"), 60, false, {}});
    settings.writeAlarm(AlarmFlags{true, true, false, true, false}, QStringLiteral("/tmp/zvuk.wav"));
    GuildStore(*m_database).writeSettings({QStringLiteral("mqtt://h:1883"), QStringLiteral("draci"), {},
                                           QStringLiteral("Honza"), {}, true});
    HistoryStore(*m_database).append({entry(Now - 100, 3, ActionKind::Kill, Now - 100)});
    const StoredSettings before = settings.load(56);
    storetest::RawDb raw(m_file);
    const QByteArray everything = "SELECT key || '|' || name || '|' || type || '|' || hex(data) FROM reg_value "
                                  "ORDER BY key, name";
    const QStringList rowsBefore = raw.column(everything);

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
        QVERIFY(registry.DeleteKey(StoreLayout::RootKey));
    }
    QVERIFY(UndoStore(*m_database).wipe(0).isEmpty());
    Registry registry(*m_database);
    QVERIFY(!registry.KeyExists(StoreLayout::RootKey));
}

QTEST_GUILESS_MAIN(TestHistory)
#include "tst_history.moc"
