#pragma once

#include <QByteArray>
#include <QString>

struct sqlite3;
struct sqlite3_stmt;
class StoreDatabase;

// One use of a cached prepared statement of the store: binds, steps, and
// resets the statement when it goes out of scope. SQLite errors become
// StoreError, so callers never look at result codes.
class SqlStatement
{
public:
    SqlStatement(StoreDatabase &database, const char *sql);
    ~SqlStatement();
    SqlStatement(const SqlStatement &) = delete;
    SqlStatement &operator=(const SqlStatement &) = delete;

    SqlStatement &bind(int index, const QString &text);
    SqlStatement &bind(int index, qint64 number);
    SqlStatement &bind(int index, const QByteArray &blob);

    bool next();   // true while a row is available
    void run();    // runs a statement that returns no rows
    int changes() const;

    qint64 integer(int column) const;
    QByteArray blob(int column) const;

private:
    void check(int code) const;

    StoreDatabase &m_database;
    sqlite3 *m_db;
    sqlite3_stmt *m_statement;
};

// BEGIN IMMEDIATE ... COMMIT; rolled back if left without commit(). Inside
// another transaction it is a savepoint of that one: its commit() keeps its
// writes for the outer commit, and leaving it without commit() undoes only
// its own writes. A group of writes thus commits (and syncs) once, all or
// nothing. A failed COMMIT throws StoreError and leaves nothing stored.
class SqlTransaction
{
public:
    explicit SqlTransaction(StoreDatabase &database);
    ~SqlTransaction();
    Q_DISABLE_COPY_MOVE(SqlTransaction)
    void commit();

private:
    StoreDatabase &m_database;
    bool m_open = true;
};

// A read transaction: every read inside it sees one state of the store, and
// SQLite sets up that state once instead of once per statement. Transactions
// inside it are savepoints of it; their writes are committed when it ends.
class SqlReadSnapshot
{
public:
    explicit SqlReadSnapshot(StoreDatabase &database);
    ~SqlReadSnapshot();
    Q_DISABLE_COPY_MOVE(SqlReadSnapshot)

private:
    StoreDatabase &m_database;
};
