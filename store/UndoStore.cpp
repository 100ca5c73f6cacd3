#include "store/UndoStore.h"

#include "core/SlotTable.h"
#include "store/HistoryStore.h"
#include "store/Registry.h"
#include "store/SqlStatement.h"
#include "store/StoreDatabase.h"
#include "store/StoreError.h"
#include "store/StoreLayout.h"

#include <QDataStream>
#include <QIODevice>

#include <sqlite3.h>

#include <limits>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace StoreLayout;

namespace {

// Sequence numbers start at 1 and first <= cursor <= end holds for whatever readRange() returns.
// The range is half open, so first == end means no steps.
struct Range
{
    qint64 first = 1;
    qint64 cursor = 1;
    qint64 end = 1;
};

// The cast through quint32 keeps numbers above 2147483647 positive: a stored -1 reads as
// 4294967295. It mirrors the narrowing in writeRange().
qint64 counter(Registry &registry, const QString &name, qint64 fallback)
{
    const std::optional<qint32> value = registry.readInteger(UndoKey, name);
    return value ? qint64(quint32(*value)) : fallback;
}

Range readRange(Registry &registry)
{
    Range range;
    range.first = qMax<qint64>(1, counter(registry, UndoFirstValue, 1));
    range.end = qMax(range.first, counter(registry, UndoEndValue, range.first));
    // The store never holds more than the stack's capacity: counters that
    // say otherwise (a damaged or crafted store) count the newest steps only,
    // so a start reads at most that many values.
    range.first = qMax(range.first, range.end - qint64(UndoStack::Capacity));
    range.cursor = qBound(range.first, counter(registry, UndoCursorValue, range.end), range.end);
    return range;
}

// Writes into the key that is open at the moment, unlike counter(), which names UndoKey itself.
// Callers must therefore have opened UndoKey first.
void writeRange(Registry &registry, const Range &range)
{
    registry.WriteInteger(UndoFirstValue, qint32(range.first));
    registry.WriteInteger(UndoCursorValue, qint32(range.cursor));
    registry.WriteInteger(UndoEndValue, qint32(range.end));
}

// The kill time and the halved flag are written only when set; decodeState() reads their absence
// as no kill and not halved.
QJsonObject encodeState(const TileState &state)
{
    QJsonObject object{{QStringLiteral("n"), state.settings.name},
                       {QStringLiteral("r"), state.settings.respawnMinutes},
                       {QStringLiteral("f"), state.settings.fixed},
                       {QStringLiteral("i"), state.settings.hint}};
    if (state.kill)
        object.insert(QStringLiteral("z"), *state.kill);
    if (state.halved)
        object.insert(QStringLiteral("h"), true);
    return object;
}

std::optional<TileState> decodeState(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    TileState state;
    state.settings.name = object.value(QStringLiteral("n")).toString();
    state.settings.respawnMinutes = object.value(QStringLiteral("r")).toInt(-1);
    state.settings.fixed = object.value(QStringLiteral("f")).toBool();
    state.settings.hint = object.value(QStringLiteral("i")).toString();
    state.halved = object.value(QStringLiteral("h")).toBool();
    if (state.settings.respawnMinutes < 0 || state.settings.respawnMinutes > MaxRespawnMinutes
        || state.settings.name.size() > MaxNameLength || state.settings.hint.size() > MaxHintLength)
        return std::nullopt;
    if (object.contains(QStringLiteral("z"))) {
        const qint64 kill = object.value(QStringLiteral("z")).toInteger(-1);
        if (kill <= 0)
            return std::nullopt;
        state.kill = kill;
    }
    return state;
}

QJsonObject encodeAlarm(const StoredAlarm &alarm)
{
    QJsonObject object;
    if (alarm.flags)
        object.insert(QStringLiteral("c"), encodeAlarmFlags(*alarm.flags));
    if (alarm.file)
        object.insert(QStringLiteral("s"), *alarm.file);
    return object;
}

// "checkboxy" as the program writes it: the digits of the checked boxes in
// order, nothing else.
std::optional<AlarmFlags> decodeStoredFlags(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    const QString text = value.toString();
    const AlarmFlags flags = decodeAlarmFlags(text);
    if (encodeAlarmFlags(flags) != text)
        return std::nullopt;
    return flags;
}

std::optional<QString> decodeFile(const QJsonValue &value)
{
    if (!value.isString() || value.toString().size() > UndoStore::MaxAlarmFileLength)
        return std::nullopt;
    return value.toString();
}

std::optional<StoredAlarm> decodeAlarm(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    StoredAlarm alarm;
    if (object.contains(QStringLiteral("c"))) {
        alarm.flags = decodeStoredFlags(object.value(QStringLiteral("c")));
        if (!alarm.flags)
            return std::nullopt;
    }
    if (object.contains(QStringLiteral("s"))) {
        alarm.file = decodeFile(object.value(QStringLiteral("s")));
        if (!alarm.file || !alarm.flags)
            return std::nullopt;
    }
    return alarm;
}

QJsonObject encodePanel(const AlarmPanelState &panel)
{
    return {{QStringLiteral("c"), encodeAlarmFlags(panel.checked)},
            {QStringLiteral("e"), panel.enabled},
            {QStringLiteral("s"), panel.file}};
}

std::optional<AlarmPanelState> decodePanel(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const std::optional<AlarmFlags> checked = decodeStoredFlags(object.value(QStringLiteral("c")));
    const std::optional<QString> file = decodeFile(object.value(QStringLiteral("s")));
    const QJsonValue enabled = object.value(QStringLiteral("e"));
    if (!checked || !file || !enabled.isBool())
        return std::nullopt;
    return AlarmPanelState{*checked, enabled.toBool(), *file};
}

std::optional<AlarmChange> decodeAlarmChange(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const auto before = decodeAlarm(object.value(QStringLiteral("b")));
    const auto after = decodeAlarm(object.value(QStringLiteral("a")));
    const auto panel = decodePanel(object.value(QStringLiteral("p")));
    if (!before || !after || !panel)
        return std::nullopt;
    return AlarmChange{*before, *after, *panel};
}

// A wipe's removed rows: keys, then values (key, name, type, data).
struct Removed
{
    // Paths are held as in the tables, without the leading backslash that Registry calls get.
    QStringList keys;
    struct Value
    {
        QString key;
        QString name;
        qint64 type = 0;
        QByteArray data;
    };
    QList<Value> values;
};

// Used when the whole value list is streamed. Field order and types must match operator>> below,
// or bytes encoded earlier no longer decode.
QDataStream &operator<<(QDataStream &out, const Removed::Value &value)
{
    return out << value.key << value.name << value.type << value.data;
}
QDataStream &operator>>(QDataStream &in, Removed::Value &value)
{
    return in >> value.key >> value.name >> value.type >> value.data;
}

bool isKeyOrBelow(const QString &path, const QString &key)
{
    const QString relative = key.mid(1);
    return path.compare(relative, Qt::CaseInsensitive) == 0
        || path.startsWith(relative + QLatin1Char('\\'), Qt::CaseInsensitive);
}

QByteArray storedStep(const UndoStep &step)
{
    QByteArray data = encodeUndoStep(step);
    data.append('\0');
    return data;
}

// Runs a statement SQLite takes only outside a transaction; a failure is
// logged, the store stays usable.
void runOutsideTransaction(StoreDatabase &database, const char *sql)
{
    sqlite3 *db = database.connection();
    if (!sqlite3_get_autocommit(db))
        return;
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        qWarning("store: %s failed: %s", sql, sqlite3_errmsg(db));
}

} // namespace

