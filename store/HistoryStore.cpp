/*
 * Keeps the action history as numbered JSON values under one key and reads it back whole or in
 * pages. append takes numbers from a stored counter and writes rows and counter in one
 * transaction, while appendRemote may rewrite the newest row instead. Names of fixed width sort as
 * text in the order of their numbers, and both pruning and paging rest on that. HistoryReader runs
 * its own SQL, on a shared connection or on a read-only one it opens itself. What is read passes
 * through decode, which rejects anything that is not a valid entry.
 */
#include "store/HistoryStore.h"

#include "store/Registry.h"
#include "store/SqlStatement.h"
#include "store/StoreDatabase.h"
#include "store/StoreLayout.h"

#include "store/StoreError.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <sqlite3.h>

#include <memory>

using namespace StoreLayout;

namespace {

constexpr qint64 MaxEntryBytes = HistoryStore::MaxEntryBytes;

// The key as the store's rows name it: without the leading "\".
QString rowKey()
{
    return HistoryKey.mid(1);
}

QByteArray encode(const HistoryEntry &entry)
{
    // Empty optional fields are left out instead of being written as null, and decode reads a
    // missing one as none. The one-letter names are the stored format: changing one makes existing
    // rows unreadable or drops the field.
    QJsonObject object{{QStringLiteral("t"), entry.at},
                       {QStringLiteral("s"), entry.slot},
                       {QStringLiteral("b"), entry.boss},
                       {QStringLiteral("k"), actionCode(entry.kind)},
                       {QStringLiteral("u"), int(entry.step)}};
    if (entry.kill)
        object.insert(QStringLiteral("z"), *entry.kill);
    if (entry.previous)
        object.insert(QStringLiteral("p"), *entry.previous);
    if (!entry.player.isEmpty())
        object.insert(QStringLiteral("h"), entry.player);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<qint64> moment(const QJsonObject &object, const QString &name)
{
    const QJsonValue value = object.value(name);
    if (!value.isDouble())
        return std::nullopt;
    // A fraction such as 1.5 also yields the default -1, which the range then refuses. Accepted
    // are 1 to 8589934591, that is 2^33 - 1.
    const qint64 seconds = value.toInteger(-1);
    return seconds > 0 && seconds < (qint64(1) << 33) ? std::optional<qint64>(seconds) : std::nullopt;
}

// Whatever the file holds: an entry only when every field is one.
std::optional<HistoryEntry> decode(const QByteArray &data)
{
    const std::optional<QJsonObject> stored = storedJsonObject(data);
    if (!stored)
        return std::nullopt;
    const QJsonObject &object = *stored;
    HistoryEntry entry;
    const auto at = moment(object, QStringLiteral("t"));
    const auto kind = actionFromCode(object.value(QStringLiteral("k")).toString());
    // The defaults lie outside the accepted ranges, so a missing field fails the check: a missing
    // slot becomes -2 and is refused, while a stored -1 passes. A missing step becomes -1, which
    // no step uses.
    const int slot = object.value(QStringLiteral("s")).toInt(-2);
    const int step = object.value(QStringLiteral("u")).toInt(-1);
    if (!at || !kind || slot < -1 || slot >= 64 || step < 0 || step > 2)
        return std::nullopt;
    entry.at = *at;
    entry.kind = *kind;
    entry.slot = slot;
    entry.step = HistoryEntry::Step(step);
    entry.boss = object.value(QStringLiteral("b")).toString().left(HistoryStore::MaxNameLength);
    entry.player = object.value(QStringLiteral("h")).toString().left(HistoryStore::MaxNameLength);
    // A bad time in one of these two costs only the field, not the entry: it reads as absent.
    entry.kill = moment(object, QStringLiteral("z"));
    entry.previous = moment(object, QStringLiteral("p"));
    return entry;
}

qint64 nextSequence(Registry &registry)
{
    const std::optional<qint32> next = registry.readInteger(HistoryKey, HistoryNextValue);
    // The counter is stored as a signed 32-bit number and read back as unsigned, so 2147483648,
    // kept as -2147483648, comes back unchanged. An absent counter or a 0 starts at 1, as
    // sequenceOf uses 0 for "not an entry".
    return next ? qMax<qint64>(1, quint32(*next)) : 1;
}

QByteArray stored(const HistoryEntry &entry)
{
    QByteArray data = encode(entry);
    // The terminating NUL belongs to the stored string; storedJsonObject cuts it off again. It
    // counts towards the MaxEntryBytes limit the readers apply.
    data.append('\0');
    return data;
}

// A value name that is a sequence number; 0 for any other name.
qint64 sequenceOf(const QByteArray &name)
{
    bool ok = false;
    // "0000000042" gives 42, but "42" gives 0 because of its length: a name of another width would
    // not sort by its number.
    const qint64 sequence = name.size() == 10 ? name.toLongLong(&ok) : 0;
    return ok && sequence > 0 ? sequence : 0;
}

} // namespace

void HistoryStore::append(const std::vector<HistoryEntry> &entries)
{
    if (entries.empty())
        return;
    SqlTransaction transaction(m_database);
    Registry registry(m_database);
    // Read inside the transaction, so the number taken and the rows written under it belong to the
    // same commit.
    const qint64 first = nextSequence(registry);
    qint64 sequence = first;
    if (!openForWrite(registry, HistoryKey))
        return;
    for (const HistoryEntry &entry : entries)
        registry.WriteRaw(sequenceValueName(sequence++), RegType::Sz, stored(entry));
    // Holds the next free number, so it is written once, after the rows: with first at 8 and three
    // entries, rows 8 to 10 are written and 11 is stored. Pruning then runs only when a multiple
    // of PruneBatch has been passed; were that 10, 8 / 10 and 11 / 10 would differ and it would
    // run.
    registry.WriteInteger(HistoryNextValue, qint32(sequence));
    // Until the next check at most PruneBatch - 1 more rows are written.
    if (sequence / PruneBatch != first / PruneBatch)
        pruneToBounds(MaxRows - PruneBatch, MaxBytes - PruneBatch * MaxEntryBytes);
    transaction.commit();
}

void HistoryStore::appendRemote(const HistoryEntry &entry)
{
    SqlTransaction transaction(m_database);
    Registry registry(m_database);
    // The counter is one ahead of the last row; 0 means that nothing has been numbered yet, and
    // the entry is simply appended.
    const qint64 newest = nextSequence(registry) - 1;
    std::optional<HistoryEntry> merged;
    if (newest > 0) {
        SqlStatement last(m_database, "SELECT data FROM reg_value WHERE key = ?1 AND name = ?2 AND type = 1 "
                                      "AND length(data) <= ?3");
        last.bind(1, rowKey()).bind(2, sequenceValueName(newest)).bind(3, MaxEntryBytes);
        // The newest row may be gone, too long or no entry at all. Each of these leaves `merged`
        // empty, which leads to a plain append.
        if (last.next()) {
            if (const auto previous = decode(last.blob(0)))
                merged = coalescedHistoryEntry(*previous, entry);
        }
    }
    if (!merged) {
        // append has a transaction of its own inside this one, so the commit below is still needed
        // for the row to be kept.
        append({entry});
        transaction.commit();
        return;
    }
    if (!openForWrite(registry, HistoryKey))
        return;
    // Written under the existing name, so the merged entry replaces the row; neither the number of
    // rows nor the counter changes.
    registry.WriteRaw(sequenceValueName(newest), RegType::Sz, stored(*merged));
    transaction.commit();
}

int HistoryStore::pruneToBounds(int keepRows, qint64 keepBytes)
{
    // Newest first: the first row beyond either bound, and every older one,
    // goes.
    QString cut;
    {
        SqlStatement rows(m_database, "SELECT name, length(data) FROM reg_value WHERE key = ?1 AND name <> ?2 "
                                      "ORDER BY name DESC");
        rows.bind(1, rowKey()).bind(2, HistoryNextValue);
        int count = 0;
        qint64 bytes = 0;
        while (rows.next()) {
            bytes += rows.integer(1);
            // With keepRows at 3 and rows 5, 4, 3 and 2, the count reaches 4 at row 2, which
            // becomes the cut; row 2 and all below it are deleted. A row that exceeds the byte
            // limit is itself removed, even if an older, smaller one would have fitted.
            if (++count > keepRows || bytes > keepBytes) {
                cut = QString::fromUtf8(rows.blob(0));
                break;
            }
        }
    }
    // Still null when the loop ran to the end, which means that everything fits within both
    // bounds.
    if (cut.isNull())
        return 0;
    // The counter shares the key with the rows and must survive, as numbering would otherwise
    // start again at 1.
    SqlStatement prune(m_database, "DELETE FROM reg_value WHERE key = ?1 AND name <> ?2 AND name <= ?3");
    prune.bind(1, rowKey()).bind(2, HistoryNextValue).bind(3, cut);
    prune.run();
    return prune.changes();
}

std::vector<HistoryEntry> HistoryStore::entries()
{
    std::vector<HistoryEntry> result;
    const SqlReadSnapshot snapshot(m_database);
    // The length is tested in SQL, so an oversized value is not loaded. Ordering by name returns
    // the oldest entry first.
    SqlStatement rows(m_database, "SELECT data FROM reg_value WHERE key = ?1 AND type = 1 "
                                  "AND length(data) <= ?2 AND name <> ?3 ORDER BY name");
    rows.bind(1, rowKey()).bind(2, MaxEntryBytes).bind(3, HistoryNextValue);
    while (rows.next()) {
        if (auto entry = decode(rows.blob(0)))
            result.push_back(std::move(*entry));
    }
    return result;
}

int HistoryStore::pruneBefore(qint64 moment)
{
    // Names sort as they were written, so the old entries are a prefix; an
    // entry that is not one goes with them.
    QStringList old;
    {
        const SqlReadSnapshot snapshot(m_database);
        SqlStatement rows(m_database, "SELECT name, data FROM reg_value WHERE key = ?1 AND name <> ?2 ORDER BY name");
        rows.bind(1, rowKey()).bind(2, HistoryNextValue);
        while (rows.next()) {
            const QByteArray data = rows.blob(1);
            const auto entry = data.size() <= MaxEntryBytes ? decode(data) : std::nullopt;
            // The first valid entry that is recent enough ends the search, even if a later row
            // carries an older time: with times 100, 200 and 50 and a limit of 150, only the first
            // row goes.
            if (entry && entry->at >= moment)
                break;
            old.append(QString::fromUtf8(rows.blob(0)));
        }
    }
    SqlTransaction transaction(m_database);
    Registry registry(m_database);
    if (!old.isEmpty() && registry.OpenKey(HistoryKey, false)) {
        for (const QString &name : old)
            registry.DeleteValue(name);
    }
    // A history written before the bounds, or by another program.
    const int beyond = pruneToBounds(MaxRows, MaxBytes);
    transaction.commit();
    // Counts deleted rows, including those that held no valid entry.
    return int(old.size()) + beyond;
}

std::optional<HistoryEntry> coalescedHistoryEntry(const HistoryEntry &last, const HistoryEntry &next)
{
    const auto remoteDone = [](const HistoryEntry &entry) {
        return !entry.player.isEmpty() && entry.step == HistoryEntry::Step::Done && entry.slot >= 0
            && (entry.kind == ActionKind::Kill || entry.kind == ActionKind::Reset);
    };
    // Only two finished kills or resets by named players on the same slot are merged, and only in
    // the order of their times. The gap is measured from the last entry, which takes the newer
    // time on each merge, so a chain of close actions may span more than CoalesceSeconds in total.
    if (!remoteDone(last) || !remoteDone(next) || last.slot != next.slot || next.at < last.at
        || next.at - last.at > HistoryStore::CoalesceSeconds)
        return std::nullopt;
    HistoryEntry merged = next;
    // The merged entry describes the step from before both actions to after the second: if the
    // first changed 500 to 990 and the second 990 to 1003, it has previous 500 and kill 1003.
    merged.previous = last.previous;
    return merged;
}

HistoryReader::HistoryReader(QString filePath) : m_filePath(std::move(filePath)) {}

HistoryReader::HistoryReader(StoreDatabase &database) : m_filePath(database.filePath()), m_database(&database) {}

HistoryReader::~HistoryReader()
{
    // Closes only the connection opened here; a shared one belongs to the StoreDatabase. SQLite
    // ignores a null handle.
    sqlite3_close_v2(m_own);
}

StoreError HistoryReader::failure(int code) const
{
    return StoreError(StoreError::Kind::Unavailable, QStringLiteral("Historii nelze přečíst z „%1“: %2.")
                                                         .arg(m_filePath, StoreDatabase::failureReason(code)));
}

sqlite3 *HistoryReader::connection()
{
    if (m_database)
        return m_database->connection();
    // Opened on first use, so constructing a reader cannot fail because of a missing file; the
    // error comes from the first query.
    if (!m_own) {
        const int code = sqlite3_open_v2(QFile::encodeName(m_filePath).constData(), &m_own, SQLITE_OPEN_READONLY,
                                         nullptr);
        if (code != SQLITE_OK) {
            // SQLite usually hands out a handle even when opening fails, and it has to be closed.
            // Resetting the pointer lets the next call try again.
            sqlite3_close_v2(m_own);
            m_own = nullptr;
            throw failure(code);
        }
        sqlite3_busy_timeout(m_own, StoreDatabase::BusyTimeoutMs);
    }
    return m_own;
}

// Shared by from and before, whose SQL must use the same four parameters (key, sequence name,
// counter name, limit) and return name, type and data in that order. `each` is called for every
// row; one that is no entry arrives with empty data, and with row 0 if its name is not a number.
template <typename Each> int HistoryReader::query(const char *sql, qint64 sequence, int limit, Each each)
{
    sqlite3 *db = connection();
    sqlite3_stmt *raw = nullptr;
    int code = sqlite3_prepare_v2(db, sql, -1, &raw, nullptr);
    // Takes ownership before the code is checked, so the statement is finalized on every way out,
    // including an exception thrown from `each`.
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)> statement(raw, sqlite3_finalize);
    if (code != SQLITE_OK)
        throw failure(code);
    // SQLITE_STATIC makes SQLite keep the pointers without copying the text, so these arrays must
    // stay alive and unchanged while the statement is stepped.
    const QByteArray key = rowKey().toUtf8();
    const QByteArray from = sequenceValueName(sequence).toUtf8();
    const QByteArray next = HistoryNextValue.toUtf8();
    sqlite3_bind_text(raw, 1, key.constData(), int(key.size()), SQLITE_STATIC);
    sqlite3_bind_text(raw, 2, from.constData(), int(from.size()), SQLITE_STATIC);
    sqlite3_bind_text(raw, 3, next.constData(), int(next.size()), SQLITE_STATIC);
    sqlite3_bind_int(raw, 4, limit);
    int count = 0;
    while ((code = sqlite3_step(raw)) == SQLITE_ROW) {
        // Rows that are not entries count too, because the callers compare the result with the
        // limit: ten rows read under a limit of ten may have more behind them, even if two of the
        // ten could not be decoded.
        ++count;
        const auto text = [raw](int column) {
            // Copies the bytes, as SQLite's own buffer is valid only until the next step.
            return QByteArray(static_cast<const char *>(sqlite3_column_blob(raw, column)),
                              sqlite3_column_bytes(raw, column));
        };
        const qint64 row = sequenceOf(text(0));
        // Only entries; the size is checked before the bytes are decoded.
        if (row > 0 && sqlite3_column_type(raw, 1) == SQLITE_INTEGER && sqlite3_column_int(raw, 1) == 1
            && sqlite3_column_bytes(raw, 2) <= MaxEntryBytes)
            each(row, text(2));
        else
            each(row, QByteArray());
    }
    if (code != SQLITE_DONE)
        throw failure(code);
    return count;
}

