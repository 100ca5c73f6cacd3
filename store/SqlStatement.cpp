#include "store/SqlStatement.h"

#include "store/StoreDatabase.h"
#include "store/StoreError.h"

#include <sqlite3.h>

SqlStatement::SqlStatement(StoreDatabase &database, const char *sql)
    : m_database(database), m_db(database.connection()), m_statement(database.prepared(sql))
{
    m_database.checkTransactionState();
}

SqlStatement::~SqlStatement()
{
    sqlite3_reset(m_statement);
    sqlite3_clear_bindings(m_statement);
}

void SqlStatement::check(int code) const
{
    if (code == SQLITE_OK || code == SQLITE_ROW || code == SQLITE_DONE)
        return;
    // Some errors make SQLite roll back the whole transaction; remember why,
    // for the statements of it that follow.
    if (m_database.m_transactionDepth > 0 && sqlite3_get_autocommit(m_db))
        m_database.m_lostTo = code;
    throw m_database.failure(code);
}

SqlStatement &SqlStatement::bind(int index, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    check(sqlite3_bind_text(m_statement, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT));
    return *this;
}

SqlStatement &SqlStatement::bind(int index, qint64 number)
{
    check(sqlite3_bind_int64(m_statement, index, number));
    return *this;
}

SqlStatement &SqlStatement::bind(int index, const QByteArray &blob)
{
    // A zero-length blob must still be a blob, not NULL.
    check(sqlite3_bind_blob(m_statement, index, blob.constData() ? blob.constData() : "", int(blob.size()),
                            SQLITE_TRANSIENT));
    return *this;
}

bool SqlStatement::next()
{
    const int code = sqlite3_step(m_statement);
    check(code);
    return code == SQLITE_ROW;
}

void SqlStatement::run()
{
    while (next()) {
    }
}

int SqlStatement::changes() const
{
    return sqlite3_changes(m_db);
}

qint64 SqlStatement::integer(int column) const
{
    return sqlite3_column_int64(m_statement, column);
}

QByteArray SqlStatement::blob(int column) const
{
    const void *data = sqlite3_column_blob(m_statement, column);
    const int size = sqlite3_column_bytes(m_statement, column);
    return QByteArray(static_cast<const char *>(data), size);
}

SqlTransaction::SqlTransaction(StoreDatabase &database) : m_database(database)
{
    m_database.beginWrite();
}

SqlTransaction::~SqlTransaction()
{
    // Left without commit(), by an exception or a failed commit: undone, the
    // outermost wholly, a nested one back to its savepoint.
    if (m_open)
        m_database.rollbackWrite();
}

void SqlTransaction::commit()
{
    if (!m_open)
        return;
    m_database.commitWrite();
    m_open = false;
}

SqlReadSnapshot::SqlReadSnapshot(StoreDatabase &database) : m_database(database)
{
    m_database.beginRead();
}

SqlReadSnapshot::~SqlReadSnapshot()
{
    m_database.endRead();
}
