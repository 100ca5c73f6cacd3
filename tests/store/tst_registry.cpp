/*
 * Drives keys, values, type checks and transactions through Registry objects working on a
 * StoreDatabase that is passed to them, over a SQLite file in a temporary directory. Qt Test runs
 * init before and cleanup after each test function, and for data-driven ones around each row, so
 * no row sees what another stored. Tests that must know what has reached the file open a second
 * StoreDatabase on the same path and read through it. Expected failures arrive as StoreError from
 * the current-key calls, or as an empty optional with a note from the keyed reads.
 */
#include "store/Registry.h"
#include "store/SqlStatement.h"
#include "store/StoreDatabase.h"
#include "store/StoreError.h"
#include "store/StoreLayout.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QVariant>

#include <sqlite3.h>

// The registry-style store on a real SQLite file.
class TestRegistry : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void openKeyCreatesParents();
    void openWithoutCreateNeedsTheKey();
    void keyExistsLeavesCurrentKey();
    void namesCompareWithoutCase();
    void valueNamesAreExact();
    void typedReads_data();
    void typedReads();
    void keyedReads_data();
    void keyedReads();
    void statementsAreFoundByTheirText();
    void emptyText();
    void textEndsAtFirstZero();
    void deleteKeyIsRecursive();
    void deleteValueReportsPresence();
    void writesAreCommittedAtOnce();
    void sqlTextIsOnlyData();
    void nestedTransactionsCommitTogether();
    void garbageFileIsMovedAside();
    void readOnlyFileReportsWrites();

private:
    // Usable only while m_dir is set, so between init and cleanup. A second connection built from
    // it reaches the same file as m_db.
    QString path() const { return m_dir->filePath(QStringLiteral("store.sqlite")); }
    // Declared before m_db because members are destroyed in reverse order: the connection closes
    // before the directory that holds its file goes.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<StoreDatabase> m_db;
};

void TestRegistry::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    // path() goes through m_dir, so the directory has to exist first.
    m_db = std::make_unique<StoreDatabase>(path());
}

void TestRegistry::cleanup()
{
    // The connection goes first: where an open file cannot be deleted, as on Windows, removing the
    // directory would otherwise fail.
    m_db.reset();
    m_dir.reset();
}

void TestRegistry::openKeyCreatesParents()
{
    Registry reg(*m_db);
    QVERIFY(!reg.KeyExists(QStringLiteral("\\Software\\Quorvantel")));
    // With true, OpenKey also makes the missing levels above the last one and moves the current
    // key to the end of the path.
    QVERIFY(reg.OpenKey(QStringLiteral("\\Software\\Quorvantel\\zabit"), true));
    QVERIFY(reg.KeyExists(QStringLiteral("\\Software")));
    QVERIFY(reg.KeyExists(QStringLiteral("\\Software\\Quorvantel")));
    QCOMPARE(reg.CurrentPath(), QStringLiteral("\\Software\\Quorvantel\\zabit"));
    // Relative paths resolve against the current key.
    QVERIFY(reg.OpenKey(QStringLiteral("inner"), true));
    QVERIFY(reg.KeyExists(QStringLiteral("\\Software\\Quorvantel\\zabit\\inner")));
}

void TestRegistry::openWithoutCreateNeedsTheKey()
{
    Registry reg(*m_db);
    QVERIFY(reg.OpenKey(QStringLiteral("\\A"), true));
    // A failed open neither creates the key nor moves the current one, so a caller can carry on
    // where it was.
    QVERIFY(!reg.OpenKey(QStringLiteral("\\A\\missing"), false));
    QCOMPARE(reg.CurrentPath(), QStringLiteral("\\A"));  // unchanged on failure
    QVERIFY(!reg.KeyExists(QStringLiteral("\\A\\missing")));
}

void TestRegistry::keyExistsLeavesCurrentKey()
{
    Registry reg(*m_db);
    QVERIFY(reg.OpenKey(QStringLiteral("\\A\\B"), true));
    reg.WriteInteger(QStringLiteral("x"), 5);
    // The value x lies under \A\B. Had KeyExists moved the current key to \A, the read that
    // follows would not find it.
    QVERIFY(reg.KeyExists(QStringLiteral("\\A")));
    QCOMPARE(reg.ReadInteger(QStringLiteral("x")), 5);
}

