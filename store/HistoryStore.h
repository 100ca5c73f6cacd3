#pragma once

#include "core/UndoStack.h"

#include <QJsonObject>
#include <QString>

#include <optional>
#include <vector>

class StoreDatabase;
class StoreError;
struct sqlite3;

// One line of the history: a change of a tile's kill time or settings (or
// the wipe of the whole store), made here or by a guild member.
struct HistoryEntry
{
    // Whether the action was done, or is the undo or redo of an earlier one.
    enum class Step { Done = 0, Undone = 1, Redone = 2 };

    qint64 at = 0;
    int slot = -1;  // -1: the whole store
    QString boss;
    ActionKind kind = ActionKind::Kill;
    Step step = Step::Done;
    std::optional<qint64> kill;      // the kill time it left (none: idle)
    std::optional<qint64> previous;  // the kill time before
    QString player;                  // a guild member; empty for this player's own

    bool operator==(const HistoryEntry &) const = default;
};

// An entry with the sequence number it is stored under.
struct HistoryRow
{
    qint64 sequence = 0;
    HistoryEntry entry;

    bool operator==(const HistoryRow &) const = default;
};

// The history under "\Software\Quorvantel\historie": one text value per
// entry, named by a sequence number, so entries read back in the order they
// were written. Appends join the caller's transaction; reads validate every
// entry and skip what is not one.
//
// The history is bounded by age, rows and bytes, the newest kept: a flood of
// guild messages cannot grow the store without end. The row and byte bounds
// are checked inside the append that crosses each PruneBatch-th sequence
// number (a scan of the kept rows' sizes, so most appends pay nothing), and
// prune down far enough that the rows written until the next check stay
// within MaxRows and MaxBytes.
class HistoryStore
{
public:
    // How long entries are kept.
    static constexpr qint64 KeepSeconds = qint64(30) * 24 * 60 * 60;
    // Most entries kept, and most bytes of their stored values.
    static constexpr int MaxRows = 20000;
    static constexpr qint64 MaxBytes = qint64(4) * 1024 * 1024;
    static constexpr int PruneBatch = 256;
    // Longest stored entry read back; a longer value is not an entry.
    static constexpr qint64 MaxEntryBytes = 2048;
    // Longest text kept of a boss or player name read back.
    static constexpr int MaxNameLength = 64;
    // Guild actions on one tile this close to each other are one line.
    static constexpr qint64 CoalesceSeconds = 10;

    explicit HistoryStore(StoreDatabase &database) : m_database(database) {}

    StoreDatabase &database() { return m_database; }

    void append(const std::vector<HistoryEntry> &entries);
    // A guild member's action: replaces the newest entry when the two
    // coalesce (coalescedHistoryEntry), keeping its sequence number;
    // appended otherwise.
    void appendRemote(const HistoryEntry &entry);
    // Every entry, oldest first.
    std::vector<HistoryEntry> entries();
    // Deletes the entries older than `moment`, and the oldest beyond the row
    // and byte bounds; how many.
    int pruneBefore(qint64 moment);

private:
    int pruneToBounds(int keepRows, qint64 keepBytes);

    StoreDatabase &m_database;
};

// Reads the history by sequence number, in pieces, for a window that shows
// it while it grows. With a file path it opens a read-only connection of its
// own on first use, so that it can read on a thread of its own while the
// program writes (WAL readers do not wait for the writer); with a store it
// reads through the store's connection, on the store's thread. Failures
// throw StoreError.
class HistoryReader
{
public:
    explicit HistoryReader(QString filePath);
    explicit HistoryReader(StoreDatabase &database);
    ~HistoryReader();
    HistoryReader(const HistoryReader &) = delete;
    HistoryReader &operator=(const HistoryReader &) = delete;

    struct Newer
    {
        // Whether the row `sequence` itself still exists (always for 0):
        // when it does not, the history was wiped or replaced since.
        bool found = true;
        std::vector<HistoryRow> rows;  // oldest first
        bool more = false;             // stopped at `limit`: there may be more
    };
    // The rows from `sequence` on, itself included, at most `limit`.
    Newer from(qint64 sequence, int limit);
    // The rows before `sequence`, newest first, at most `limit`; `more`
    // (when given) tells whether it stopped at the limit.
    std::vector<HistoryRow> before(qint64 sequence, int limit, bool *more = nullptr);

private:
    sqlite3 *connection();
    template <typename Each> int query(const char *sql, qint64 sequence, int limit, Each each);
    StoreError failure(int code) const;

    QString m_filePath;
    StoreDatabase *m_database = nullptr;
    sqlite3 *m_own = nullptr;
};

// When `next` is the newest of a burst of guild actions on one boss that
// `last` (the newest entry) began or continues: both a guild member's action
// done (not an undo or redo), kills or resets of the same tile, `next` no more
// than CoalesceSeconds after `last`. Then the one entry they become: `next`
// (the latest time, result, kill time and player) with `last`'s previous kill
// time, the one before the burst. Nullopt when they stay two lines.
std::optional<HistoryEntry> coalescedHistoryEntry(const HistoryEntry &last, const HistoryEntry &next);

// The entry's text for the history's "Akce" column.
QString historyActionText(const HistoryEntry &entry);

// The JSON object a stored string value holds (up to its terminating NUL);
// nullopt for anything else. History entries and undo steps are stored so.
std::optional<QJsonObject> storedJsonObject(const QByteArray &stored);
