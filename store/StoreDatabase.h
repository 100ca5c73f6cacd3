#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;
class StoreError;

// The per-user SQLite file behind the registry-style store. The connection is
// opened on first use and kept for the life of this object; each Registry
// works through it for one operation. Every write is committed before the
// call returns (WAL, synchronous=FULL), and two programs may share the file.
//
// Opening and recovery are in StoreOpening.cpp. The store always opens. When the file cannot be written (read-only file or
// folder, a folder that cannot be made, a damaged file that cannot be moved
// aside, a file locked by another program), this run works on a copy in
// memory: what could be read from the file, or an empty store. Nothing is
// then written to the file, and recoveryNotice() says so once.
class StoreDatabase
{
public:
    // How long an operation waits for another copy's lock before it fails.
    static constexpr int BusyTimeoutMs = 1000;

    explicit StoreDatabase(QString filePath);
    ~StoreDatabase();
    StoreDatabase(const StoreDatabase &) = delete;
    StoreDatabase &operator=(const StoreDatabase &) = delete;

    // The file of the current user: $XDG_DATA_HOME/Quorvantel/registr.sqlite.
    static QString defaultFilePath();

    const QString &filePath() const { return m_filePath; }

    // The open connection; opens the store on first use. The state of the
    // file never makes it throw: a file that is not a database, is corrupt or
    // holds tables that are not ours is moved aside and a fresh store is
    // made; a file that cannot be written is replaced by a copy in memory.
    sqlite3 *connection();

    // True when this run works on a copy in memory (see above); known once
    // the store is open (after connection() or any operation).
    bool inMemory() const { return m_inMemory; }

    // The journal mode in force ("wal" normally, "memory" in memory), as
    // SQLite reports it after the store is opened; empty before.
    const QString &journalMode() const { return m_journalMode; }

    // A Czech note about a store file moved aside or not writable, once;
    // empty otherwise.
    QString takeRecoveryNotice();

    // The cached prepared statement for the text `sql`.
    sqlite3_stmt *prepared(const char *sql);
    // The StoreError for a failed SQLite call, naming the file, with a Czech
    // reason taken from the result code.
    StoreError failure(int code) const;
    // The Czech reason for an SQLite result code, e.g. "na disku není místo".
    static QString failureReason(int code);

private:
    friend class SqlStatement;
    friend class SqlTransaction;
    friend class SqlReadSnapshot;

    enum class Verdict { Usable, Damaged, Locked, Failed };
    enum class Moved { No, Whole, MainOnly };
    struct Closer { void operator()(sqlite3 *db) const; };
    struct Finalizer { void operator()(sqlite3_stmt *statement) const; };
    using Connection = std::unique_ptr<sqlite3, Closer>;

    void open();
    Verdict openWritable(int *code);
    Verdict openReadable(Connection *copy, int *code);
    void openInMemory(const QString &reason, sqlite3 *source, const QString &before);
    Moved moveAside(QString *target);
    static QString quotedPath(const QString &path);

    // Transactions. Depth 0 means none of ours is open.
    void checkTransactionState();
    void beginWrite();
    void commitWrite();
    void rollbackWrite() noexcept;
    void beginRead();
    void endRead() noexcept;
    int control(const char *sql);

    QString m_filePath;
    // Declared after m_db so the statements are finalized before it closes.
    Connection m_db;
    // Keyed by the statement's text, looked up without copying it.
    struct TextHash
    {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    std::unordered_map<std::string, std::unique_ptr<sqlite3_stmt, Finalizer>, TextHash, std::equal_to<>>
        m_statements;
    QString m_recoveryNotice;
    QString m_journalMode;
    bool m_inMemory = false;
    int m_transactionDepth = 0;  // outermost: BEGIN; each nested level: a savepoint
    int m_lostTo = 0;            // the result code that made SQLite end our transaction
};