QByteArray encodeUndoStep(const UndoStep &step)
{
    QJsonArray changes;
    for (const TileChange &change : step.changes)
        changes.append(QJsonObject{{QStringLiteral("s"), change.slot},
                                   {QStringLiteral("b"), encodeState(change.before)},
                                   {QStringLiteral("a"), encodeState(change.after)}});
    QJsonObject object{{QStringLiteral("k"), actionCode(step.kind)},
                       {QStringLiteral("t"), step.at},
                       {QStringLiteral("c"), changes}};
    if (step.alarm)
        object.insert(QStringLiteral("al"), QJsonObject{{QStringLiteral("b"), encodeAlarm(step.alarm->before)},
                                                        {QStringLiteral("a"), encodeAlarm(step.alarm->after)},
                                                        {QStringLiteral("p"), encodePanel(step.alarm->panelBefore)}});
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<UndoStep> decodeUndoStep(const QByteArray &text)
{
    const std::optional<QJsonObject> stored = storedJsonObject(text);
    if (!stored)
        return std::nullopt;
    const QJsonObject &object = *stored;
    UndoStep step;
    const auto kind = actionFromCode(object.value(QStringLiteral("k")).toString());
    step.at = object.value(QStringLiteral("t")).toInteger(-1);
    // A wipe is never stored; one an earlier version stored is not taken.
    if (!kind || *kind == ActionKind::Wipe || step.at <= 0)
        return std::nullopt;
    step.kind = *kind;
    const QJsonArray changes = object.value(QStringLiteral("c")).toArray();
    for (const auto &value : changes) {
        const QJsonObject change = value.toObject();
        const int slot = change.value(QStringLiteral("s")).toInt(-1);
        const auto before = decodeState(change.value(QStringLiteral("b")));
        const auto after = decodeState(change.value(QStringLiteral("a")));
        if (slot < 0 || slot >= SlotCapacity || !before || !after)
            return std::nullopt;
        step.changes.push_back({slot, *before, *after});
    }
    // Only an import changes the alarm settings; steps stored before it did
    // have none.
    if (object.contains(QStringLiteral("al"))) {
        step.alarm = decodeAlarmChange(object.value(QStringLiteral("al")));
        if (!step.alarm || step.kind != ActionKind::Import)
            return std::nullopt;
    }
    return step;
}

StoredAlarm UndoStore::readAlarm()
{
    Registry registry(m_database);
    StoredAlarm alarm;
    const std::optional<QString> flags = registry.readString(AlarmKey, AlarmFlagsValue);
    if (!flags)
        return alarm;
    alarm.flags = decodeAlarmFlags(*flags);
    // UTF-8 in the store: at most four bytes a character.
    alarm.file = registry.readString(AlarmKey, AlarmFileValue, nullptr, 4 * qint64(MaxAlarmFileLength) + 1);
    // An empty "soubor" names no file, as an absent one.
    if (alarm.file && (alarm.file->isEmpty() || alarm.file->size() > MaxAlarmFileLength))
        alarm.file.reset();
    return alarm;
}

UndoStore::Loaded UndoStore::load()
{
    Loaded loaded;
    const SqlReadSnapshot snapshot(m_database);
    Registry registry(m_database);
    const Range range = readRange(registry);
    qint64 firstKept = range.first;
    for (qint64 sequence = range.first; sequence < range.end; ++sequence) {
        std::optional<UndoStep> step;
        if (const auto text = registry.readString(UndoKey, sequenceValueName(sequence), nullptr, MaxStepBytes))
            step = decodeUndoStep(text->toUtf8());
        if (!step) {
            // A gap: older steps cannot be undone past it.
            loaded.steps.clear();
            firstKept = sequence + 1;
            continue;
        }
        loaded.steps.push_back(std::move(*step));
    }
    loaded.cursor = int(qMax<qint64>(0, range.cursor - firstKept));
    loaded.unreadable = int(qMin(firstKept, range.end) - range.first);
    return loaded;
}

void UndoStore::push(const UndoStack &before, const UndoStep &step)
{
    SqlTransaction transaction(m_database);
    Registry registry(m_database);
    Range range = readRange(registry);
    // The stored range may hold steps the stack dropped as unreadable; the
    // stack may hold a wipe the store does not.
    range.first = qMax(range.first, range.end - qint64(before.storedAmong(int(before.steps().size()))));
    qint64 at = range.first + before.storedAmong(before.cursor());
    if (!openForWrite(registry, UndoKey))
        return;
    if (at >= qint64(std::numeric_limits<quint32>::max())) {
        // The counters would pass 32 bits (a crafted store): the kept steps
        // are numbered again from 1.
        QList<QByteArray> kept;
        for (qint64 sequence = range.first; sequence < at; ++sequence) {
            const auto text = registry.readString(UndoKey, sequenceValueName(sequence), nullptr, MaxStepBytes);
            kept.append(text ? text->toUtf8() + '\0' : QByteArray());
        }
        registry.DeleteKey(UndoKey);
        if (!openForWrite(registry, UndoKey))
            return;
        range = Range{};
        for (const QByteArray &data : kept) {
            if (!data.isEmpty())
                registry.WriteRaw(sequenceValueName(range.end), RegType::Sz, data);
            ++range.end;
        }
        at = range.end;
    }
    for (qint64 sequence = at; sequence < range.end; ++sequence)
        registry.DeleteValue(sequenceValueName(sequence));
    registry.WriteRaw(sequenceValueName(at), RegType::Sz, storedStep(step));
    range.cursor = range.end = at + 1;
    for (; range.end - range.first > UndoStack::Capacity; ++range.first)
        registry.DeleteValue(sequenceValueName(range.first));
    writeRange(registry, range);
    transaction.commit();
}

void UndoStore::rewrite(const std::vector<UndoStep> &steps)
{
    SqlTransaction transaction(m_database);
    Registry registry(m_database);
    if (registry.KeyExists(UndoKey))
        registry.DeleteKey(UndoKey);
    if (!openForWrite(registry, UndoKey))
        return;
    Range range;
    for (const UndoStep &step : steps) {
        if (step.isStored())
            registry.WriteRaw(sequenceValueName(range.end++), RegType::Sz, storedStep(step));
    }
    for (; range.end - range.first > UndoStack::Capacity; ++range.first)
        registry.DeleteValue(sequenceValueName(range.first));
    range.cursor = range.end;
    writeRange(registry, range);
    transaction.commit();
}

// Negative steps back, positive forward, and the result stops at either end of the range. The
// steps themselves stay, so an undone one can be redone.
void UndoStore::moveCursor(int by)
{
    SqlTransaction transaction(m_database);
    Registry registry(m_database);
    Range range = readRange(registry);
    range.cursor = qBound(range.first, range.cursor + by, range.end);
    if (!openForWrite(registry, UndoKey))
        return;
    writeRange(registry, range);
    transaction.commit();
}

void UndoStore::dropOldest(int count)
{
    if (count <= 0)
        return;
    SqlTransaction transaction(m_database);
    Registry registry(m_database);
    Range range = readRange(registry);
    if (!registry.OpenKey(UndoKey, false))
        return;
    // Stops at end when count exceeds what is stored. Dropping 10 from the range 5 to 8 leaves
    // first, cursor and end all at 8, so numbering continues from there.
    for (int i = 0; i < count && range.first < range.end; ++i, ++range.first)
        registry.DeleteValue(sequenceValueName(range.first));
    // Dropped steps may include undone ones; the cursor must not stay behind first.
    range.cursor = qMax(range.cursor, range.first);
    writeRange(registry, range);
    transaction.commit();
}

QByteArray UndoStore::wipe(quint64 alarmWrites)
{
    Removed removed;
    {
        SqlTransaction transaction(m_database);
        Registry registry(m_database);
        if (!registry.KeyExists(RootKey))
            return {};
        const QString root = RootKey.mid(1);
        const QString below = root + QLatin1Char('\\');
        SqlStatement keys(m_database, "SELECT path FROM reg_key WHERE substr(path, 1, ?2) = ?1 COLLATE NOCASE");
        keys.bind(1, below).bind(2, qint64(below.size()));
        while (keys.next()) {
            const QString path = QString::fromUtf8(keys.blob(0));
            if (!isKeyOrBelow(path, UndoKey))
                removed.keys.append(path);
        }
        SqlStatement values(m_database, "SELECT key, name, type, data FROM reg_value WHERE key = ?1 "
                                        "OR substr(key, 1, ?3) = ?2 COLLATE NOCASE");
        values.bind(1, root).bind(2, below).bind(3, qint64(below.size()));
        while (values.next()) {
            Removed::Value value{QString::fromUtf8(values.blob(0)), QString::fromUtf8(values.blob(1)),
                                 values.integer(2), values.blob(3)};
            if (!isKeyOrBelow(value.key, UndoKey))
                removed.values.append(std::move(value));
        }
        // Deleted content is overwritten, not left in free pages.
        sqlite3_exec(m_database.connection(), "PRAGMA secure_delete = ON", nullptr, nullptr, nullptr);
        registry.DeleteKey(RootKey);
        transaction.commit();
    }
    // What was deleted before, without secure_delete, may still lie in free
    // space: rebuilt from the (nearly empty) live content, the file keeps
    // none of it, and the write-ahead log none either. Quick: little is left.
    runOutsideTransaction(m_database, "VACUUM");
    runOutsideTransaction(m_database, "PRAGMA wal_checkpoint(TRUNCATE)");
    QByteArray encoded;
    QDataStream out(&encoded, QIODevice::WriteOnly);
    out << alarmWrites << removed.keys << removed.values;
    return encoded;
}

void UndoStore::restoreWiped(const QByteArray &encoded, quint64 alarmWrites)
{
    quint64 alarmWritesAtWipe = 0;
    Removed removed;
    QDataStream in(encoded);
    in >> alarmWritesAtWipe >> removed.keys >> removed.values;
    if (in.status() != QDataStream::Ok)
        throw StoreError(StoreError::Kind::WrongType,
                         QStringLiteral("Uložený obsah vymazaného registru nelze přečíst."));
    // The alarm settings are the panel's "Ulož" and unchecking "Budík": if
    // either happened since, the store already says what the panel holds.
    const bool alarmChanged = alarmWritesAtWipe != alarmWrites;
    const auto skipped = [&](const QString &key) {
        return isKeyOrBelow(key, UndoKey) || (alarmChanged && isKeyOrBelow(key, AlarmKey));
    };

    SqlTransaction transaction(m_database);
    Registry registry(m_database);
    // The history written since the wipe goes after the restored one.
    struct Row
    {
        QString name;
        qint64 type = 0;
        QByteArray data;
    };
    QList<Row> newerHistory;
    {
        SqlStatement rows(m_database, "SELECT name, type, data FROM reg_value WHERE key = ?1 COLLATE NOCASE "
                                      "AND name <> ?2 COLLATE NOCASE ORDER BY name");
        rows.bind(1, HistoryKey.mid(1)).bind(2, HistoryNextValue);
        while (rows.next())
            newerHistory.append({QString::fromUtf8(rows.blob(0)), rows.integer(1), rows.blob(2)});
    }
    if (registry.KeyExists(HistoryKey))
        registry.DeleteKey(HistoryKey);
    if (!registry.KeyExists(RootKey))
        createRoot(registry);
    for (const QString &path : removed.keys) {
        if (!skipped(path))
            registry.OpenKey(QLatin1Char('\\') + path, true);
    }
    for (const Removed::Value &value : removed.values) {
        if (skipped(value.key) || !registry.OpenKey(QLatin1Char('\\') + value.key, true))
            continue;
        // What was stored after the wipe is newer: it stays.
        if (!registry.ValueExists(value.name))
            registry.WriteRaw(value.name, RegType(value.type), value.data);
    }
    const std::optional<qint32> stored = registry.readInteger(HistoryKey, HistoryNextValue);
    if (!newerHistory.isEmpty() && registry.OpenKey(HistoryKey, true)) {
        qint64 next = stored ? qMax<qint64>(1, quint32(*stored)) : 1;
        for (const Row &row : newerHistory)
            registry.WriteRaw(sequenceValueName(next++), RegType(row.type), row.data);
        registry.WriteInteger(HistoryNextValue, qint32(next));
    }
    transaction.commit();
}
