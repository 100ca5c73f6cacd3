// Opening the store: it always opens. A file that cannot be written gives a
// store in memory with what could be read, and one Czech notice; a damaged
// file, or one whose tables are not ours, is moved aside without anything in
// it being run; new folders and files are private to their owner.

#include "StoreTestSupport.h"

#include "store/Registry.h"
#include "store/SqlStatement.h"
#include "store/StoreDatabase.h"
#include "store/StoreError.h"
#include "store/StoreLayout.h"
#include "store/UndoStore.h"

#include <QDateTime>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace storetest;

namespace {

// Registry takes paths with a leading backslash, while the key column holds them without it, as
// the raw SQL in the tests below shows.
const QString Key = QStringLiteral("\\Software\\Quorvantel\\zabit");
const QString Name = QStringLiteral("\\Software\\Quorvantel\\jmeno");

// A store holding kill time "1" = 1234 and name "1" = "Drak", closed
// properly, as the program leaves it; with `walLeft` the name is only in the
// WAL, as a program killed after writing it leaves it.
void plantStore(const QString &path, bool walLeft = false)
{
    {
        // The program's own classes create the file, so its tables are exactly the ones the store
        // expects. The block closes this connection before the raw one opens.
        StoreDatabase store(path);
        Registry reg(store);
        QVERIFY(reg.OpenKey(Key, true));
        reg.WriteInteger(QStringLiteral("1"), 1234);
        QVERIFY(reg.OpenKey(Name, true));
        // A placeholder, replaced by "Drak" through the raw connection below. A reader that misses
        // that last write sees "Drak?" and fails holdsPlantedValues().
        reg.WriteString(QStringLiteral("1"), QStringLiteral("Drak?"));
        QVERIFY(!store.inMemory());
    }
    RawDb raw(path);
    // Closing the last connection normally copies the WAL into the main file and deletes it. With
    // this switch set, the WAL file stays behind and the main file still says "Drak?".
    if (walLeft)
        QCOMPARE(sqlite3_db_config(raw.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr), SQLITE_OK);
    // Text is stored as UTF-8 bytes with one closing zero, so the raw update has to add char(0)
    // itself. The pattern matches the name key and leaves the kill time alone.
    QCOMPARE(raw.exec("UPDATE reg_value SET data = CAST('Drak' || char(0) AS BLOB) WHERE key LIKE '%jmeno'"),
             SQLITE_OK);
    // Exactly one row must change, or the planted store is not what the tests assume.
    QCOMPARE(int(sqlite3_changes(raw.get())), 1);
}

bool holdsPlantedValues(StoreDatabase &store)
{
    // The order of the chain matters: one Registry object is moved from the kill time key to the
    // name key, so the integer is read before the second OpenKey(). The first step that fails ends
    // the chain with false, so a missing value is not read.
    Registry reg(store);
    return reg.OpenKey(Key, false) && reg.ValueExists(QStringLiteral("1"))
           && reg.ReadInteger(QStringLiteral("1")) == 1234 && reg.OpenKey(Name, false)
           && reg.ReadString(QStringLiteral("1")) == QStringLiteral("Drak");
}

// Every file of a folder with its bytes.
QMap<QString, QByteArray> folderContents(const QString &folder)
{
    // Comparing two of these maps compares names as well as bytes, so a new -wal, -shm or -journal
    // file shows up just like a changed store. Subfolders are not entered.
    QMap<QString, QByteArray> out;
    const QDir dir(folder);
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden))
        out.insert(name, fileBytes(dir.filePath(name)));
    return out;
}

QStringList movedAside(const QString &path)
{
    const QFileInfo file(path);
    // A recovery renames the store to its own name plus ".poskozeno-" and a time stamp. Side files
    // moved along with it are left out below, so one recovery counts as one entry, and the result
    // holds full paths.
    QStringList found = file.dir().entryList({file.fileName() + QStringLiteral(".poskozeno-*")}, QDir::Files);
    QStringList mains;
    for (const QString &name : found) {
        if (!name.endsWith(QLatin1String("-wal")) && !name.endsWith(QLatin1String("-shm"))
            && !name.endsWith(QLatin1String("-journal")))
            mains.append(file.dir().filePath(name));
    }
    return mains;
}

// Opens `store`, which must not throw.
bool opens(StoreDatabase &store)
{
    // A StoreError becomes a logged false, so that callers can go on to clean up or fail by their
    // own check. Exceptions of other types pass through.
    try {
        return store.connection() != nullptr;
    } catch (const StoreError &error) {
        qWarning("connection() threw: %s", error.what());
        return false;
    }
}

// Writes work and are read back, in a transaction and without.
void writesWork(StoreDatabase &store)
{
    Registry reg(store);
    {
        // The two writes become lasting with commit(); the reads and the delete after the block
        // run outside any transaction of this helper.
        SqlTransaction transaction(store);
        QVERIFY(reg.OpenKey(Key, true));
        reg.WriteInteger(QStringLiteral("7"), 77);
        reg.WriteInteger(QStringLiteral("8"), 88);
        transaction.commit();
    }
    QCOMPARE(reg.ReadInteger(QStringLiteral("7")), 77);
    QCOMPARE(reg.ReadInteger(QStringLiteral("8")), 88);
    // Value 8 is deleted again but 7 stays. unwritableStoreWorksInMemory() relies on that when it
    // checks that 7 did not get into the file.
    QVERIFY(reg.DeleteValue(QStringLiteral("8")));
    QVERIFY(!reg.ValueExists(QStringLiteral("8")));
}

