// Transactions of the store: nested ones are savepoints, a failure anywhere
// leaves nothing half stored, a failed COMMIT is reported, and a connection
// left inside a transaction is recovered.

#include "StoreTestSupport.h"

#include "store/Registry.h"
#include "store/SqlStatement.h"
#include "store/StoreDatabase.h"
#include "store/StoreError.h"

#include <QTemporaryDir>
#include <QtEndian>
#include <QTest>

#include <memory>

using namespace storetest;

namespace {

const QString Key = QStringLiteral("\\Software\\Quorvantel\\zabit");

// What another copy of the program finds stored under Key, as "name=value".
QStringList storedElsewhere(const QString &path)
{
    RawDb db(path, SQLITE_OPEN_READONLY);
    return db.column("SELECT name || '=' || hex(data) FROM reg_value ORDER BY name");
}

QString hexDword(qint32 value)
{
    QByteArray data(4, Qt::Uninitialized);
    qToLittleEndian<qint32>(value, data.data());
    return QString::fromLatin1(data.toHex().toUpper());
}

QString entry(const char *name, qint32 value)
{
    return QLatin1String(name) + u'=' + hexDword(value);
}

// True when `message` holds SQLite's own English text.
bool mentionsEnglish(const QString &message)
{
    for (int code = 1; code <= SQLITE_WARNING; ++code) {
        if (message.contains(QString::fromUtf8(sqlite3_errstr(code)), Qt::CaseInsensitive))
            return true;
    }
    for (const char *word : {"database", "failed", "constraint", "attempt", "locked"}) {
        if (message.contains(QLatin1String(word), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

int rejectCommit(void *)
{
    return 1;  // turns the COMMIT into a ROLLBACK
}

} // namespace

class TestStoreTransactions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void innerFailureUndoesOnlyItsSavepoint();
    void outerRollbackUndoesCommittedInnerWrites();
    void failureInThirdWriteLeavesNothing_data();
    void failureInThirdWriteLeavesNothing();
    void continuingAfterAFailedWriteNeverCommitsHalf_data();
    void continuingAfterAFailedWriteNeverCommitsHalf();
    void failedCommitIsReported_data();
    void failedCommitIsReported();
    void writeWaitsAtMostForTheBusyTimeout();
    void transactionLeftOpenIsRolledBack();
    void journalModeIsReadBack();

private:
    QString path() const { return m_dir->filePath(QStringLiteral("store.sqlite")); }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<StoreDatabase> m_db;
};

void TestStoreTransactions::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_db = std::make_unique<StoreDatabase>(path());
    QVERIFY(m_db->connection());
    QVERIFY(!m_db->inMemory());
    QCOMPARE(m_db->takeRecoveryNotice(), QString());
}

void TestStoreTransactions::cleanup()
{
    m_db.reset();
    m_dir.reset();
}

void TestStoreTransactions::innerFailureUndoesOnlyItsSavepoint()
{
    Registry reg(*m_db);
    {
        SqlTransaction outer(*m_db);
        QVERIFY(reg.OpenKey(Key, true));
        reg.WriteInteger(QStringLiteral("a"), 1);
        try {
            SqlTransaction inner(*m_db);
            reg.WriteInteger(QStringLiteral("b"), 2);
            reg.WriteInteger(QStringLiteral("a"), 99);  // overwrites the outer's write, undone too
            throw StoreError(StoreError::Kind::Unavailable, QStringLiteral("přerušeno"));
        } catch (const StoreError &) {
        }
        // Inside the outer transaction the inner writes are gone already.
        QVERIFY(!reg.ValueExists(QStringLiteral("b")));
        QCOMPARE(reg.ReadInteger(QStringLiteral("a")), 1);
        reg.WriteInteger(QStringLiteral("c"), 3);
        // Not yet visible to another copy.
        QCOMPARE(storedElsewhere(path()), QStringList());
        outer.commit();
    }
    QCOMPARE(storedElsewhere(path()), (QStringList{entry("a", 1), entry("c", 3)}));
}

void TestStoreTransactions::outerRollbackUndoesCommittedInnerWrites()
{
    Registry reg(*m_db);
    try {
        SqlTransaction outer(*m_db);
        QVERIFY(reg.OpenKey(Key, true));
        {
            SqlTransaction inner(*m_db);
            reg.WriteInteger(QStringLiteral("a"), 1);
            inner.commit();  // released into the outer, not stored yet
        }
        reg.WriteInteger(QStringLiteral("b"), 2);
        throw StoreError(StoreError::Kind::Unavailable, QStringLiteral("přerušeno"));
    } catch (const StoreError &) {
    }
    QCOMPARE(storedElsewhere(path()), QStringList());
    QVERIFY(!reg.KeyExists(Key));
    QCOMPARE(sqlite3_get_autocommit(m_db->connection()), 1);
    // The store takes writes again, each committed at once.
    QVERIFY(reg.OpenKey(Key, true));
    reg.WriteInteger(QStringLiteral("c"), 3);
    QCOMPARE(storedElsewhere(path()), QStringList{entry("c", 3)});
}

// How the third of three writes is made to fail.
enum class Fault { RefusedWrite, DiskFull, BrokenRow };
Q_DECLARE_METATYPE(Fault)

namespace {

// Arms `fault` on `db`: the next write fails. A large value is needed for
// DiskFull (the file may not grow).
void arm(StoreDatabase &db, Fault fault)
{
    sqlite3 *connection = db.connection();
    switch (fault) {
    case Fault::RefusedWrite:
        QCOMPARE(sqlite3_exec(connection, "PRAGMA query_only=1", nullptr, nullptr, nullptr), SQLITE_OK);
        break;
    case Fault::DiskFull: {
        // The file may keep the pages it has, and get no more.
        sqlite3_stmt *statement = nullptr;
        QCOMPARE(sqlite3_prepare_v2(connection, "PRAGMA page_count", -1, &statement, nullptr), SQLITE_OK);
        QCOMPARE(sqlite3_step(statement), SQLITE_ROW);
        const QByteArray limit = "PRAGMA max_page_count=" + QByteArray::number(sqlite3_column_int(statement, 0));
        sqlite3_finalize(statement);
        QCOMPARE(sqlite3_exec(connection, limit.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
        break;
    }
    case Fault::BrokenRow:
        break;  // the write itself is broken
    }
}

void disarm(StoreDatabase &db)
{
    sqlite3_exec(db.connection(), "PRAGMA query_only=0; PRAGMA max_page_count=1073741823", nullptr, nullptr,
                 nullptr);
}

// The third write: fails with `fault` armed.
void thirdWrite(StoreDatabase &db, Registry &reg, Fault fault)
{
    if (fault == Fault::BrokenRow) {
        // A key row without a path breaks the table's NOT NULL key.
        SqlStatement(db, "INSERT INTO reg_key (path) VALUES (NULL)").run();
        return;
    }
    reg.WriteRaw(QStringLiteral("c"), RegType::Binary, QByteArray(fault == Fault::DiskFull ? 200000 : 4, 'x'));
}

} // namespace

void TestStoreTransactions::failureInThirdWriteLeavesNothing_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<QString>("reason");
    QTest::newRow("refused write") << Fault::RefusedWrite << QStringLiteral("jen pro čtení");
    QTest::newRow("disk full") << Fault::DiskFull << QStringLiteral("není volné místo");
    QTest::newRow("broken row") << Fault::BrokenRow << QStringLiteral("(kód 1299)");
}

void TestStoreTransactions::failureInThirdWriteLeavesNothing()
{
    QFETCH(Fault, fault);
    QFETCH(QString, reason);
    Registry reg(*m_db);
    try {
        SqlTransaction transaction(*m_db);
        QVERIFY(reg.OpenKey(Key, true));
        reg.WriteInteger(QStringLiteral("a"), 1);
        reg.WriteInteger(QStringLiteral("b"), 2);
        arm(*m_db, fault);
        thirdWrite(*m_db, reg, fault);
        transaction.commit();
        QFAIL("the third write did not fail");
    } catch (const StoreError &error) {
        QVERIFY2(error.message().contains(reason), qPrintable(error.message()));
        QVERIFY2(error.message().contains(QStringLiteral("store.sqlite")), qPrintable(error.message()));
        QVERIFY2(!mentionsEnglish(error.message()), qPrintable(error.message()));
    }
    disarm(*m_db);
    QCOMPARE(storedElsewhere(path()), QStringList());
    QVERIFY(!reg.KeyExists(Key));
    // Nothing is left open: the next write is committed on its own.
    QVERIFY(reg.OpenKey(Key, true));
    reg.WriteInteger(QStringLiteral("d"), 4);
    QCOMPARE(storedElsewhere(path()), QStringList{entry("d", 4)});
}

void TestStoreTransactions::continuingAfterAFailedWriteNeverCommitsHalf_data()
{
    failureInThirdWriteLeavesNothing_data();
}

void TestStoreTransactions::continuingAfterAFailedWriteNeverCommitsHalf()
{
    // A caller that catches the failed write and goes on: SQLite may have
    // rolled the whole transaction back by itself (disk full), and then the
    // rest must fail instead of being committed alone.
    QFETCH(Fault, fault);
    Registry reg(*m_db);
    bool failedLater = false;
    try {
        SqlTransaction transaction(*m_db);
        QVERIFY(reg.OpenKey(Key, true));
        reg.WriteInteger(QStringLiteral("a"), 1);
        reg.WriteInteger(QStringLiteral("b"), 2);
        arm(*m_db, fault);
        try {
            thirdWrite(*m_db, reg, fault);
            QFAIL("the third write did not fail");
        } catch (const StoreError &) {
        }
        disarm(*m_db);
        reg.WriteInteger(QStringLiteral("d"), 4);
        transaction.commit();
    } catch (const StoreError &error) {
        failedLater = true;
        QVERIFY2(!mentionsEnglish(error.message()), qPrintable(error.message()));
    }
    const QStringList stored = storedElsewhere(path());
    if (failedLater)
        QCOMPARE(stored, QStringList());
    else
        QCOMPARE(stored, (QStringList{entry("a", 1), entry("b", 2), entry("d", 4)}));
    QCOMPARE(sqlite3_get_autocommit(m_db->connection()), 1);
}

void TestStoreTransactions::failedCommitIsReported_data()
{
    QTest::addColumn<bool>("readerHoldsFile");
    QTest::addColumn<QString>("reason");
    // A commit hook that refuses: SQLite rolls back at once.
    QTest::newRow("refused commit") << false << QStringLiteral("(kód 531)");
    // With a rollback journal a reader keeps the writer from committing, and
    // the transaction is left open after the COMMIT fails.
    QTest::newRow("reader holds the file") << true << QStringLiteral("zamkla jiná spuštěná kopie");
}

void TestStoreTransactions::failedCommitIsReported()
{
    QFETCH(bool, readerHoldsFile);
    QFETCH(QString, reason);
    Registry reg(*m_db);
    QVERIFY(reg.OpenKey(Key, true));
    reg.WriteInteger(QStringLiteral("a"), 1);
    const QStringList before = storedElsewhere(path());

    RawDb reader(path());
    if (readerHoldsFile) {
        QCOMPARE(sqlite3_exec(m_db->connection(), "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr),
                 SQLITE_OK);
        QCOMPARE(reader.exec("BEGIN"), SQLITE_OK);
        QCOMPARE(reader.column("SELECT count(*) FROM reg_value"), QStringList{QStringLiteral("1")});
    } else {
        sqlite3_commit_hook(m_db->connection(), rejectCommit, nullptr);
    }
    try {
        SqlTransaction transaction(*m_db);
        reg.WriteInteger(QStringLiteral("a"), 2);
        reg.WriteInteger(QStringLiteral("b"), 3);
        transaction.commit();
        QFAIL("the commit did not fail");
    } catch (const StoreError &error) {
        QCOMPARE(error.kind(), StoreError::Kind::Unavailable);
        QVERIFY2(error.message().contains(reason), qPrintable(error.message()));
        QVERIFY2(!mentionsEnglish(error.message()), qPrintable(error.message()));
    }
    // Not left inside the transaction, and nothing of it stored.
    QCOMPARE(sqlite3_get_autocommit(m_db->connection()), 1);
    QCOMPARE(reg.ReadInteger(QStringLiteral("a")), 1);
    QVERIFY(!reg.ValueExists(QStringLiteral("b")));
    reader.exec("COMMIT");
    sqlite3_commit_hook(m_db->connection(), nullptr, nullptr);
    QCOMPARE(storedElsewhere(path()), before);
    reg.WriteInteger(QStringLiteral("b"), 4);
    QCOMPARE(storedElsewhere(path()), (QStringList{entry("a", 1), entry("b", 4)}));
}

void TestStoreTransactions::writeWaitsAtMostForTheBusyTimeout()
{
    // Another copy holds the write lock and does not let go: the write fails
    // after the busy timeout, with a Czech message, instead of hanging.
    QCOMPARE(StoreDatabase::BusyTimeoutMs, 1000);
    Registry reg(*m_db);
    QVERIFY(reg.OpenKey(Key, true));
    RawDb other(path());
    QCOMPARE(other.exec("BEGIN EXCLUSIVE"), SQLITE_OK);
    try {
        reg.WriteInteger(QStringLiteral("a"), 1);
        QFAIL("the write did not fail");
    } catch (const StoreError &error) {
        QVERIFY2(error.message().contains(QStringLiteral("zamkla jiná spuštěná kopie programu")),
                 qPrintable(error.message()));
        QVERIFY2(error.message().contains(QStringLiteral("store.sqlite")), qPrintable(error.message()));
        QVERIFY2(!mentionsEnglish(error.message()), qPrintable(error.message()));
    }
    // Reading still works meanwhile (WAL), and writing once the lock is gone.
    QVERIFY(!reg.ValueExists(QStringLiteral("a")));
    QCOMPARE(other.exec("COMMIT"), SQLITE_OK);
    reg.WriteInteger(QStringLiteral("a"), 1);
    QCOMPARE(storedElsewhere(path()), QStringList{entry("a", 1)});
}

void TestStoreTransactions::transactionLeftOpenIsRolledBack()
{
    // Someone left the connection inside a transaction with a write in it.
    sqlite3 *db = m_db->connection();
    QCOMPARE(sqlite3_exec(db, "BEGIN; INSERT INTO reg_key (path) VALUES ('cizi')", nullptr, nullptr, nullptr),
             SQLITE_OK);
    QCOMPARE(sqlite3_get_autocommit(db), 0);
    // The next operation of ours rolls it back first, and its own write is
    // committed at once.
    Registry reg(*m_db);
    QVERIFY(reg.OpenKey(Key, true));
    reg.WriteInteger(QStringLiteral("a"), 1);
    QCOMPARE(sqlite3_get_autocommit(db), 1);
    QCOMPARE(storedElsewhere(path()), QStringList{entry("a", 1)});
    RawDb other(path(), SQLITE_OPEN_READONLY);
    QCOMPARE(other.column("SELECT count(*) FROM reg_key WHERE path = 'cizi'"), QStringList{QStringLiteral("0")});
}

void TestStoreTransactions::journalModeIsReadBack()
{
    QCOMPARE(m_db->journalMode(), QStringLiteral("wal"));
    RawDb other(path(), SQLITE_OPEN_READONLY);
    QCOMPARE(other.column("PRAGMA journal_mode"), QStringList{QStringLiteral("wal")});
}

QTEST_GUILESS_MAIN(TestStoreTransactions)
#include "tst_storetransactions.moc"
