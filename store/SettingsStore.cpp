#include "store/SettingsStore.h"

#include "store/Registry.h"
#include "store/SqlStatement.h"
#include "store/StoreDatabase.h"
#include "store/StoreError.h"
#include "store/StoreLayout.h"

using namespace StoreLayout;

namespace {

constexpr qint32 MinRespawn = 1;
constexpr qint32 MaxRespawn = 1440;

// A store is current when it holds "verze" = 14. A missing "verze", or one
// stored with another data type, marks an outdated store.
bool isCurrent(Registry &registry)
{
    if (!registry.ValueExists(VersionValue))
        return false;
    try {
        return registry.ReadInteger(VersionValue) == SchemaVersion;
    } catch (const StoreError &error) {
        if (error.kind() != StoreError::Kind::WrongType)
            throw;
        return false;
    }
}

// Reads one value at start-up. A value of the wrong type or longer than
// MaxValueBytes is noted in `problems` and read as absent.
class StartupReader
{
public:
    StartupReader(Registry &registry, QStringList &problems) : m_registry(registry), m_problems(problems) {}

    template<typename Read>
    auto read(const QString &key, const QString &name, Read &&read) -> std::optional<decltype(read())>
    {
        if (!m_registry.OpenKey(key, false))
            return std::nullopt;
        const qint64 size = m_registry.ValueSize(name);
        if (size < 0)
            return std::nullopt;
        if (size > SettingsStore::MaxValueBytes) {
            m_problems.append(QStringLiteral("Hodnota „%1“ v klíči „%2“ je delší než 64 KiB.")
                                  .arg(name, m_registry.CurrentPath()));
            return std::nullopt;
        }
        try {
            return read();
        } catch (const StoreError &error) {
            if (error.kind() != StoreError::Kind::WrongType)
                throw;
            m_problems.append(error.message());
            return std::nullopt;
        }
    }

    std::optional<QString> string(const QString &key, const QString &name)
    {
        return read(key, name, [&] { return m_registry.ReadString(name); });
    }
    std::optional<qint32> integer(const QString &key, const QString &name)
    {
        return read(key, name, [&] { return m_registry.ReadInteger(name); });
    }

private:
    Registry &m_registry;
    QStringList &m_problems;
};

// Keeps one override: stored exactly when the setting differs from the
// default, deleted otherwise.
template<typename Write>
void keepOverride(Registry &registry, const QString &key, const QString &name, bool differs, Write &&write)
{
    if (!openForWrite(registry, key))
        return;
    if (differs)
        write();
    else
        registry.DeleteValue(name);
}

void deleteValue(Registry &registry, const QString &key, const QString &name)
{
    if (registry.OpenKey(key, false))
        registry.DeleteValue(name);
}

} // namespace

SlotSettings StoredSlot::applyTo(const SlotSettings &defaults) const
{
    SlotSettings settings = defaults;
    if (name)
        settings.name = *name;
    if (respawnMinutes && *respawnMinutes != defaults.respawnMinutes)
        settings.respawnMinutes = qBound(MinRespawn, *respawnMinutes, MaxRespawn);
    if (fixed)
        settings.fixed = *fixed;
    if (hint)
        settings.hint = *hint;
    return settings;
}

void SettingsStore::checkVersion(QStringList *notices)
{
    Registry registry(m_database);
    const bool exists = registry.KeyExists(RootKey);
    // Opening the store may have moved a damaged file aside; tell the user.
    const QString notice = m_database.takeRecoveryNotice();
    if (!notice.isEmpty() && notices)
        notices->append(notice);

    if (!exists) {
        createRoot(registry);
        return;
    }
    if (!registry.OpenKey(RootKey, false) || isCurrent(registry))
        return;
    // No migration: an outdated store is discarded whole, and replaced in the
    // same commit.
    SqlTransaction transaction(m_database);
    registry.DeleteKey(RootKey);
    createRoot(registry);
    transaction.commit();
}

StoredSettings SettingsStore::load(int slotCount)
{
    StoredSettings stored;
    // The restore only reads: one snapshot serves all of it.
    const SqlReadSnapshot snapshot(m_database);
    Registry registry(m_database);
    StartupReader reader(registry, stored.problems);

    stored.alarmFlags = reader.string(AlarmKey, AlarmFlagsValue);
    // The file is used only with the own sound on, so read only then.
    if (stored.alarmFlags && decodeAlarmFlags(*stored.alarmFlags).customSound)
        stored.alarmFile = reader.string(AlarmKey, AlarmFileValue);

    for (int slot = 0; slot < qMin(slotCount, SlotCapacity); ++slot) {
        const QString name = slotValueName(slot);
        StoredSlot &values = stored.slots[slot];
        values.name = reader.string(NameKey, name);
        values.respawnMinutes = reader.integer(RespawnKey, name);
        if (const auto fixed = reader.integer(FixedKey, name))
            values.fixed = *fixed != 0;
        values.hint = reader.string(HintKey, name);
        if (const auto killTime = reader.integer(KillTimeKey, name))
            values.killTime = fromStoredTime(*killTime);
    }
    return stored;
}

void SettingsStore::writeKillTime(int slot, qint64 moment)
{
    Registry registry(m_database);
    SqlTransaction transaction(m_database);
    if (openForWrite(registry, KillTimeKey))
        registry.WriteInteger(slotValueName(slot), toStoredTime(moment));
    transaction.commit();
}

void SettingsStore::deleteKillTime(int slot)
{
    Registry registry(m_database);
    deleteValue(registry, KillTimeKey, slotValueName(slot));
}

void SettingsStore::writeOverrides(int slot, const SlotSettings &current, const SlotSettings &defaults)
{
    const QString name = slotValueName(slot);
    Registry registry(m_database);
    SqlTransaction transaction(m_database);
    keepOverride(registry, NameKey, name, current.name != defaults.name,
                 [&] { registry.WriteString(name, current.name); });
    keepOverride(registry, RespawnKey, name, current.respawnMinutes != defaults.respawnMinutes,
                 [&] { registry.WriteInteger(name, current.respawnMinutes); });
    keepOverride(registry, FixedKey, name, current.fixed != defaults.fixed,
                 [&] { registry.WriteBool(name, current.fixed); });
    keepOverride(registry, HintKey, name, current.hint != defaults.hint,
                 [&] { registry.WriteString(name, current.hint); });
    transaction.commit();
}

void SettingsStore::deleteOverrides(int slot, bool killTimeToo)
{
    const QString name = slotValueName(slot);
    Registry registry(m_database);
    SqlTransaction transaction(m_database);
    if (killTimeToo)
        deleteValue(registry, KillTimeKey, name);
    for (const QString &key : {NameKey, RespawnKey, FixedKey, HintKey})
        deleteValue(registry, key, name);
    transaction.commit();
}

void SettingsStore::writeAlarm(const AlarmFlags &flags, const QString &file)
{
    Registry registry(m_database);
    SqlTransaction transaction(m_database);
    if (openForWrite(registry, AlarmKey)) {
        registry.WriteString(AlarmFlagsValue, encodeAlarmFlags(flags));
        if (!file.isEmpty())
            registry.WriteString(AlarmFileValue, file);
    }
    transaction.commit();
}

void SettingsStore::deleteAlarm()
{
    Registry registry(m_database);
    if (registry.KeyExists(AlarmKey))
        registry.DeleteKey(AlarmKey);
}

void SettingsStore::wipe()
{
    Registry registry(m_database);
    if (registry.KeyExists(RootKey))
        registry.DeleteKey(RootKey);
}