mode_t modeOf(const QString &path)
{
    struct stat info {};
    // A path that cannot be examined gives 0, which matches none of the modes the tests expect, so
    // a missing file fails the comparison.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    // Drops the file type bits and keeps the permissions with setuid, setgid and sticky: a regular
    // file's 0100600 becomes 0600.
    return info.st_mode & 07777;
}

} // namespace

// The tests share no members: those that touch the disk work in a temporary folder of their own,
// so they can run alone or in any order.
class TestStoreOpen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void unwritableStoreWorksInMemory_data();
    void unwritableStoreWorksInMemory();
    void lockedStoreWorksInMemory();
    void schemaNotOursIsMovedAside_data();
    void schemaNotOursIsMovedAside();
    void sameSchemaWrittenOtherwiseIsKept();
    void damagedStoreIsMovedAsideWithItsJournal();
    void recoveriesInOneSecondKeepEveryFile();
    void newFolderAndFileArePrivate_data();
    void newFolderAndFileArePrivate();
    void existingFolderAndFileKeepTheirModes();
    void failureReasonsAreCzech_data();
    void failureReasonsAreCzech();
    void craftedUndoCountersReadTheNewestOnly_data();
    void craftedUndoCountersReadTheNewestOnly();
    void wipeStepsAreNeverStored();
    void importStepsAlarmPart_data();
    void importStepsAlarmPart();
};

void TestStoreOpen::unwritableStoreWorksInMemory_data()
{
    // The layout selects what is on disk before opening, the reason is a fragment the notice must
    // contain, and keepsData says whether the store in memory starts with the planted values or
    // empty.
    QTest::addColumn<QString>("layout");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("keepsData");
    // Here the file alone is read-only and its folder stays writable; in the other rows the folder
    // is made read-only.
    QTest::newRow("read-only file") << QStringLiteral("file") << QStringLiteral("soubor je jen pro čtení") << true;
    QTest::newRow("read-only folder") << QStringLiteral("folder") << QStringLiteral("do jeho složky") << true;
    QTest::newRow("read-only folder, last write only in the WAL")
        << QStringLiteral("folder, wal") << QStringLiteral("do jeho složky") << true;
    QTest::newRow("no store yet in a read-only folder")
        << QStringLiteral("empty folder") << QStringLiteral("do jeho složky") << false;
    QTest::newRow("folder that cannot be made")
        << QStringLiteral("missing folder") << QStringLiteral("nelze vytvořit") << false;
    // Renaming a file needs write permission on its folder, so in a read-only folder the damaged
    // store has to stay where it is.
    QTest::newRow("damaged store that cannot be moved aside")
        << QStringLiteral("damaged") << QStringLiteral("nelze ho přesunout stranou") << false;
}

