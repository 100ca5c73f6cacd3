#pragma once

#include <QString>

#include <memory>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;
class StoreError;

// The per-user SQLite file behind the registry-style store. The connection is
// opened on first use and kept for the life of this object; each Registry
// works through it for one operation. Every write is committed before the
// call returns (WAL, synchronous=FULL), and two programs may share the file.
class StoreDatabase
{
public:
    explicit StoreDatabase(QString filePath);
    ~StoreDatabase();
    StoreDatabase(const StoreDatabase &) = delete;
    StoreDatabase &operator=(const StoreDatabase &) = delete;

    // The file of the current user: $XDG_DATA_HOME/Quorvantel/registr.sqlite.
    static QString defaultFilePath();

    const QString &filePath() const { return m_filePath; }

    // The open connection. Throws StoreError when the file cannot be opened.
    // A file that is not a database or is corrupt is moved aside and a fresh
    // store is made; recoveryNotice() then tells the user where it went.
    sqlite3 *connection();

    // A Czech note about a store file moved aside, once; empty otherwise.
    QString takeRecoveryNotice();

    // The cached prepared statement for `sql` (a string literal).
    sqlite3_stmt *prepared(const char *sql);
    // The StoreError for a failed SQLite call, naming the file.
    StoreError failure(int code) const;

private:
    friend class SqlTransaction;
    friend class SqlReadSnapshot;

    void open();
    bool tryOpen(QString *error, int *code);
    void moveAside();

    QString m_filePath;
    struct Closer { void operator()(sqlite3 *db) const; };
    struct Finalizer { void operator()(sqlite3_stmt *statement) const; };
    // Declared after m_db so the statements are finalized before it closes.
    std::unique_ptr<sqlite3, Closer> m_db;
    std::unordered_map<const char *, std::unique_ptr<sqlite3_stmt, Finalizer>> m_statements;
    QString m_recoveryNotice;
    int m_transactionDepth = 0;  // nested transactions join the outermost
};
