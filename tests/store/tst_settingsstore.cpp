/*
 * Runs the settings store against a real SQLite file and checks the result through a second, raw
 * connection to the same file. init() builds a folder, database and store for each run of a test
 * and calls checkVersion(), so a test starts with the version as its one stored value. From there
 * a test either writes through m_store and compares the stored bytes and row counts, or plants
 * rows with raw SQL and looks at what load() and checkVersion() make of them. The raw connections
 * live for one helper call or block, beside the store's own open connection.
 */
#include "core/SlotModel.h"
#include "store/SettingsStore.h"
#include "store/StoreDatabase.h"
#include "store/StoreError.h"
#include "store/StoreLayout.h"
#include "StoreTestSupport.h"
#include "support/FakeClock.h"

#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

using namespace StoreLayout;

namespace {

// The stored bytes of value `name` under `key` (without the leading "\"),
// and its type; "<none>" when absent.
QString rawValue(const QString &file, const QString &key, const QString &name)
{
    storetest::RawDb db(file);
    // Rows keep the key path without its leading backslash, so mid(1) drops it. Quotes in the key
    // are doubled for SQL; the name goes in as it is, so callers pass plain names. A DWORD 14
    // comes back as "4:0E000000".
    const QStringList rows = db.column(
        QStringLiteral("SELECT type || ':' || hex(data) FROM reg_value WHERE key = '%1' AND name = '%2'")
            .arg(key.mid(1).replace(QLatin1Char('\''), QStringLiteral("''")), name)
            .toUtf8());
    return rows.isEmpty() ? QStringLiteral("<none>") : rows.first();
}

int valueCount(const QString &file)
{
    storetest::RawDb db(file);
    // Counts the rows of all keys, the version value included. With no result row, value(0) is an
    // empty string and the count reads as 0.
    return db.column("SELECT count(*) FROM reg_value").value(0).toInt();
}

} // namespace

// The settings store on real files: the exact bytes each value type is kept
// in, and one transaction per operation.
class TestSettingsStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void storedBytes_data();
    void storedBytes();
    void overridesOnlyWhereTheyDiffer();
    void failedThirdWriteLeavesNothing();
    void loadReadsEverythingBack();
    void longValuesAreSkippedAtStart();
    void outdatedStoreIsReplaced();

private:
    // The three objects are made in init() and deleted in cleanup(), which QTest calls around each
    // test function and, for data-driven tests, around each row.
    QTemporaryDir *m_dir = nullptr;
    StoreDatabase *m_database = nullptr;
    SettingsStore *m_store = nullptr;
    QString m_file;
};

void TestSettingsStore::init()
{
    m_dir = new QTemporaryDir;
    m_file = m_dir->filePath(QStringLiteral("registr.sqlite"));
    m_database = new StoreDatabase(m_file);
    m_store = new SettingsStore(*m_database);
    // On a new file this writes the schema version, the one row that valueCount() finds before a
    // test adds its own.
    m_store->checkVersion(nullptr);
}

void TestSettingsStore::cleanup()
{
    // Reverse order of creation: the store was built on a reference to the database, and the
    // database's file lies in the folder that QTemporaryDir removes when deleted.
    delete m_store;
    delete m_database;
    delete m_dir;
}

void TestSettingsStore::storedBytes_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("raw");  // type:hex
    QTest::newRow("schema version 14, DWORD") << RootKey << "verze" << "4:0E000000";
    // 1766453376 is 0x6949F080, so the lowest byte 80 comes first and 69 last.
    QTest::newRow("kill time, DWORD little-endian") << KillTimeKey << "3" << "4:80F04969";
    // 2402091264 is above the signed 32-bit limit of 2147483647. Its 32 bits are kept unchanged,
    // 0x8F2D0100 giving 00 01 2D 8F.
    QTest::newRow("kill time after 2038 keeps 32 bits") << KillTimeKey << "4" << "4:00012D8F";
    QTest::newRow("name, UTF-8 with one zero byte") << NameKey << "3" << "1:C5A0C3A966"
                                                                        "00";
    QTest::newRow("respawn minutes, DWORD") << RespawnKey << "3" << "4:2A000000";
    QTest::newRow("fixed flag, DWORD 1") << FixedKey << "3" << "4:01000000";
    QTest::newRow("hint, SZ") << HintKey << "3" << "1:3C623E2600";
    // alarmOn together with ringAtAverage is the text "03", bytes 30 33 and the closing zero;
    // customSound alone is "1" in loadReadsEverythingBack().
    QTest::newRow("alarm flags, SZ digits") << AlarmKey << "checkboxy" << "1:303300";
    QTest::newRow("alarm file, SZ") << AlarmKey << "soubor" << "1:2F612E77617600";
}