void TestStoreOpen::unwritableStoreWorksInMemory()
{
    QFETCH(QString, layout);
    QFETCH(QString, reason);
    QFETCH(bool, keepsData);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("Quorvantel"));
    QVERIFY(QDir().mkdir(folder));
    QString path = folder + QStringLiteral("/store.sqlite");
    if (layout == QLatin1String("file") || layout == QLatin1String("folder"))
        plantStore(path);
    if (layout == QLatin1String("folder, wal")) {
        plantStore(path, true);
        // Makes sure the row tests what its name says: the last write really is still in a WAL
        // file with content.
        QVERIFY(QFileInfo(path + QStringLiteral("-wal")).size() > 0);
    }
    if (layout == QLatin1String("damaged"))
        QVERIFY(writeFile(path, garbage(1)));
    // Two folder levels are missing under a folder that will be read-only, so not even the first
    // of them can be created.
    if (layout == QLatin1String("missing folder"))
        path = folder + QStringLiteral("/nova/hlubsi/store.sqlite");
    // Taken before the folder is made read-only and before the store is opened, so it is the state
    // that opening, writing and closing must leave behind.
    const QMap<QString, QByteArray> before = folderContents(folder);

    ReadOnly readOnly;
    QString error;
    QVERIFY2(readOnly.apply(layout == QLatin1String("file") ? path : folder, &error), qPrintable(error));
    // The rows that expect readable data are the same ones that planted a store, so the flag also
    // decides about the second opening at the end.
    const bool planted = keepsData;

    {
        StoreDatabase store(path);
        QVERIFY(opens(store));
        QVERIFY(store.inMemory());
        // SQLite reports "memory" for a database held in memory, so this asks the connection
        // itself and not just the store's own flag.
        QCOMPARE(store.journalMode(), QStringLiteral("memory"));
        const QString notice = store.takeRecoveryNotice();
        QVERIFY2(notice.contains(QStringLiteral("„") + QDir::toNativeSeparators(path) + QStringLiteral("“")),
                 qPrintable(notice));
        QVERIFY2(notice.contains(reason), qPrintable(notice));
        QVERIFY2(notice.contains(QStringLiteral("jen v paměti")), qPrintable(notice));
        QVERIFY2(notice.contains(QStringLiteral("neuloží")), qPrintable(notice));
        QVERIFY2(notice.contains(keepsData ? QStringLiteral("s dosavadním nastavením")
                                           : QStringLiteral("s prázdným nastavením")),
                 qPrintable(notice));
        // No row may claim that the file was moved, not even the damaged one, where the move was
        // tried and failed.
        QVERIFY2(!notice.contains(QStringLiteral("přesunut")), qPrintable(notice));
        // Taking the notice empties it, so a second call returns an empty string.
        QCOMPARE(store.takeRecoveryNotice(), QString());

        // In the WAL row this passes only if the WAL was read as well, since the main file alone
        // still holds "Drak?". Where nothing could be read, the kill time key must not exist.
        if (keepsData)
            QVERIFY(holdsPlantedValues(store));
        else
            QVERIFY(!Registry(store).KeyExists(Key));
        writesWork(store);
        QCOMPARE(store.takeRecoveryNotice(), QString());  // never repeated
        // Checked while the store is still open, when side files made by SQLite would be visible.
        QCOMPARE(folderContents(folder), before);
        QVERIFY(movedAside(path).isEmpty());
    }
    // The store above is closed by now. Permissions must be back before the second opening, which
    // expects a normal store on disk.
    readOnly.undo();
    // Nothing reached the file: opened normally now, it holds what it held.
    QCOMPARE(folderContents(folder), before);
    if (planted) {
        StoreDatabase again(path);
        QVERIFY(!again.inMemory());
        QVERIFY(holdsPlantedValues(again));
        Registry reg(again);
        QVERIFY(reg.OpenKey(Key, false));
        // Value 7 was written by writesWork() into memory and must be gone with it.
        QVERIFY(!reg.ValueExists(QStringLiteral("7")));
        QCOMPARE(again.takeRecoveryNotice(), QString());
    }
}

void TestStoreOpen::lockedStoreWorksInMemory()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("store.sqlite"));
    plantStore(path);
    // Another program holds the file locked (with a rollback journal, where
    // that keeps readers out too) for longer than the store waits.
    RawDb holder(path);
    // In WAL mode a writer does not keep readers out. The journal mode has to change before the
    // transaction begins, because SQLite does not switch to or from WAL inside one.
    QCOMPARE(holder.exec("PRAGMA journal_mode=DELETE"), SQLITE_OK);
    // EXCLUSIVE takes the lock at once instead of at the first write, so the transaction can stay
    // empty and the file's bytes do not change.
    QCOMPARE(holder.exec("BEGIN EXCLUSIVE"), SQLITE_OK);
    const QByteArray before = fileBytes(path);
    {
        StoreDatabase store(path);
        QVERIFY(opens(store));
        QVERIFY(store.inMemory());
        const QString notice = store.takeRecoveryNotice();
        QVERIFY2(notice.contains(QDir::toNativeSeparators(path)), qPrintable(notice));
        QVERIFY2(notice.contains(QStringLiteral("používá jiný program")), qPrintable(notice));
        // A locked file cannot even be read, so unlike the read-only cases the store in memory
        // starts empty.
        QVERIFY2(notice.contains(QStringLiteral("s prázdným nastavením jen v paměti")), qPrintable(notice));
        writesWork(store);
        QCOMPARE(store.takeRecoveryNotice(), QString());
        // Ends the lock while the store is open; the write of value 9 that follows must still go
        // to memory.
        QCOMPARE(holder.exec("COMMIT"), SQLITE_OK);
        // Once the lock is gone this run still stays in memory.
        Registry reg(store);
        QVERIFY(reg.OpenKey(Key, true));
        reg.WriteInteger(QStringLiteral("9"), 99);
        QVERIFY(store.inMemory());
    }
    // The unchanged bytes cover the writes made during the lock and the one after it. The reopened
    // store then has the planted values and no value 9.
    QCOMPARE(fileBytes(path), before);
    StoreDatabase again(path);
    QVERIFY(holdsPlantedValues(again));
    Registry reg(again);
    QVERIFY(reg.OpenKey(Key, false));
    QVERIFY(!reg.ValueExists(QStringLiteral("9")));
}

