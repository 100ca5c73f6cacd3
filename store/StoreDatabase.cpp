#include "store/StoreDatabase.h"

#include "store/StoreError.h"

#include <QDir>
#include <QStandardPaths>

#include <sqlite3.h>

#include <utility>


void StoreDatabase::Closer::operator()(sqlite3 *db) const
{
    sqlite3_close_v2(db);
}

void StoreDatabase::Finalizer::operator()(sqlite3_stmt *statement) const
{
    sqlite3_finalize(statement);
}

QString StoreDatabase::quotedPath(const QString &path)
{
    return QStringLiteral("„%1“").arg(QDir::toNativeSeparators(path));
}

StoreDatabase::StoreDatabase(QString filePath) : m_filePath(std::move(filePath)) {}

StoreDatabase::~StoreDatabase()
{
    m_statements.clear();
}

QString StoreDatabase::defaultFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
           + QStringLiteral("/Quorvantel/registr.sqlite");
}

sqlite3 *StoreDatabase::connection()
{
    if (!m_db)
        open();
    return m_db.get();
}

QString StoreDatabase::takeRecoveryNotice()
{
    return std::exchange(m_recoveryNotice, QString());
}

sqlite3_stmt *StoreDatabase::prepared(const char *sql)
{
    // Found by the text itself: two statements never share an entry because
    // their strings happen to share an address.
    auto found = m_statements.find(std::string_view(sql));
    if (found != m_statements.end())
        return found->second.get();
    sqlite3_stmt *statement = nullptr;
    const int code = sqlite3_prepare_v3(connection(), sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
    if (code != SQLITE_OK) {
        sqlite3_finalize(statement);
        throw failure(code);
    }
    m_statements.emplace(sql, statement);
    return statement;
}

QString StoreDatabase::failureReason(int code)
{
    switch (code & 0xff) {
    case SQLITE_READONLY:
        return QStringLiteral("soubor je jen pro čtení");
    case SQLITE_FULL:
        return QStringLiteral("na disku není volné místo");
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return QStringLiteral("soubor zamkla jiná spuštěná kopie programu (nebo jiný program) "
                              "a neuvolnila ho ani po %1 s")
            .arg(BusyTimeoutMs / 1000.0, 0, 'g', 2);
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return QStringLiteral("k souboru chybí oprávnění");
    case SQLITE_CANTOPEN:
        return QStringLiteral("soubor nelze otevřít");
    case SQLITE_IOERR:
        return QStringLiteral("při čtení nebo zápisu na disk došlo k chybě");
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return QStringLiteral("soubor je poškozený");
    case SQLITE_NOMEM:
        return QStringLiteral("program nemá dost paměti");
    case SQLITE_ABORT:
        return QStringLiteral("rozpracovaný zápis byl přerušen a nic z něj se neuložilo");
    default:
        return QStringLiteral("databáze ohlásila neočekávanou chybu (kód %1)").arg(code);
    }
}

StoreError StoreDatabase::failure(int code) const
{
    return StoreError(StoreError::Kind::Unavailable,
                      QStringLiteral("Úložiště nastavení %1 nelze použít: %2.")
                          .arg(quotedPath(m_filePath), failureReason(code)));
}

// Transactions. Depth 0: none of ours is open, and SQLite must be in
// autocommit mode; inside one of ours it must not be.

int StoreDatabase::control(const char *sql)
{
    return sqlite3_exec(m_db.get(), sql, nullptr, nullptr, nullptr);
}

void StoreDatabase::checkTransactionState()
{
    sqlite3 *db = connection();
    const bool autocommit = sqlite3_get_autocommit(db) != 0;
    if (m_transactionDepth == 0 && !autocommit) {
        // Left open by a COMMIT or ROLLBACK that failed, or by someone else's
        // BEGIN: undone, so nothing of it is committed with a later write.
        const int code = control("ROLLBACK");
        if (code != SQLITE_OK && !sqlite3_get_autocommit(db))
            throw failure(code);
    } else if (m_transactionDepth > 0 && autocommit) {
        // SQLite itself rolled our transaction back after an error (disk full,
        // I/O error): the rest of it must not be committed piece by piece.
        throw failure(m_lostTo != 0 ? m_lostTo : SQLITE_ABORT);
    }
}

void StoreDatabase::beginWrite()
{
    checkTransactionState();
    const QByteArray sql = m_transactionDepth == 0
                               ? QByteArrayLiteral("BEGIN IMMEDIATE")
                               : "SAVEPOINT q" + QByteArray::number(m_transactionDepth);
    const int code = control(sql.constData());
    if (code != SQLITE_OK)
        throw failure(code);
    if (m_transactionDepth == 0)
        m_lostTo = 0;
    ++m_transactionDepth;
}

void StoreDatabase::commitWrite()
{
    checkTransactionState();
    const QByteArray sql = m_transactionDepth == 1
                               ? QByteArrayLiteral("COMMIT")
                               : "RELEASE q" + QByteArray::number(m_transactionDepth - 1);
    // On failure the transaction stays ours: its owner rolls it back.
    const int code = control(sql.constData());
    if (code != SQLITE_OK)
        throw failure(code);
    --m_transactionDepth;
}

void StoreDatabase::rollbackWrite() noexcept
{
    --m_transactionDepth;
    sqlite3 *db = m_db.get();
    if (!db || sqlite3_get_autocommit(db))
        return;  // SQLite has rolled everything back already
    if (m_transactionDepth == 0) {
        // Should this fail, the next operation finds the connection inside a
        // transaction and rolls it back then.
        control("ROLLBACK");
        return;
    }
    const QByteArray name = "q" + QByteArray::number(m_transactionDepth);
    if (control(("ROLLBACK TO " + name).constData()) == SQLITE_OK)
        control(("RELEASE " + name).constData());
}

void StoreDatabase::beginRead()
{
    checkTransactionState();
    if (m_transactionDepth == 0) {
        const int code = control("BEGIN DEFERRED");
        if (code != SQLITE_OK)
            throw failure(code);
        m_lostTo = 0;
    }
    ++m_transactionDepth;
}

void StoreDatabase::endRead() noexcept
{
    if (--m_transactionDepth != 0)
        return;
    sqlite3 *db = m_db.get();
    if (db && !sqlite3_get_autocommit(db) && control("COMMIT") != SQLITE_OK)
        control("ROLLBACK");
}
