/*
 * Keeps guild settings, the last action per slot and an outbox of messages as named values under
 * registry-style keys. Reads go through small helpers that turn a missing, mistyped or overlong
 * value into an empty one, so callers need no separate check. The methods that write a record open
 * a SqlTransaction, then the key, then write and commit; a key that cannot be opened ends them
 * before the commit. The names that outbox() hands out are what remove() takes back, and a prefix
 * in the name tells the numbered layout from the one by slot.
 */
#include "store/GuildStore.h"

#include "core/SlotTable.h"

#include "store/Registry.h"
#include "store/SqlStatement.h"
#include "store/StoreDatabase.h"
#include "store/StoreError.h"
#include "store/StoreLayout.h"

#include <QStringList>

using namespace StoreLayout;
using namespace GuildLayout;

namespace {

// How outbox() names an entry of the earlier layout, for remove().
const QString OldPrefix = QStringLiteral("fronta/");

// Longest outbox entry or action read back; anything longer is not ours.
constexpr qint64 MaxEntryBytes = qint64(8) * 1024;

// A value that is missing, of another type or too long reads as empty (0).
QString readString(Registry &registry, const QString &key, const QString &name)
{
    return registry.readString(key, name, nullptr, MaxEntryBytes).value_or(QString());
}

bool readFlag(Registry &registry, const QString &name)
{
    return registry.readInteger(Key, name, nullptr, MaxEntryBytes).value_or(0) != 0;
}

// The counter is stored as a signed 32-bit integer but counts as unsigned, so a stored -1 reads as
// 4294967295. The wider return type lets outbox() subtract from it without wrapping.
qint64 readCounter(Registry &registry, const QString &name)
{
    return quint32(registry.readInteger(OldOutboxKey, name, nullptr, MaxEntryBytes).value_or(0));
}

// An empty text is stored as no value at all, which readString() gives back as empty again. The
// caller must have opened the key on `registry` first, because both calls work on its current key.
void writeOrDelete(Registry &registry, const QString &name, const QString &text)
{
    if (text.isEmpty())
        registry.DeleteValue(name);
    else
        registry.WriteString(name, text);
}

} // namespace

GuildStore::Settings GuildStore::settings()
{
    Settings settings;
    try {
        Registry registry(m_database);
        settings.server = readString(registry, Key, ServerValue);
        settings.guild = readString(registry, Key, GuildValue);
        settings.user = readString(registry, Key, UserValue);
        settings.player = readString(registry, Key, PlayerValue);
        settings.caFile = readString(registry, Key, CaFileValue);
        settings.enabled = readFlag(registry, EnabledValue);
        settings.plainPassword = readFlag(registry, PlainPasswordValue);
    } catch (const StoreError &) {
        // A store that cannot be read leaves the rest at their defaults.
    }
    return settings;
}

void GuildStore::writeSettings(const Settings &settings)
{
    SqlTransaction transaction(m_database);
    Registry registry(m_database);
    if (!openForWrite(registry, Key))
        return;
    writeOrDelete(registry, ServerValue, settings.server);
    writeOrDelete(registry, GuildValue, settings.guild);
    writeOrDelete(registry, UserValue, settings.user);
    writeOrDelete(registry, PlayerValue, settings.player);
    writeOrDelete(registry, CaFileValue, settings.caFile);
    registry.WriteInteger(EnabledValue, settings.enabled ? 1 : 0);
    registry.WriteInteger(PlainPasswordValue, settings.plainPassword ? 1 : 0);
    transaction.commit();
}

// Parses the "at;kill;player" text that writeLastAction() stores. With "500;;abc" the separators
// are at 3 and 4, so the time is 500, the empty middle part means a reset, and the player is
// "abc". Fewer than two separators or a number that does not parse gives nullopt, the same answer
// as for a slot without an action.
std::optional<GuildStore::Action> GuildStore::lastAction(int slot)
{
    QString text;
    try {
        Registry registry(m_database);
        text = readString(registry, LastActionKey, slotValueName(slot));
    } catch (const StoreError &) {
        return std::nullopt;
    }
    const qsizetype first = text.indexOf(u';');
    const qsizetype second = first < 0 ? -1 : text.indexOf(u';', first + 1);
    if (second < 0)
        return std::nullopt;
    Action action;
    bool ok = false;
    action.at = text.left(first).toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    const QString kill = text.mid(first + 1, second - first - 1);
    if (!kill.isEmpty()) {
        action.kill = kill.toLongLong(&ok);
        if (!ok)
            return std::nullopt;
    }
    // The player comes last and takes the whole rest, so a name may itself contain ";": "5;3;a;b"
    // gives the player "a;b".
    action.player = text.mid(second + 1);
    return action;
}