void TestStoreOpen::schemaNotOursIsMovedAside_data()
{
    // Each change is run on a store made by plantStore(), which is otherwise accepted, so the
    // change alone must be the reason for moving it. plantStore() stores no version, so the rows
    // that insert one meet no duplicate key.
    QTest::addColumn<QByteArray>("change");
    QTest::newRow("extra table") << QByteArray("CREATE TABLE cizi (x)");
    QTest::newRow("extra column") << QByteArray("ALTER TABLE reg_value ADD COLUMN navic TEXT");
    QTest::newRow("extra index") << QByteArray("CREATE INDEX podle_dat ON reg_value (data)");
    // The same table without COLLATE NOCASE: paths differing in case would then be different keys.
    QTest::newRow("key compared with case")
        << QByteArray("DROP TABLE reg_key; CREATE TABLE reg_key (path TEXT PRIMARY KEY) WITHOUT ROWID");
    // Without WITHOUT ROWID, SQLite keeps the text primary key in a separate automatic index, so
    // the schema has an additional entry.
    QTest::newRow("ordinary table with its autoindex")
        << QByteArray("DROP TABLE reg_key; CREATE TABLE reg_key (path TEXT PRIMARY KEY COLLATE NOCASE)");
    // This trigger would fire on the first value written, and the row it adds is what the test
    // looks for afterwards.
    QTest::newRow("trigger") << QByteArray("CREATE TRIGGER podstrceny AFTER INSERT ON reg_value BEGIN "
                                           "INSERT OR IGNORE INTO reg_key (path) VALUES ('podstrceno'); END");
    QTest::newRow("trigger on reading keys")
        << QByteArray("CREATE TRIGGER podstrceny BEFORE INSERT ON reg_key BEGIN "
                      "INSERT OR IGNORE INTO reg_value VALUES ('podstrceno', 'x', 4, x'01000000'); END");
    QTest::newRow("view") << QByteArray("CREATE VIEW pohled AS SELECT * FROM reg_value");
    // The schema version is the one value a start cannot skip: stored as
    // anything but a DWORD, the store is not ours.
    QTest::newRow("version as text")
        << QByteArray("INSERT INTO reg_value VALUES ('Software\\Quorvantel', 'verze', 1, x'313400')");
    // Keys and names compare without case, so this row is the version value too and has to be
    // found under this spelling.
    QTest::newRow("version as text, names in capitals")
        << QByteArray("INSERT INTO reg_value VALUES ('SOFTWARE\\QUORVANTEL', 'VERZE', 1, x'313400')");
    // The type is right and the value would be 14, but a DWORD has four bytes and this has two.
    QTest::newRow("version of two bytes")
        << QByteArray("INSERT INTO reg_value VALUES ('Software\\Quorvantel', 'verze', 4, x'0e00')");
}

void TestStoreOpen::schemaNotOursIsMovedAside()
{
    QFETCH(QByteArray, change);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("store.sqlite"));
    plantStore(path);
    {
        RawDb raw(path);
        QString error;
        QVERIFY2(raw.exec(change, &error) == SQLITE_OK, qPrintable(error));
    }
    const QByteArray planted = fileBytes(path);
    // With no WAL left, the main file holds the whole planted store, so its bytes are enough to
    // compare with the file moved aside.
    QVERIFY(!QFileInfo::exists(path + QStringLiteral("-wal")));

    StoreDatabase store(path);
    QVERIFY(opens(store));
    QVERIFY(!store.inMemory());
    // A schema that is not ours is reported like a damaged file: the store itself works on disk,
    // and the notice names the place the old file was moved to.
    const QString notice = store.takeRecoveryNotice();
    QVERIFY2(notice.contains(QStringLiteral("přesunut do")), qPrintable(notice));
    const QStringList moved = movedAside(path);
    QCOMPARE(moved.size(), 1);
    QVERIFY2(notice.contains(QDir::toNativeSeparators(moved.first())), qPrintable(notice));
    // Moved as it was: nothing planted in it ran.
    QCOMPARE(fileBytes(moved.first()), planted);

    // A fresh store of exactly our tables, and writes run no planted code.
    QVERIFY(!holdsPlantedValues(store));
    // Has to come before the checks below: its inserts are what would fire a planted trigger, had
    // one survived into the new store.
    writesWork(store);
    RawDb fresh(path, SQLITE_OPEN_READONLY);
    // WITHOUT ROWID tables have no separate index entry for their primary key, so a fresh store
    // lists these two names and nothing else.
    QCOMPARE(fresh.column("SELECT name FROM sqlite_master ORDER BY name"),
             (QStringList{QStringLiteral("reg_key"), QStringLiteral("reg_value")}));
    QCOMPARE(fresh.column("SELECT count(*) FROM reg_key WHERE path = 'podstrceno'"),
             QStringList{QStringLiteral("0")});
    QCOMPARE(fresh.column("SELECT count(*) FROM reg_value WHERE key = 'podstrceno'"),
             QStringList{QStringLiteral("0")});
}

