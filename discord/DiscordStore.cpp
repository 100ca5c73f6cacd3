/*
 * Keeps the settings and a ring of undelivered messages in registry-like values of the database.
 * Entries have rising sequence numbers, and two counters mark the range from the oldest to just
 * past the newest; the slot an entry lies in is its sequence modulo MaxEntries. enqueue() moves
 * the upper end, removeThrough() the lower one, and outbox() reads what lies between. Each entry
 * repeats its sequence, so a leftover in a reused slot is recognised.
 */
#include "discord/DiscordStore.h"

#include <QStringList>

#include "store/Registry.h"
#include "store/SqlStatement.h"
#include "store/StoreError.h"
#include "store/StoreLayout.h"

#include <algorithm>
#include <limits>

namespace {

const QString Key = StoreLayout::RootKey + QStringLiteral("\\discord");
const QString OutboxKey = Key + QStringLiteral("\\fronta");
const QString ConfiguredValue = QStringLiteral("webhook");  // DWORD 0/1: an address is in the keyring
const QString KillsValue = QStringLiteral("zabiti");        // DWORD 0/1
const QString WindowsValue = QStringLiteral("okna");        // DWORD 0/1
const QString FirstValue = QStringLiteral("prvni");         // DWORD, sequence of the oldest entry
const QString NextValue = QStringLiteral("dalsi");          // DWORD, sequence of the next entry
const QString DroppedValue = QStringLiteral("zahozeno");    // DWORD, entries dropped, not yet said

constexpr qint64 MaxEntryBytes = qint64(16) * 1024;

qint64 readNumber(Registry &registry, const QString &name, qint64 fallback = 0)
{
    const std::optional<qint32> value = registry.readInteger(Key, name, nullptr, MaxEntryBytes);
    // A missing or negative number reads as the fallback.
    return value && *value >= 0 ? *value : fallback;
}

// The sequence range [first, next) as stored, made sane.
std::pair<qint64, qint64> range(Registry &registry)
{
    // A first beyond next makes the queue empty, and a range too wide keeps its newest end: 20 and
    // 150 become 50 and 150.
    const qint64 next = readNumber(registry, NextValue);
    qint64 first = std::min(readNumber(registry, FirstValue), next);
    first = std::max(first, next - DiscordStore::MaxEntries);
    return {first, next};
}

QString slotName(qint64 sequence)
{
    // Sequences 105 and 205 share the slot "5", so at most MaxEntries values exist.
    return QString::number(sequence % DiscordStore::MaxEntries);
}

} // namespace

DiscordStore::Settings DiscordStore::settings()
{
    Settings settings;
    try {
        Registry registry(m_database);
        settings.configured = readNumber(registry, ConfiguredValue) != 0;
        // On unless stored otherwise, as in Settings{}, so a new store and a failed read agree.
        settings.kills = readNumber(registry, KillsValue, 1) != 0;
        settings.windows = readNumber(registry, WindowsValue) != 0;
    } catch (const StoreError &) {
        // Fresh defaults, not the half-filled object, if a later value fails to read.
        return Settings{};
    }
    return settings;
}

void DiscordStore::writeSettings(const Settings &settings)
{
    SqlTransaction transaction(m_database);
    Registry registry(m_database);
    registry.writeInteger(Key, ConfiguredValue, settings.configured ? 1 : 0);
    registry.writeInteger(Key, KillsValue, settings.kills ? 1 : 0);
    registry.writeInteger(Key, WindowsValue, settings.windows ? 1 : 0);
    transaction.commit();
}

std::vector<DiscordStore::Entry> DiscordStore::outbox()
{
    std::vector<Entry> entries;
    try {
        // The counters and the entries must come from one state of the database, or a write in
        // between could shift the range.
        SqlReadSnapshot snapshot(m_database);
        Registry registry(m_database);
        const auto [first, next] = range(registry);
        for (qint64 sequence = first; sequence < next; ++sequence) {
            const std::optional<QString> stored =
                registry.readString(OutboxKey, slotName(sequence), nullptr, MaxEntryBytes);
            if (!stored)
                continue;
            // "<sequence>\n<ms>\n<text>": an entry of another sequence is a
            // leftover, not this one.
            const QStringList parts = stored->split(u'\n');
            if (parts.size() < 3 || parts[0] != QString::number(sequence))
                continue;
            bool ok = false;
            const qint64 at = parts[1].toLongLong(&ok);
            // The text may contain line breaks itself, so everything after the second one is
            // joined again.
            const QString text = parts.mid(2).join(u'\n');
            if (!ok || text.isEmpty() || text.size() > MaxTextLength)
                continue;
            entries.push_back({sequence, at, text});
        }
    } catch (const StoreError &) {
        return {};
    }
    return entries;
}

void DiscordStore::enqueue(qint64 at, const QString &text)
{
    SqlTransaction transaction(m_database);
    Registry registry(m_database);
    auto [first, next] = range(registry);
    if (next >= std::numeric_limits<qint32>::max() - MaxEntries) {
        // Renumbering would outlast no real use; start again past the queue.
        first = next = 0;
    }
    // A full queue gives up its oldest entry: with 0 and 100, first becomes 1 and entry 100 is
    // written into slot "0", over entry 0.
    if (next - first >= MaxEntries) {
        ++first;
        registry.writeInteger(Key, DroppedValue, qint32(readNumber(registry, DroppedValue) + 1));
    }
    registry.writeString(OutboxKey, slotName(next),
                         QStringLiteral("%1\n%2\n%3").arg(next).arg(at).arg(text.left(MaxTextLength)));
    registry.writeInteger(Key, FirstValue, qint32(first));
    registry.writeInteger(Key, NextValue, qint32(next + 1));
    transaction.commit();
}

void DiscordStore::removeThrough(qint64 sequence)
{
    SqlTransaction transaction(m_database);
    Registry registry(m_database);
    const auto [first, next] = range(registry);
    // Both ends are limited. With first 5 and next 8, removing through 6 sets first to 7, through
    // 20 to 8 (empty), and through 3 leaves 5.
    const qint64 last = std::min(sequence, next - 1);
    for (qint64 s = first; s <= last; ++s)
        registry.deleteValue(OutboxKey, slotName(s));
    registry.writeInteger(Key, FirstValue, qint32(std::max(first, last + 1)));
    transaction.commit();
}

int DiscordStore::takeDropped()
{
    try {
        Registry registry(m_database);
        const qint64 dropped = readNumber(registry, DroppedValue);
        // Nothing was dropped, so no write is needed.
        if (dropped == 0)
            return 0;
        SqlTransaction transaction(m_database);
        registry.writeInteger(Key, DroppedValue, 0);
        transaction.commit();
        // Handed out only after the reset is committed; on a StoreError the caller gets 0.
        return int(dropped);
    } catch (const StoreError &) {
        return 0;
    }
}