void TestRegistry::namesCompareWithoutCase()
{
    Registry reg(*m_db);
    QVERIFY(reg.OpenKey(QStringLiteral("\\Software\\Quorvantel"), true));
    reg.WriteInteger(QStringLiteral("Verze"), 14);
    // Opening with false proves the match by itself: with true, a case-sensitive lookup would
    // create a second key and the mistake would show only at the read.
    QVERIFY(reg.OpenKey(QStringLiteral("\\SOFTWARE\\quorvantel"), false));
    QCOMPARE(reg.ReadInteger(QStringLiteral("verze")), 14);
}

void TestRegistry::valueNamesAreExact()
{
    Registry reg(*m_db);
    QVERIFY(reg.OpenKey(QStringLiteral("\\K"), true));
    // Value names are text, not numbers, so 07 and 7 are two different names.
    reg.WriteInteger(QStringLiteral("07"), 1);
    QVERIFY(!reg.ValueExists(QStringLiteral("7")));
    QVERIFY(reg.ValueExists(QStringLiteral("07")));
}

void TestRegistry::typedReads_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("integerOk");
    QTest::addColumn<bool>("stringOk");
    // The dword is little-endian, 0e 00 00 00 being 14. The explicit length is needed because
    // QByteArray would otherwise stop at the first zero byte.
    QTest::newRow("dword") << int(RegType::Dword) << QByteArray("\x0e\0\0\0", 4) << true << false;
    QTest::newRow("sz") << int(RegType::Sz) << QByteArray("14\0", 3) << false << true;
    QTest::newRow("expand sz reads as text") << int(RegType::ExpandSz) << QByteArray("x\0", 2) << false << true;
    QTest::newRow("binary") << int(RegType::Binary) << QByteArray("\x01\x02", 2) << false << false;
    // The type fits but one byte is no dword, so ReadInteger has to refuse it just as it refuses a
    // foreign type.
    QTest::newRow("dword of the wrong size") << int(RegType::Dword) << QByteArray("\x01", 1) << false << false;
}

void TestRegistry::typedReads()
{
    QFETCH(int, type);
    QFETCH(QByteArray, data);
    QFETCH(bool, integerOk);
    QFETCH(bool, stringOk);
    Registry reg(*m_db);
    QVERIFY(reg.OpenKey(QStringLiteral("\\T"), true));
    // WriteRaw does not match the bytes against the type, which is how the one-byte dword gets
    // into the store.
    reg.WriteRaw(QStringLiteral("hodnota"), RegType(type), data);

    // Starts true and is cleared only in the catch block, so the comparison after it catches both
    // a missing exception and an unexpected one.
    bool integerRead = true;
    try {
        reg.ReadInteger(QStringLiteral("hodnota"));
    } catch (const StoreError &error) {
        integerRead = false;
        QCOMPARE(error.kind(), StoreError::Kind::WrongType);
        QVERIFY2(error.message().contains(QStringLiteral("hodnota")), qPrintable(error.message()));
    }
    QCOMPARE(integerRead, integerOk);

    bool stringRead = true;
    try {
        reg.ReadString(QStringLiteral("hodnota"));
    } catch (const StoreError &error) {
        stringRead = false;
        QVERIFY(error.message().contains(QStringLiteral("hodnota")));
    }
    QCOMPARE(stringRead, stringOk);
}