void TestStoreOpen::sameSchemaWrittenOtherwiseIsKept()
{
    // The same tables, written by another tool on one line and in other case:
    // the store is ours and stays.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("store.sqlite"));
    {
        RawDb raw(path);
        QString error;
        // SQLite keeps the text of a CREATE statement largely as written, so spacing and case here
        // differ from the store's own tables while columns, types, collations and keys are the
        // same. The planted DWORD D2 04 00 00 is 0x04D2, or 1234.
        QVERIFY2(raw.exec("create table reg_key(path text primary key collate nocase)without rowid;"
                          "CREATE TABLE IF NOT EXISTS reg_value (key TEXT NOT NULL COLLATE NOCASE, name TEXT "
                          "NOT NULL COLLATE NOCASE, type INTEGER NOT NULL, data BLOB NOT NULL,\n\tPRIMARY KEY "
                          "(key, name)) WITHOUT ROWID;"
                          "INSERT INTO reg_key VALUES ('Software'), ('Software\\Quorvantel'),"
                          " ('Software\\Quorvantel\\zabit');"
                          "INSERT INTO reg_value VALUES ('Software\\Quorvantel\\zabit', '1', 4, x'D2040000')",
                          &error)
                     == SQLITE_OK,
                 qPrintable(error));
    }
    StoreDatabase store(path);
    QVERIFY(opens(store));
    // No notice and no file moved aside: the store was taken as it is, and the kill time read
    // below comes from the original file.
    QCOMPARE(store.takeRecoveryNotice(), QString());
    QVERIFY(movedAside(path).isEmpty());
    Registry reg(store);
    QVERIFY(reg.OpenKey(Key, false));
    QCOMPARE(reg.ReadInteger(QStringLiteral("1")), 1234);
}

void TestStoreOpen::damagedStoreIsMovedAsideWithItsJournal()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("store.sqlite"));
    QVERIFY(writeFile(path, garbage(1)));
    // The WAL belongs to the damaged file, so it must move under the same new name plus "-wal" and
    // not stay beside the fresh store.
    QVERIFY(writeFile(path + QStringLiteral("-wal"), garbage(2, 5000)));
    StoreDatabase store(path);
    QVERIFY(opens(store));
    QVERIFY(!store.inMemory());
    const QStringList moved = movedAside(path);
    // movedAside() leaves out side files, so the store and its WAL count as one recovery.
    QCOMPARE(moved.size(), 1);
    QCOMPARE(fileBytes(moved.first()), garbage(1));
    QCOMPARE(fileBytes(moved.first() + QStringLiteral("-wal")), garbage(2, 5000));
    const QString notice = store.takeRecoveryNotice();
    // The notice must give the full new path inside the Czech quotes, so the user can find the old
    // file.
    QVERIFY2(notice.contains(QStringLiteral("Byl přesunut do „%1“").arg(QDir::toNativeSeparators(moved.first()))),
             qPrintable(notice));
    QVERIFY2(notice.contains(QStringLiteral("novým, prázdným nastavením")), qPrintable(notice));
    writesWork(store);
    QCOMPARE(store.takeRecoveryNotice(), QString());
}

void TestStoreOpen::recoveriesInOneSecondKeepEveryFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("store.sqlite"));
    // Names the recoveries of the next seconds would take first are taken: a
    // file of an earlier recovery, and a journal file of another.
    const QDateTime now = QDateTime::currentDateTime();
    QStringList decoys;
    // The name of a recovery depends on the second in which it runs. Decoys for five seconds from
    // now cover a test that crosses into the next second.
    for (int second = 0; second < 5; ++second) {
        const QString base = path + QStringLiteral(".poskozeno-")
                             + now.addSecs(second).toString(QStringLiteral("yyyyMMdd-HHmmss"));
        // The plain name is taken, and for the name ending in "-2" its WAL file is taken. A
        // recovery must therefore check the side names as well before it picks a name, or it could
        // mix its files with those of another.
        decoys << base << base + QStringLiteral("-2-wal");
    }
    for (const QString &decoy : decoys)
        QVERIFY(writeFile(decoy, "decoy"));

    QSet<QByteArray> expected;
    for (int round = 0; round < 2; ++round) {
        // Puts new garbage over the fresh store that the previous round left at the path. That
        // round's store object is closed by then, as it lives inside the loop body.
        QVERIFY(writeFile(path, garbage(round)));
        expected.insert(garbage(round));
        StoreDatabase store(path);
        QVERIFY(opens(store));
        QVERIFY(!store.inMemory());
        QVERIFY(store.takeRecoveryNotice().contains(QStringLiteral("přesunut do")));
    }
    // The new names depend on the clock, so the files are compared by content: both damaged stores
    // must still be there, neither overwritten by the other.
    QSet<QByteArray> kept;
    for (const QString &moved : movedAside(path)) {
        if (!decoys.contains(moved))
            kept.insert(fileBytes(moved));
    }
    QCOMPARE(kept, expected);
    for (const QString &decoy : decoys)
        QCOMPARE(fileBytes(decoy), QByteArray("decoy"));
}

void TestStoreOpen::newFolderAndFileArePrivate_data()
{
    // Under umask 077 new files are private anyway. Under 0, a folder made with mode 0777 stays
    // 0777, and under 022 it becomes 0755, so in those rows the store itself has to ask for the
    // narrower modes.
    QTest::addColumn<int>("mask");
    QTest::newRow("umask 022") << 022;
    QTest::newRow("umask 000") << 0;
    QTest::newRow("umask 077") << 077;
}