void GuildStore::writeLastAction(int slot, const Action &action)
{
    SqlTransaction transaction(m_database);
    Registry registry(m_database);
    if (!openForWrite(registry, LastActionKey))
        return;
    // The kill time and the player are filled in by one arg() call, so a "%2" or "%3" inside the
    // player's name is kept as text and not replaced.
    registry.WriteString(slotValueName(slot),
                         QStringLiteral("%1;%2;%3")
                             .arg(action.at)
                             .arg(action.kill ? QString::number(*action.kill) : QString(), action.player));
    transaction.commit();
}

// Splits a stored text at its first line break into topic and payload; later line breaks stay in
// the payload. For "a/b\n{}" the split is at 3, which gives "a/b" and "{}". No line break, or one
// at position 0 (an empty topic), is not an entry.
static std::optional<GuildStore::OutboxEntry> readEntry(Registry &registry, const QString &key, const QString &name)
{
    const QString text = readString(registry, key, name);
    const qsizetype split = text.indexOf(u'\n');
    if (split <= 0)
        return std::nullopt;
    return GuildStore::OutboxEntry{name, text.left(split), text.mid(split + 1).toUtf8()};
}

std::vector<GuildStore::OutboxEntry> GuildStore::outbox()
{
    std::vector<OutboxEntry> entries;
    try {
        // The snapshot makes the slots, both counters and the numbered entries come from one state
        // of the store, even if another connection writes in between.
        const SqlReadSnapshot snapshot(m_database);
        Registry registry(m_database);
        for (int slot = 0; slot < SlotCapacity; ++slot) {
            if (auto entry = readEntry(registry, OutboxKey, slotValueName(slot)))
                entries.push_back(std::move(*entry));
        }
        // Counters from a damaged or hostile store may span billions:
        // only the newest few numbers are looked at.
        const qint64 next = readCounter(registry, OldNextValue);
        // With next at 200 and first at 10, the numbers 136 to 199 are read. With next at 10 and
        // first at 0, the subtraction gives -54 and the maximum keeps 0, which works only because
        // the type is signed. A first counter at or past next reads nothing.
        const qint64 first = qMax(readCounter(registry, OldFirstValue), next - MaxOldEntries);
        for (qint64 sequence = first; sequence < next; ++sequence) {
            if (auto entry = readEntry(registry, OldOutboxKey, QString::number(sequence))) {
                entry->name.prepend(OldPrefix);
                entries.push_back(std::move(*entry));
            }
        }
    } catch (const StoreError &) {
        // An unreadable outbox sends nothing; the actions stay applied here.
    }
    return entries;
}

// Unlike the other writers here, it throws when the key cannot be opened, so the caller learns
// that the message was not kept. The topic must not contain a line break, since readEntry() splits
// at the first one, and the payload has to be UTF-8 text to come back byte for byte.
void GuildStore::enqueue(int slot, const QString &topic, const QByteArray &payload)
{
    SqlTransaction transaction(m_database);
    Registry registry(m_database);
    if (!openForWrite(registry, OutboxKey))
        throw StoreError(StoreError::Kind::Unavailable, QStringLiteral("Frontu zpráv cechu nelze zapsat."));
    registry.WriteString(slotValueName(slot), topic + QLatin1Char('\n') + QString::fromUtf8(payload));
    transaction.commit();
}

void GuildStore::remove(const QString &name, const QByteArray &payload)
{
    const bool old = name.startsWith(OldPrefix);
    const QString key = old ? OldOutboxKey : OutboxKey;
    const QString valueName = old ? name.mid(OldPrefix.size()) : name;
    SqlTransaction transaction(m_database);
    Registry registry(m_database);
    // Reading, comparing and deleting share one transaction, so an entry replaced by enqueue()
    // cannot slip in between the comparison and the deletion. The key is opened only for
    // DeleteValue(), which works on the current key, whereas readEntry() is given its path.
    const std::optional<OutboxEntry> entry = readEntry(registry, key, valueName);
    if (!entry || entry->payload != payload || !registry.OpenKey(key, false))
        return;
    registry.DeleteValue(valueName);
    transaction.commit();
}