void TestRegistry::keyedReads_data()
{
    QTest::addColumn<int>("type");  // -1: nothing stored
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QVariant>("integer");  // invalid: reads as absent
    QTest::addColumn<QVariant>("text");
    QTest::addColumn<QString>("problem");   // part of the note; empty: none
    const QVariant absent;
    // With nothing stored both reads are absent and no note is left: a missing value is normal,
    // not a problem. Qt Test turns the plain literal into a QString for the last column.
    QTest::newRow("nothing stored") << -1 << QByteArray() << absent << absent << "";
    // One read succeeds and the other complains: the integer is 14, while the text read supplies
    // the note about REG_SZ.
    QTest::newRow("dword") << int(RegType::Dword) << QByteArray("\x0e\0\0\0", 4) << QVariant(14) << absent
                           << "nesprávný datový typ (čekán REG_SZ, uložen REG_DWORD)";
    QTest::newRow("sz") << int(RegType::Sz) << QByteArray("14\0", 3) << absent << QVariant(QStringLiteral("14"))
                        << "nesprávný datový typ (čekán REG_DWORD, uložen REG_SZ)";
    QTest::newRow("expand sz reads as text")
        << int(RegType::ExpandSz) << QByteArray("x\0", 2) << absent << QVariant(QStringLiteral("x")) << "čekán";
    QTest::newRow("binary") << int(RegType::Binary) << QByteArray("\x01\x02", 2) << absent << absent
                            << "uložen REG_BINARY";
    QTest::newRow("dword of the wrong size") << int(RegType::Dword) << QByteArray("\x01", 1) << absent << absent
                                             << "nesprávný datový typ";
    // 64 * 1024 + 1 is 65537 bytes, one more than a text may have. The integer read fails on the
    // type, the text read on the length.
    QTest::newRow("text over 64 KiB") << int(RegType::Sz) << QByteArray(64 * 1024 + 1, 'a') << absent << absent
                                      << "je delší než 64 KiB";
}

// The keyed reads: a value of the wrong type or size reads as absent with a
// note, and the current key stays where the caller put it.
void TestRegistry::keyedReads()
{
    QFETCH(int, type);
    QFETCH(QByteArray, data);
    QFETCH(QVariant, integer);
    QFETCH(QVariant, text);
    QFETCH(QString, problem);
    const QString key = QStringLiteral("\\Software\\Quorvantel\\test");
    Registry reg(*m_db);
    // The row with type -1 leaves the key itself uncreated, so the keyed reads also meet a missing
    // key.
    if (type >= 0) {
        QVERIFY(reg.OpenKey(key, true));
        reg.WriteRaw(QStringLiteral("hodnota"), RegType(type), data);
    }
    // Moves the current key away from the value, so the reads can succeed only by using their key
    // argument. The last line checks that they did not move it back.
    QVERIFY(reg.OpenKey(QStringLiteral("\\Jinde"), true));

    QString integerProblem;
    const std::optional<qint32> readInteger = reg.readInteger(key, QStringLiteral("hodnota"), &integerProblem);
    QCOMPARE(readInteger.has_value(), integer.isValid());
    if (readInteger)
        QCOMPARE(*readInteger, integer.toInt());
    QString textProblem;
    // Upper case on purpose: the keyed reads ignore letter case in value names too.
    const std::optional<QString> readText = reg.readString(key, QStringLiteral("HODNOTA"), &textProblem);
    QCOMPARE(readText.has_value(), text.isValid());
    if (readText)
        QCOMPARE(*readText, text.toString());

    // The two notes are joined because a row names one expected fragment, whichever of the reads
    // produced it.
    const QString notes = integerProblem + textProblem;
    if (problem.isEmpty()) {
        QCOMPARE(notes, QString());
    } else {
        QVERIFY2(notes.contains(problem), qPrintable(notes));
        QVERIFY2(notes.contains(QStringLiteral("v klíči „\\Software\\Quorvantel\\test“")), qPrintable(notes));
    }
    QCOMPARE(reg.CurrentPath(), QStringLiteral("\\Jinde"));
}

// Two statements whose texts lie at the same address one after the other
// are two statements.
void TestRegistry::statementsAreFoundByTheirText()
{
    // A writable array instead of a literal, so the text can change while its address stays the
    // same.
    char sql[] = "SELECT 1";
    {
        // The inner block ends this statement's life before the buffer is changed underneath it.
        SqlStatement first(*m_db, sql);
        QVERIFY(first.next());
        QCOMPARE(first.integer(0), 1);
    }
    // Index 7 is the digit in "SELECT 1". A lookup by pointer would hand back the earlier
    // statement, and the result would be 1 instead of 2.
    sql[7] = '2';
    SqlStatement second(*m_db, sql);
    QVERIFY(second.next());
    QCOMPARE(second.integer(0), 2);
}