void TestStoreOpen::newFolderAndFileArePrivate()
{
    QFETCH(int, mask);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Neither this folder nor the one below it exists yet, and both must come out as 0700, not
    // just the innermost.
    const QString top = dir.filePath(QStringLiteral("nova"));
    const QString path = top + QStringLiteral("/Quorvantel/store.sqlite");
    // The umask belongs to the whole process. It is put back right after opening and before the
    // first QVERIFY, because a failed check returns from the function and would leave the mask set
    // for later tests. That is why the result of opens() is kept in a variable first.
    const mode_t previous = ::umask(mode_t(mask));
    {
        StoreDatabase store(path);
        const bool opened = opens(store);
        ::umask(previous);
        QVERIFY(opened);
        QVERIFY(!store.inMemory());
        writesWork(store);
        QCOMPARE(modeOf(top), mode_t(0700));
        QCOMPARE(modeOf(top + QStringLiteral("/Quorvantel")), mode_t(0700));
        QCOMPARE(modeOf(path), mode_t(0600));
        // The side files are checked only if they exist, since which of them are present depends
        // on the journal mode in use.
        for (const char *side : {"-wal", "-shm"}) {
            const QString file = path + QLatin1String(side);
            if (QFileInfo::exists(file))
                QCOMPARE(modeOf(file), mode_t(0600));
        }
    }
    QCOMPARE(modeOf(dir.path()), mode_t(0700));  // QTemporaryDir's, untouched
}

void TestStoreOpen::existingFolderAndFileKeepTheirModes()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("Quorvantel"));
    QVERIFY(QDir().mkdir(folder));
    // chmod sets the mode exactly, whereas a mode given at creation would be cut by the umask.
    QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    const QString path = folder + QStringLiteral("/store.sqlite");
    plantStore(path);
    // Set after plantStore(), which creates the file as private. 0644 and 0755 differ from the
    // 0600 and 0700 of new files, so a store that tightened existing modes on opening would be
    // noticed.
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0644), 0);
    StoreDatabase store(path);
    QVERIFY(opens(store));
    QVERIFY(holdsPlantedValues(store));
    QCOMPARE(modeOf(folder), mode_t(0755));
    QCOMPARE(modeOf(path), mode_t(0644));
}

void TestStoreOpen::failureReasonsAreCzech_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("reason");
    QTest::newRow("read-only") << SQLITE_READONLY << QStringLiteral("jen pro čtení");
    // An extended code carries its primary code in the low byte: this one is 1032, or 4 * 256 + 8,
    // and 8 is SQLITE_READONLY. It must give the same reason as the plain code, as must the busy
    // snapshot row below.
    QTest::newRow("read-only, moved") << SQLITE_READONLY_DBMOVED << QStringLiteral("jen pro čtení");
    QTest::newRow("disk full") << SQLITE_FULL << QStringLiteral("na disku není volné místo");
    QTest::newRow("busy") << SQLITE_BUSY << QStringLiteral("zamkla jiná spuštěná kopie programu");
    QTest::newRow("busy snapshot") << SQLITE_BUSY_SNAPSHOT << QStringLiteral("zamkla jiná spuštěná kopie");
    QTest::newRow("locked") << SQLITE_LOCKED << QStringLiteral("zamkla jiná spuštěná kopie");
    QTest::newRow("no permission") << SQLITE_PERM << QStringLiteral("chybí oprávnění");
    QTest::newRow("cannot open") << SQLITE_CANTOPEN << QStringLiteral("nelze otevřít");
    QTest::newRow("write error") << SQLITE_IOERR_WRITE << QStringLiteral("při čtení nebo zápisu na disk");
    QTest::newRow("corrupt") << SQLITE_CORRUPT << QStringLiteral("poškozený");
    QTest::newRow("not a database") << SQLITE_NOTADB << QStringLiteral("poškozený");
    // A code without a sentence of its own falls back to a general one that shows the number;
    // SQLITE_MISMATCH is 20.
    QTest::newRow("other") << SQLITE_MISMATCH << QStringLiteral("neočekávanou chybu (kód 20)");
}

void TestStoreOpen::failureReasonsAreCzech()
{
    QFETCH(int, code);
    QFETCH(QString, reason);
    // failure() only turns a code into an error, so the path does not need to exist and no
    // database has to be opened.
    const StoreDatabase store(QStringLiteral("/nikde/store.sqlite"));
    const StoreError error = store.failure(code);
    QCOMPARE(error.kind(), StoreError::Kind::Unavailable);
    QVERIFY2(error.message().contains(reason), qPrintable(error.message()));
    QVERIFY2(error.message().contains(QStringLiteral("„/nikde/store.sqlite“")), qPrintable(error.message()));
    // The English text SQLite has for the code must not appear in the message, whatever its case.
    QVERIFY2(!error.message().contains(QString::fromUtf8(sqlite3_errstr(code)), Qt::CaseInsensitive),
             qPrintable(error.message()));
}