void TestSettingsStore::storedBytes()
{
    QFETCH(QString, key);
    QFETCH(QString, name);
    QFETCH(QString, raw);
    // All writes run again for each data row, on the fresh store from init(), and the row then
    // checks a single value. Slot 4 gets just a kill time, slot 3 everything.
    m_store->writeKillTime(3, 1766453376);   // 0x6949F080
    m_store->writeKillTime(4, 2402091264LL); // 0x8F2D0100, past 2038
    SlotSettings edited{QStringLiteral("Šéf"), 42, true, QStringLiteral("<b>&")};
    // All four fields differ from the defaults passed beside them; a field equal to its default
    // would leave no value to compare.
    m_store->writeOverrides(3, edited, SlotSettings{QStringLiteral("Atroce ra_fild02"), 240, false, QString()});
    AlarmFlags flags;
    flags.alarmOn = true;
    flags.ringAtAverage = true;
    m_store->writeAlarm(flags, QStringLiteral("/a.wav"));
    QCOMPARE(rawValue(m_file, key, name), raw);
}

void TestSettingsStore::overridesOnlyWhereTheyDiffer()
{
    const SlotSettings defaults{QStringLiteral("Baphomet"), 120, false, QStringLiteral("tip")};
    // The name differs from its default in case alone and is still stored, so the comparison is
    // case-sensitive. The equal minutes leave no value.
    m_store->writeOverrides(8, SlotSettings{QStringLiteral("baphomet"), 120, false, QStringLiteral("tip")}, defaults);
    QCOMPARE(rawValue(m_file, NameKey, QStringLiteral("8")), QStringLiteral("1:626170686F6D657400"));
    QCOMPARE(rawValue(m_file, RespawnKey, QStringLiteral("8")), QStringLiteral("<none>"));
    m_store->writeOverrides(8, defaults, defaults);  // back to the defaults deletes it
    QCOMPARE(rawValue(m_file, NameKey, QStringLiteral("8")), QStringLiteral("<none>"));
    QCOMPARE(valueCount(m_file), 1);  // only the version
}

void TestSettingsStore::failedThirdWriteLeavesNothing()
{
    m_store->writeKillTime(9, 1766453376);
    // A temporary trigger on the store's own connection refuses the third
    // value written by the next operation.
    sqlite3 *db = m_database->connection();
    // The trigger adds 1 to n for each insert and refuses the one that makes it 3. ABORT undoes
    // just the failing statement, so the two earlier rows disappear only if the operation's
    // transaction is rolled back. The temporary table and trigger belong to this connection and
    // are not part of the file. Slot 9's kill time was written earlier and is not counted.
    QCOMPARE(sqlite3_exec(db,
                          "CREATE TEMP TABLE writes(n INTEGER); INSERT INTO writes VALUES (0);"
                          "CREATE TEMP TRIGGER third BEFORE INSERT ON main.reg_value BEGIN"
                          "  UPDATE writes SET n = n + 1;"
                          "  SELECT RAISE(ABORT, 'injected') WHERE (SELECT n FROM writes) = 3;"
                          "END;",
                          nullptr, nullptr, nullptr),
             SQLITE_OK);
    const int before = valueCount(m_file);
    const SlotSettings defaults{QStringLiteral("Baphomet"), 120, false, QStringLiteral("tip")};
    bool thrown = false;
    try {
        // All four fields differ from the defaults, so there are enough inserts to reach the
        // refused third one.
        m_store->writeOverrides(9, SlotSettings{QStringLiteral("A"), 1, true, QStringLiteral("B")}, defaults);
    } catch (const StoreError &error) {
        thrown = true;
        // SQLite's own error text must not reach the message of the StoreError.
        QVERIFY2(!error.message().contains(QLatin1String("injected")), qPrintable(error.message()));
    }
    QVERIFY(thrown);
    QCOMPARE(valueCount(m_file), before);
    QCOMPARE(rawValue(m_file, NameKey, QStringLiteral("9")), QStringLiteral("<none>"));
    // The connection is usable again afterwards.
    sqlite3_exec(db, "DROP TRIGGER temp.third", nullptr, nullptr, nullptr);
    // With true the kill time is deleted too, which is the value of slot 9 that was there before
    // the failed write.
    m_store->deleteOverrides(9, true);
    QCOMPARE(rawValue(m_file, KillTimeKey, QStringLiteral("9")), QStringLiteral("<none>"));
}