void TestRegistry::emptyText()
{
    Registry reg(*m_db);
    QVERIFY(reg.OpenKey(QStringLiteral("\\T"), true));
    // QString compares null and empty as equal, so this demands an empty text without telling
    // which of the two comes back.
    reg.WriteString(QStringLiteral("e"), QString());
    QCOMPARE(reg.ReadString(QStringLiteral("e")), QString());
    // Zero bytes, not even a terminator: the read must not count on one being there.
    reg.WriteRaw(QStringLiteral("zero"), RegType::Sz, QByteArray());
    QCOMPARE(reg.ReadString(QStringLiteral("zero")), QString());
}

void TestRegistry::textEndsAtFirstZero()
{
    Registry reg(*m_db);
    QVERIFY(reg.OpenKey(QStringLiteral("\\T"), true));
    // Six bytes: a, b, zero, c, d, zero. What follows the first zero is stored but is not part of
    // the text read.
    reg.WriteRaw(QStringLiteral("t"), RegType::Sz, QByteArray("ab\0cd\0", 6));
    QCOMPARE(reg.ReadString(QStringLiteral("t")), QStringLiteral("ab"));
    reg.WriteString(QStringLiteral("czech"), QStringLiteral("Když chcete přesně vědět"));
    QCOMPARE(reg.ReadString(QStringLiteral("czech")), QStringLiteral("Když chcete přesně vědět"));
}

void TestRegistry::deleteKeyIsRecursive()
{
    Registry reg(*m_db);
    QVERIFY(reg.OpenKey(QStringLiteral("\\Software\\Quorvantel\\zabit\\deep"), true));
    reg.WriteInteger(QStringLiteral("1"), 1);
    QVERIFY(reg.OpenKey(QStringLiteral("\\Software\\QuorvantelX"), true));  // a sibling sharing the prefix
    reg.WriteInteger(QStringLiteral("keep"), 1);
    // Deleting by a bare text prefix would take QuorvantelX along. The match has to end at a
    // backslash or at the end of the name.
    QVERIFY(reg.DeleteKey(QStringLiteral("\\Software\\Quorvantel")));
    QVERIFY(!reg.KeyExists(QStringLiteral("\\Software\\Quorvantel\\zabit")));
    QVERIFY(!reg.KeyExists(QStringLiteral("\\Software\\Quorvantel")));
    QVERIFY(reg.OpenKey(QStringLiteral("\\Software\\QuorvantelX"), false));
    QVERIFY(reg.ValueExists(QStringLiteral("keep")));
    // The second call finds nothing and says so by returning false; it does not throw.
    QVERIFY(!reg.DeleteKey(QStringLiteral("\\Software\\Quorvantel")));
}

void TestRegistry::deleteValueReportsPresence()
{
    Registry reg(*m_db);
    QVERIFY(reg.OpenKey(QStringLiteral("\\K"), true));
    reg.WriteBool(QStringLiteral("b"), true);
    QVERIFY(reg.ReadBool(QStringLiteral("b")));
    // The result tells whether the value was there, so the same call gives true and then false.
    QVERIFY(reg.DeleteValue(QStringLiteral("b")));
    QVERIFY(!reg.DeleteValue(QStringLiteral("b")));
}

void TestRegistry::writesAreCommittedAtOnce()
{
    // A second connection, as a second copy of the program, sees each write
    // as soon as the call returns, and the later write wins.
    StoreDatabase other(path());
    Registry first(*m_db);
    Registry second(other);
    QVERIFY(first.OpenKey(StoreLayout::KillTimeKey, true));
    first.WriteInteger(QStringLiteral("3"), 100);
    // Opened with false, so the key must already be visible through the other connection.
    QVERIFY(second.OpenKey(StoreLayout::KillTimeKey, false));
    QCOMPARE(second.ReadInteger(QStringLiteral("3")), 100);
    second.WriteInteger(QStringLiteral("3"), 200);
    // The first connection has to look in the file again; an answer remembered from its own write
    // would be 100.
    QCOMPARE(first.ReadInteger(QStringLiteral("3")), 200);
}