// Includes the row `sequence` itself, which matters because appendRemote can change the newest row
// without giving it a new number.
HistoryReader::Newer HistoryReader::from(qint64 sequence, int limit)
{
    Newer result;
    // Tells whether the starting row still exists; it stays false once that row has been pruned.
    // Starting from 0 or below needs no such row and counts as found.
    result.found = sequence <= 0;
    const int read = query("SELECT name, type, data FROM reg_value WHERE key = ?1 AND name >= ?2 AND name <> ?3 "
          "ORDER BY name LIMIT ?4",
          qMax<qint64>(sequence, 0), limit, [&](qint64 row, const QByteArray &data) {
              if (row == sequence)
                  result.found = true;
              if (auto entry = row > 0 ? decode(data) : std::nullopt)
                  result.rows.push_back({row, std::move(*entry)});
          });
    // A full page only suggests more: if exactly `limit` rows were left, this is true as well.
    result.more = read >= limit;
    return result;
}

std::vector<HistoryRow> HistoryReader::before(qint64 sequence, int limit, bool *more)
{
    std::vector<HistoryRow> rows;
    // Takes the rows nearest below `sequence`, so the result runs from newest to oldest, the
    // reverse of from. `more` may be null when the caller does not need it.
    const int read = query("SELECT name, type, data FROM reg_value WHERE key = ?1 AND name < ?2 AND name <> ?3 "
          "ORDER BY name DESC LIMIT ?4",
          sequence, limit, [&](qint64 row, const QByteArray &data) {
              if (auto entry = row > 0 ? decode(data) : std::nullopt)
                  rows.push_back({row, std::move(*entry)});
          });
    if (more)
        *more = read >= limit;
    return rows;
}

std::optional<QJsonObject> storedJsonObject(const QByteArray &stored)
{
    const qsizetype end = stored.indexOf('\0');
    // Without a NUL the whole value is parsed; whatever follows the first one is ignored.
    const QJsonDocument document = QJsonDocument::fromJson(end < 0 ? stored : stored.left(end));
    if (!document.isObject())
        return std::nullopt;
    return document.object();
}

QString historyActionText(const HistoryEntry &entry)
{
    QString text = actionName(entry.kind);
    // Only a finished action by a named player is marked as the guild's; an undone or redone one
    // gets its prefix instead.
    if (!entry.player.isEmpty() && entry.step == HistoryEntry::Step::Done)
        text += QStringLiteral(" (cech)");
    switch (entry.step) {
    case HistoryEntry::Step::Done: return text;
    case HistoryEntry::Step::Undone: return QStringLiteral("Zpět: ") + text;
    case HistoryEntry::Step::Redone: return QStringLiteral("Znovu: ") + text;
    }
    return text;
}
