#include "store/SqlStatement.h"

#include "store/StoreDatabase.h"
#include "store/StoreError.h"

#include <sqlite3.h>

SqlStatement::SqlStatement(StoreDatabase &database, const char *sql)
    : m_database(database), m_db(database.connection()), m_statement(database.prepared(sql))
{
}

SqlStatement::~SqlStatement()
{
    sqlite3_reset(m_statement);
    sqlite3_clear_bindings(m_statement);
}

void SqlStatement::check(int code) const
{
    if (code != SQLITE_OK && code != SQLITE_ROW && code != SQLITE_DONE)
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
    if (m_database.m_transactionDepth == 0)
        SqlStatement(database, "BEGIN IMMEDIATE").run();
    ++m_database.m_transactionDepth;
}

SqlTransaction::~SqlTransaction()
{
    if (!m_open)
        return;
    // Left by an exception: the outermost transaction undoes everything.
    if (--m_database.m_transactionDepth == 0)
        sqlite3_exec(m_database.connection(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void SqlTransaction::commit()
{
    if (m_database.m_transactionDepth == 1)
        SqlStatement(m_database, "COMMIT").run();
    --m_database.m_transactionDepth;
    m_open = false;
}

SqlReadSnapshot::SqlReadSnapshot(StoreDatabase &database) : m_database(database)
{
    if (m_database.m_transactionDepth == 0)
        SqlStatement(database, "BEGIN DEFERRED").run();
    ++m_database.m_transactionDepth;
}

SqlReadSnapshot::~SqlReadSnapshot()
{
    if (--m_database.m_transactionDepth == 0)
        sqlite3_exec(m_database.connection(), "COMMIT", nullptr, nullptr, nullptr);
}