void TestRegistry::sqlTextIsOnlyData()
{
    Registry reg(*m_db);
    // The quote and bracket would end a literal if names were pasted into SQL. The same text
    // serves as key, value name and value, and has no backslash, so it is a single key level.
    const QString hostile = QStringLiteral("x'); DROP TABLE reg_value; --");
    QVERIFY(reg.OpenKey(QStringLiteral("\\") + hostile, true));
    reg.WriteString(hostile, hostile);
    QCOMPARE(reg.ReadString(hostile), hostile);
    QVERIFY(reg.KeyExists(QStringLiteral("\\") + hostile));
}

void TestRegistry::nestedTransactionsCommitTogether()
{
    Registry reg(*m_db);
    StoreDatabase other(path());
    Registry observer(other);
    try {
        // The exception leaves the block before any commit, so the destructor of outer has to roll
        // back the joined inner writes as well.
        SqlTransaction outer(*m_db);
        QVERIFY(reg.OpenKey(StoreLayout::RootKey, true));
        reg.WriteInteger(StoreLayout::VersionValue, 14);  // a transaction of its own, joined
        throw StoreError(StoreError::Kind::Unavailable, QStringLiteral("interrupted"));
    } catch (const StoreError &) {
    }
    QVERIFY(!observer.KeyExists(StoreLayout::RootKey));  // nothing of it was committed
    // The rollback left the store usable on the same connection: creating the root now succeeds
    // and is visible to the observer.
    QVERIFY(StoreLayout::createRoot(reg));
    QVERIFY(observer.OpenKey(StoreLayout::RootKey, false));
    QCOMPARE(observer.ReadInteger(StoreLayout::VersionValue), 14);
}

void TestRegistry::garbageFileIsMovedAside()
{
    // The connection must be closed before its file is overwritten.
    m_db.reset();
    {
        QFile file(path());
        QVERIFY(file.open(QIODevice::WriteOnly));
        // A SQLite file starts with a fixed header text, which a run of x is not, so opening it
        // cannot succeed as a database.
        file.write(QByteArray(4096, 'x'));
    }
    m_db = std::make_unique<StoreDatabase>(path());
    Registry reg(*m_db);
    QVERIFY(!reg.KeyExists(StoreLayout::RootKey));
    const QString notice = m_db->takeRecoveryNotice();
    QVERIFY2(notice.contains(QStringLiteral(".poskozeno-")), qPrintable(notice));
    // The damaged file is renamed, not deleted: exactly one copy remains, with its full 4096
    // bytes.
    const QStringList kept = QDir(m_dir->path()).entryList({QStringLiteral("store.sqlite.poskozeno-*")});
    QCOMPARE(kept.size(), 1);
    QCOMPARE(QFileInfo(m_dir->filePath(kept.first())).size(), qint64(4096));
}

void TestRegistry::readOnlyFileReportsWrites()
{
    Registry reg(*m_db);
    QVERIFY(reg.OpenKey(StoreLayout::RootKey, true));
    reg.WriteInteger(StoreLayout::VersionValue, 14);
    // Make the connection refuse writes, as a read-only file or a full disk
    // does (permissions alone do not stop root, who may run the tests).
    sqlite3_exec(m_db->connection(), "PRAGMA query_only=1", nullptr, nullptr, nullptr);
    // Reading still works while writes are refused.
    QCOMPARE(reg.ReadInteger(StoreLayout::VersionValue), 14);
    try {
        reg.WriteInteger(QStringLiteral("x"), 1);
        // Reached only when the write returns normally.
        QFAIL("a refused write must not pass silently");
    } catch (const StoreError &error) {
        QCOMPARE(error.kind(), StoreError::Kind::Unavailable);
        QVERIFY2(error.message().contains(QStringLiteral("store.sqlite")), qPrintable(error.message()));
    }
    QVERIFY(!reg.ValueExists(QStringLiteral("x")));
}

// Supplies a main with a QCoreApplication, so no display is needed. The moc file is included below
// because the Q_OBJECT class lives in this source file.
QTEST_GUILESS_MAIN(TestRegistry)
#include "tst_registry.moc"