void TestStoreOpen::craftedUndoCountersReadTheNewestOnly_data()
{
    QTest::addColumn<quint32>("first");
    QTest::addColumn<quint32>("cursor");
    QTest::addColumn<quint32>("end");
    // Claims 4294967294 steps, of which only the last, number 4294967294, is planted.
    QTest::newRow("first 1, end 2^32 - 1") << 1U << 0xFFFFFFFFU << 0xFFFFFFFFU;
    // The end is just above the signed 32-bit range, and the cursor lies far below the newest
    // steps that are read.
    QTest::newRow("first 0, end 2^31, cursor 1") << 0U << 1U << 0x80000000U;
    // The start is 4294967040 and the end 5, so there is no range to read and the result must be
    // empty.
    QTest::newRow("first past end") << 0xFFFFFF00U << 7U << 5U;
}

// Counters written by hand make a start read at most the stack's capacity of
// values (not 2^32), and the newest step there is still taken.
void TestStoreOpen::craftedUndoCountersReadTheNewestOnly()
{
    QFETCH(quint32, first);
    QFETCH(quint32, cursor);
    QFETCH(quint32, end);
    using namespace StoreLayout;
    QTemporaryDir dir;
    StoreDatabase database(dir.filePath(QStringLiteral("registr.sqlite")));
    UndoStep step{ActionKind::Kill, 1'700'000'000, {{3, TileState{}, TileState{1'700'000'000, false, {}}}}, {}, {}};
    {
        Registry registry(database);
        createRoot(registry);
        // The casts keep the 32 bits, so 0xFFFFFFFF is stored as -1. Loading has to take the
        // counters as unsigned again to find the planted step.
        registry.writeInteger(UndoKey, UndoFirstValue, qint32(first));
        registry.writeInteger(UndoKey, UndoCursorValue, qint32(cursor));
        registry.writeInteger(UndoKey, UndoEndValue, qint32(end));
        // The end counter is one past the newest step, so the single step goes under end - 1. The
        // condition also keeps that number from going below zero.
        if (end > first)
            registry.writeString(UndoKey, sequenceValueName(qint64(end) - 1), QString::fromUtf8(encodeUndoStep(step)));
    }
    const UndoStore::Loaded loaded = UndoStore(database).load();
    QVERIFY(int(loaded.steps.size()) <= UndoStack::Capacity);
    if (end > first) {
        QCOMPARE(loaded.steps.size(), std::size_t(1));
        QVERIFY(loaded.steps.front() == step);
        // Loading looks at the newest Capacity numbers. One of them holds the step and the others
        // are gaps, which are counted as unreadable.
        QCOMPARE(loaded.unreadable, UndoStack::Capacity - 1);
    } else {
        QVERIFY(loaded.steps.empty());
    }
    // The cursor must fit the steps actually loaded, however far out the stored one was.
    QVERIFY(loaded.cursor >= 0 && loaded.cursor <= int(loaded.steps.size()));
    // The gaps are dropped, and a new step goes after the kept one.
    UndoStore(database).dropOldest(loaded.unreadable);
    UndoStack stack;
    // The cursor is placed after the last step, so nothing counts as undone and push() has no
    // steps to cut off.
    stack.restore(loaded.steps, int(loaded.steps.size()));
    // The store gets the stack as it was before the step, and only then does the stack take the
    // step itself. The other tests keep the same order.
    UndoStore(database).push(stack, step);
    stack.push(step);
    QVERIFY(UndoStore(database).load().steps == stack.steps());
}

