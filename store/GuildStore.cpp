#include "store/GuildStore.h"

#include "core/SlotTable.h"

#include "store/Registry.h"
#include "store/SqlStatement.h"
#include "store/StoreDatabase.h"
#include "store/StoreError.h"
#include "store/StoreLayout.h"

#include <QStringList>

using namespace StoreLayout;

namespace {

const QString GuildKey = RootKey + QStringLiteral("\\cech");
const QString ServerValue = QStringLiteral("server");
const QString GuildValue = QStringLiteral("cech");
const QString UserValue = QStringLiteral("uzivatel");
const QString PlayerValue = QStringLiteral("hrac");
const QString CaFileValue = QStringLiteral("ca");
const QString EnabledValue = QStringLiteral("zapnuto");
const QString PlainPasswordValue = QStringLiteral("heslo_nesifrovane");
// Per slot: "at;kill;player" with an empty kill for a reset.
const QString LastActionKey = GuildKey + QStringLiteral("\\stav");
// Per slot: "topic\npayload", the newest own action not yet confirmed.
const QString OutboxKey = GuildKey + QStringLiteral("\\odchozi");
// The earlier layout: entries named by sequence number, "prvni" and "dalsi"
// bounding the live range. Read (bounded) and emptied, never written.
const QString OldOutboxKey = GuildKey + QStringLiteral("\\fronta");
const QString FirstValue = QStringLiteral("prvni");
const QString NextValue = QStringLiteral("dalsi");
const QString OldPrefix = QStringLiteral("fronta/");

// Longest outbox entry or action read back; anything longer is not ours.
constexpr qint64 MaxEntryBytes = qint64(8) * 1024;

template<typename Read, typename T>
T readOr(Registry &registry, const QString &key, const QString &name, T fallback, Read &&read)
{
    try {
        if (!registry.OpenKey(key, false) || !registry.ValueExists(name)
            || registry.ValueSize(name) > MaxEntryBytes)
            return fallback;
        return read(name);
    } catch (const StoreError &) {
        return fallback;
    }
}

QString readString(Registry &registry, const QString &key, const QString &name)
{
    return readOr(registry, key, name, QString(), [&](const QString &n) { return registry.ReadString(n); });
}

qint64 readCounter(Registry &registry, const QString &name)
{
    return readOr(registry, OldOutboxKey, name, qint64(0),
                  [&](const QString &n) { return qint64(quint32(registry.ReadInteger(n))); });
}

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
    Registry registry(m_database);
    settings.server = readString(registry, GuildKey, ServerValue);
    settings.guild = readString(registry, GuildKey, GuildValue);
    settings.user = readString(registry, GuildKey, UserValue);
    settings.player = readString(registry, GuildKey, PlayerValue);
    settings.caFile = readString(registry, GuildKey, CaFileValue);
    settings.enabled = readOr(registry, GuildKey, EnabledValue, false,
                              [&](const QString &n) { return registry.ReadInteger(n) != 0; });
    settings.plainPassword = readOr(registry, GuildKey, PlainPasswordValue, false,
                                    [&](const QString &n) { return registry.ReadInteger(n) != 0; });
    return settings;
}

void GuildStore::writeSettings(const Settings &settings)
{
    SqlTransaction transaction(m_database);
    Registry registry(m_database);
    if (!openForWrite(registry, GuildKey))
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

std::optional<GuildStore::Action> GuildStore::lastAction(int slot)
{
    Registry registry(m_database);
    const QString text = readString(registry, LastActionKey, slotValueName(slot));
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
    action.player = text.mid(second + 1);
    return action;
}

void GuildStore::writeLastAction(int slot, const Action &action)
{
    SqlTransaction transaction(m_database);
    Registry registry(m_database);
    if (!openForWrite(registry, LastActionKey))
        return;
    registry.WriteString(slotValueName(slot),
                         QStringLiteral("%1;%2;%3")
                             .arg(action.at)
                             .arg(action.kill ? QString::number(*action.kill) : QString(), action.player));
    transaction.commit();
}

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
        const SqlReadSnapshot snapshot(m_database);
        Registry registry(m_database);
        for (int slot = 0; slot < SlotCapacity; ++slot) {
            if (auto entry = readEntry(registry, OutboxKey, slotValueName(slot)))
                entries.push_back(std::move(*entry));
        }
        // Counters from a damaged or hostile store may span billions:
        // only the newest few numbers are looked at.
        const qint64 next = readCounter(registry, NextValue);
        const qint64 first = qMax(readCounter(registry, FirstValue), next - MaxOldEntries);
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
    const std::optional<OutboxEntry> entry = readEntry(registry, key, valueName);
    if (!entry || entry->payload != payload || !registry.OpenKey(key, false))
        return;
    registry.DeleteValue(valueName);
    transaction.commit();
}
