/*
 * Records history entries as compact JSON, one string value per entry, named by a growing sequence
 * number whose next value is kept beside them. append() writes through Registry, while entries()
 * and pruneBefore() query the value rows directly, because they need them in name order. Both
 * leave out the counter, which lives under the same key. What is read back passes through
 * decode(), which rejects text that is not a usable entry.
 */
#include "store/HistoryStore.h"

#include "store/Registry.h"
#include "store/SqlStatement.h"
#include "store/StoreDatabase.h"
#include "store/StoreLayout.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace StoreLayout;

namespace {

constexpr qint64 MaxEntryBytes = 2048;

// The key as the store's rows name it: without the leading "\".
QString rowKey()
{
    return HistoryKey.mid(1);
}

// Optional fields are left out when they have no value, so their absence is what decode() reads as
// "none".
QByteArray encode(const HistoryEntry &entry)
{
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
    // The defaults lie just outside the accepted ranges, so a missing slot or step fails the check
    // below. For the slot it has to be -2, because -1 is a valid value that stands for the whole
    // store.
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
    // These two are optional: a missing or out-of-range time becomes "none" and the entry is still
    // returned.
    entry.kill = moment(object, QStringLiteral("z"));
    entry.previous = moment(object, QStringLiteral("p"));
    return entry;
}

// Without a stored counter, or with one of 0, numbering starts at 1. The stored integer is read as
// unsigned, so numbers past 2147483647 go on counting instead of turning negative.
qint64 nextSequence(Registry &registry)
{
    const std::optional<qint32> next = registry.readInteger(HistoryKey, HistoryNextValue);
    return next ? qMax<qint64>(1, quint32(*next)) : 1;
}

} // namespace

void HistoryStore::append(const std::vector<HistoryEntry> &entries)
{
    if (entries.empty())
        return;
    // The counter is read inside the transaction that also writes it back, so the numbers taken
    // here and the entries go in together. With the counter at 5, three entries get 5, 6 and 7,
    // and 8 is stored.
    SqlTransaction transaction(m_database);
    Registry registry(m_database);
    qint64 sequence = nextSequence(registry);
    if (!openForWrite(registry, HistoryKey))
        return;
    for (const HistoryEntry &entry : entries) {
        QByteArray data = encode(entry);
        // String values end in a NUL, as Registry::writeString() stores them; storedJsonObject()
        // cuts it off again.
        data.append('\0');
        registry.WriteRaw(sequenceValueName(sequence++), RegType::Sz, data);
    }
    registry.WriteInteger(HistoryNextValue, qint32(sequence));
    transaction.commit();
}

std::vector<HistoryEntry> HistoryStore::entries()
{
    std::vector<HistoryEntry> result;
    const SqlReadSnapshot snapshot(m_database);
    // The length condition is part of the query, so an overlong value is skipped without its data
    // being loaded. Ordering by name gives the order of writing.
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
        // The block ends the statement and the snapshot before the write transaction below is
        // started.
        const SqlReadSnapshot snapshot(m_database);
        SqlStatement rows(m_database, "SELECT name, data FROM reg_value WHERE key = ?1 AND name <> ?2 ORDER BY name");
        rows.bind(1, rowKey()).bind(2, HistoryNextValue);
        while (rows.next()) {
            const QByteArray data = rows.blob(1);
            const auto entry = data.size() <= MaxEntryBytes ? decode(data) : std::nullopt;
            // Stops at the first readable entry that is recent enough. For times 10, unreadable,
            // 20 and 30 with `moment` at 20, the first two names are collected; an unreadable
            // value after the 20 stays until the entries before it have aged.
            if (entry && entry->at >= moment)
                break;
            old.append(QString::fromUtf8(rows.blob(0)));
        }
    }
    if (old.isEmpty())
        return 0;
    SqlTransaction transaction(m_database);
    Registry registry(m_database);
    if (registry.OpenKey(HistoryKey, false)) {
        for (const QString &name : old)
            registry.DeleteValue(name);
    }
    transaction.commit();
    return int(old.size());
}

std::optional<QJsonObject> storedJsonObject(const QByteArray &stored)
{
    // The JSON parser refuses trailing bytes after the object, so the text is cut at the first
    // NUL. A text without a NUL is parsed whole, and a JSON array or empty text gives nullopt.
    const qsizetype end = stored.indexOf('\0');
    const QJsonDocument document = QJsonDocument::fromJson(end < 0 ? stored : stored.left(end));
    if (!document.isObject())
        return std::nullopt;
    return document.object();
}

// The guild mark is added only to a done action, so an undo or redo shows its prefix and the
// action's name without it.
QString historyActionText(const HistoryEntry &entry)
{
    QString text = actionName(entry.kind);
    if (!entry.player.isEmpty() && entry.step == HistoryEntry::Step::Done)
        text += QStringLiteral(" (cech)");
    switch (entry.step) {
    case HistoryEntry::Step::Done: return text;
    case HistoryEntry::Step::Undone: return QStringLiteral("Zpět: ") + text;
    case HistoryEntry::Step::Redone: return QStringLiteral("Znovu: ") + text;
    }
    return text;
}