void TestSettingsStore::loadReadsEverythingBack()
{
    m_store->writeKillTime(2, 1766453376);
    m_store->writeOverrides(2, SlotSettings{QStringLiteral("X"), 2000, true, QStringLiteral("Y")},
                            SlotSettings{QStringLiteral("Arc Angeling"), 60, false, QStringLiteral("Z")});
    AlarmFlags flags;
    flags.customSound = true;
    m_store->writeAlarm(flags, QStringLiteral("/x.wav"));
    const StoredSettings stored = m_store->load(56);
    QCOMPARE(stored.slots[2].killTime, std::optional<qint64>(1766453376));
    const SlotSettings settings = stored.slots[2].applyTo(SlotSettings{QStringLiteral("Arc Angeling"), 60, false, {}});
    // The 2000 minutes come back as 1440, the upper limit; the other fields return as written, in
    // place of the defaults.
    QCOMPARE(settings, (SlotSettings{QStringLiteral("X"), 1440, true, QStringLiteral("Y")}));
    QCOMPARE(stored.alarmFlags, std::optional<QString>(QStringLiteral("1")));
    QCOMPARE(stored.alarmFile, std::optional<QString>(QStringLiteral("/x.wav")));
    QVERIFY(stored.problems.isEmpty());
    // A slot that was not written has no kill time at all, rather than a kill time of 0.
    QVERIFY(!stored.slots[3].killTime);
}

void TestSettingsStore::longValuesAreSkippedAtStart()
{
    {
        storetest::RawDb db(m_file);
        // Slot 5 has the right type but 70000 bytes, more than the 65536 of 64 KiB. Slot 6 has a
        // DWORD type, with one byte, where a name is text.
        QCOMPARE(db.exec("INSERT INTO reg_key VALUES ('Software\\Quorvantel\\jmeno');"
                         "INSERT INTO reg_value VALUES ('Software\\Quorvantel\\jmeno', '5', 1, zeroblob(70000));"
                         "INSERT INTO reg_value VALUES ('Software\\Quorvantel\\jmeno', '6', 4, x'01');"),
                 SQLITE_OK);
    }
    const StoredSettings stored = m_store->load(56);
    // Neither row makes load() fail: both names are simply absent, with one problem noted for
    // each.
    QVERIFY(!stored.slots[5].name);
    QVERIFY(!stored.slots[6].name);
    QCOMPARE(stored.problems.size(), 2);
    QVERIFY2(stored.problems.first().contains(QLatin1String("64 KiB")), qPrintable(stored.problems.first()));
}

void TestSettingsStore::outdatedStoreIsReplaced()
{
    m_store->writeKillTime(1, 1766453376);
    {
        storetest::RawDb db(m_file);
        // 0D is version 13, one below the current 14. The store's own connection stays open
        // meanwhile, so checkVersion() has to see a change made by another connection.
        QCOMPARE(db.exec("UPDATE reg_value SET data = x'0D000000' WHERE name = 'verze'"), SQLITE_OK);
    }
    m_store->checkVersion(nullptr);
    // Replacing the store drops its kill times and writes the current version again.
    QCOMPARE(rawValue(m_file, KillTimeKey, QStringLiteral("1")), QStringLiteral("<none>"));
    QCOMPARE(rawValue(m_file, RootKey, QStringLiteral("verze")), QStringLiteral("4:0E000000"));
}

QTEST_GUILESS_MAIN(TestSettingsStore)
#include "tst_settingsstore.moc"