// A wipe's step stays in memory: the store holds the stack's other steps in
// order, and a wipe step an earlier version stored (with a full copy of what
// it wiped) is not taken back but dropped.
void TestStoreOpen::wipeStepsAreNeverStored()
{
    using namespace StoreLayout;
    QTemporaryDir dir;
    StoreDatabase database(dir.filePath(QStringLiteral("registr.sqlite")));
    {
        Registry registry(database);
        createRoot(registry);
    }
    // Makes a kill step for one slot, going from an empty tile to a kill at the given time;
    // distinct slots and times keep the steps distinguishable.
    const auto kill = [](int slot, qint64 at) {
        return UndoStep{ActionKind::Kill, at, {{slot, TileState{}, TileState{at, false, {}}}}, {}, {}};
    };
    UndoStack stack;
    std::vector<UndoStep> steps{UndoStep{ActionKind::Wipe, 1'700'000'000, {}, QByteArray("rows"), {kill(1, 1'699'999'000)}}};
    // The wipe step is put straight into the stack in memory, with the cursor after it; the store
    // has not seen it when the first push comes.
    stack.restore(std::move(steps), 1);
    for (const UndoStep &step : {kill(2, 1'700'000'010), kill(3, 1'700'000'020)}) {
        UndoStore(database).push(stack, step);
        stack.push(step);
    }
    UndoStore::Loaded loaded = UndoStore(database).load();
    // The wipe is the first step in memory, so the stored list must equal the stack from its
    // second step on.
    QVERIFY(loaded.steps == std::vector<UndoStep>(stack.steps().begin() + 1, stack.steps().end()));
    // The stored cursor counts the two stored steps only, while the stack in memory stands at
    // three.
    QCOMPARE(loaded.cursor, 2);
    // An undo, then a new step: it replaces the undone one.
    UndoStore(database).moveCursor(-1);
    stack.undone();
    UndoStore(database).push(stack, kill(4, 1'700'000'030));
    stack.push(kill(4, 1'700'000'030));
    loaded = UndoStore(database).load();
    QVERIFY(loaded.steps == std::vector<UndoStep>(stack.steps().begin() + 1, stack.steps().end()));

    // A stored wipe step of an earlier version: a gap, dropped with the
    // older steps.
    Registry registry(database);
    // Overwrites one of the two stored steps by hand, which leaves one that can still be read.
    registry.writeString(UndoKey, sequenceValueName(1),
                         QStringLiteral(R"({"k":"vymazat","t":1700000000,"c":[],"w":"cm93cw=="})"));
    loaded = UndoStore(database).load();
    QCOMPARE(loaded.steps.size(), std::size_t(1));
    QCOMPARE(loaded.unreadable, 1);
    // The count reported by load() is the number of oldest entries to drop. Afterwards the planted
    // value itself must be gone, not merely skipped.
    UndoStore(database).dropOldest(loaded.unreadable);
    QVERIFY(!registry.readString(UndoKey, sequenceValueName(1)));
}

void TestStoreOpen::importStepsAlarmPart_data()
{
    QTest::addColumn<QByteArray>("stored");
    // False means the whole step is refused, not just its alarm part. The alarm column matters
    // only for rows that can be read.
    QTest::addColumn<bool>("readable");
    QTest::addColumn<bool>("alarm");  // read with an alarm part

    const QByteArray tile = R"("c":[{"s":0,"b":{"n":"A","r":60,"f":false,"i":""},"a":{"n":"B","r":60,"f":false,"i":""}}])";
    const QByteArray panel = R"("p":{"c":"3","e":false,"s":""})";
    // Builds an import step around the given alarm part; an empty one leaves out the comma too, so
    // the JSON stays valid. In the rows, the brace after the panel closes the alarm object, and
    // the last brace here closes the step.
    const auto import = [&](const QByteArray &alarm) {
        return QByteArray(R"({"k":"import","t":1700000000,)") + tile + (alarm.isEmpty() ? "" : "," + alarm) + "}";
    };
    QTest::newRow("an import stored before it carried alarm settings") << import({}) << true << false;
    // An empty "b" means that neither alarm value was stored before the import, which is valid and
    // differs from values that are empty.
    QTest::newRow("absent before, flags and file after")
        << import(R"("al":{"b":{},"a":{"c":"01","s":"/zvuky/a.wav"},)" + panel + "}") << true << true;
    // Both digits are valid ones but in the wrong order; the program writes "03", as the settings
    // store's test of stored bytes shows.
    QTest::newRow("checkboxy the program does not write")
        << import(R"("al":{"b":{},"a":{"c":"30"},)" + panel + "}") << false << false;
    QTest::newRow("checkboxy out of range") << import(R"("al":{"b":{},"a":{"c":"05"},)" + panel + "}") << false << false;
    QTest::newRow("checkboxy as a number") << import(R"("al":{"b":{},"a":{"c":3},)" + panel + "}") << false << false;
    QTest::newRow("soubor without checkboxy")
        << import(R"("al":{"b":{"s":"/a.wav"},"a":{"c":"0"},)" + panel + "}") << false << false;
    // One character over the limit, with everything else as in the valid row, so the length alone
    // is the reason to refuse it.
    QTest::newRow("soubor longer than the bound")
        << import(R"("al":{"b":{},"a":{"c":"01","s":")" + QByteArray(UndoStore::MaxAlarmFileLength + 1, 'a') + R"("},)"
                  + panel + "}")
        << false << false;
    QTest::newRow("no panel") << import(R"("al":{"b":{},"a":{"c":"0"}})") << false << false;
    QTest::newRow("panel without its enabled state")
        << import(R"("al":{"b":{},"a":{"c":"0"},"p":{"c":"3","s":""}})") << false << false;
    QTest::newRow("not an object") << import(R"("al":"03")") << false << false;
    // The alarm part is a complete, valid one. It is refused because the step is of another kind,
    // so this row is put together without the import helper.
    QTest::newRow("on a step that is not an import")
        << QByteArray(R"({"k":"ulozit","t":1700000000,)") + tile + R"(,"al":{"b":{},"a":{"c":"0"},)" + panel + "}}"
        << false << false;
}

// The alarm part of a stored import step is store content: read only when
// every part is what the program writes, within bounds; an older step
// without it still loads.
void TestStoreOpen::importStepsAlarmPart()
{
    QFETCH(QByteArray, stored);
    QFETCH(bool, readable);
    QFETCH(bool, alarm);
    const std::optional<UndoStep> step = decodeUndoStep(stored);
    QCOMPARE(step.has_value(), readable);
    // A refused step has nothing further to compare.
    if (!step)
        return;
    QCOMPARE(step->alarm.has_value(), alarm);
    // Encoding the step and decoding it again must give an equal step, alarm part included. Since
    // the step has a value here, a failed second decoding compares as unequal.
    QVERIFY(decodeUndoStep(encodeUndoStep(*step)) == step);
}

// Runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestStoreOpen)
#include "tst_storeopen.moc"
