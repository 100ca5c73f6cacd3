/*
 * Keeps the program's settings as registry-style values in a SQLite-backed store and turns them
 * into plain structs and back. At start-up checkVersion() makes sure a current root key exists,
 * then load() reads the values into StoredSettings, and StoredSlot::applyTo() lays a slot's
 * overrides over its defaults. The value writers open an SqlTransaction, change values through a
 * Registry on the same database and commit last, so an exception on the way undoes the whole
 * group. An absent override means "use the default", which is why writing a default deletes the
 * value.
 */
#include "store/SettingsStore.h"

#include "store/Registry.h"
#include "store/SqlStatement.h"
#include "store/StoreDatabase.h"
#include "store/StoreError.h"
#include "store/StoreLayout.h"

using namespace StoreLayout;

namespace {

// A store is current when it holds "verze" = 14; a missing "verze" marks an
// outdated store. (One of another type never gets here: the store file is
// moved aside as damaged when it is opened.)
bool isCurrent(Registry &registry)
{
    // Only an exact match passes: a store marked 15 is discarded by checkVersion() just as one
    // marked 13 is.
    return registry.readInteger(RootKey, VersionValue) == SchemaVersion;
}

// Reads one value at start-up. A value of the wrong type or too long is noted
// in `problems` and read as absent.
class StartupReader
{
public:
    // Both references are kept, so the registry and the list must outlive the reader.
    StartupReader(Registry &registry, QStringList &problems) : m_registry(registry), m_problems(problems) {}

    std::optional<QString> string(const QString &key, const QString &name)
    {
        QString problem;
        std::optional<QString> value = m_registry.readString(key, name, &problem, SettingsStore::MaxValueBytes);
        note(problem);
        return value;
    }
    std::optional<qint32> integer(const QString &key, const QString &name)
    {
        QString problem;
        const std::optional<qint32> value = m_registry.readInteger(key, name, &problem, SettingsStore::MaxValueBytes);
        note(problem);
        return value;
    }

private:
    void note(const QString &problem)
    {
        if (!problem.isEmpty())
            m_problems.append(problem);
    }

    Registry &m_registry;
    QStringList &m_problems;
};

// Keeps one override: stored exactly when the setting differs from the
// default, deleted otherwise.
template<typename Write>
void keepOverride(Registry &registry, const QString &key, const QString &name, bool differs, Write &&write)
{
    // Deleting rather than storing the default lets the slot follow whatever default applyTo() is
    // given later.
    if (differs)
        write();
    else
        registry.deleteValue(key, name);
}

} // namespace

SlotSettings StoredSlot::applyTo(const SlotSettings &defaults) const
{
    SlotSettings settings = defaults;
    if (name)
        settings.name = *name;
    // The limit applies only to a stored time that differs from the default, so a default outside
    // the range is kept. With a default of 60, a stored 2000 becomes 1440 and a stored 0 becomes
    // 1.
    if (respawnMinutes && *respawnMinutes != defaults.respawnMinutes)
        settings.respawnMinutes = clampRespawnMinutes(*respawnMinutes);
    if (fixed)
        settings.fixed = *fixed;
    if (hint)
        settings.hint = *hint;
    return settings;
}

void SettingsStore::checkVersion(QStringList *notices)
{
    Registry registry(m_database);
    // This comes before the notice is taken, because the database is opened on first use. Taking
    // the notice also clears it, so with a null `notices` its text is dropped.
    const bool exists = registry.KeyExists(RootKey);
    // Opening the store may have moved a damaged file aside; tell the user.
    const QString notice = m_database.takeRecoveryNotice();
    if (!notice.isEmpty() && notices)
        notices->append(notice);

    if (!exists) {
        createRoot(registry);
        return;
    }
    if (isCurrent(registry))
        return;
    // No migration: an outdated store is discarded whole, and replaced in the
    // same commit.
    SqlTransaction transaction(m_database);
    // If createRoot() throws, leaving the scope without commit() brings the old store back.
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

    // The smaller bound keeps the index inside the `slots` array; a count of zero or less reads no
    // slot.
    for (int slot = 0; slot < qMin(slotCount, SlotCapacity); ++slot) {
        const QString name = slotValueName(slot);
        StoredSlot &values = stored.slots[slot];
        values.name = reader.string(NameKey, name);
        values.respawnMinutes = reader.integer(RespawnKey, name);
        // Any nonzero number counts as true here, while the halving below needs exactly 1: a
        // stored 2 gives fixed but not halved.
        if (const auto fixed = reader.integer(FixedKey, name))
            values.fixed = *fixed != 0;
        values.hint = reader.string(HintKey, name);
        // The halving is read only beside a kill time, so one stored alone has no effect.
        if (const auto killTime = reader.integer(KillTimeKey, name)) {
            values.killTime = fromStoredTime(*killTime);
            values.halved = reader.integer(HalvedKey, name).value_or(0) == 1;
        }
    }
    return stored;
}

void SettingsStore::writeKillTime(int slot, qint64 moment, bool halved)
{
    const QString name = slotValueName(slot);
    Registry registry(m_database);
    SqlTransaction transaction(m_database);
    // Inside the transaction, so a root made here is undone too if a later write fails.
    ensureRoot(registry);
    registry.writeInteger(KillTimeKey, name, toStoredTime(moment));
    // Without halving the old mark is deleted, or the new kill time would inherit it from the
    // previous one.
    keepOverride(registry, HalvedKey, name, halved, [&] { registry.writeInteger(HalvedKey, name, 1); });
    transaction.commit();
}

void SettingsStore::deleteKillTime(int slot)
{
    const QString name = slotValueName(slot);
    Registry registry(m_database);
    SqlTransaction transaction(m_database);
    registry.deleteValue(KillTimeKey, name);
    registry.deleteValue(HalvedKey, name);
    transaction.commit();
}

void SettingsStore::writeOverrides(int slot, const SlotSettings &current, const SlotSettings &defaults)
{
    const QString name = slotValueName(slot);
    Registry registry(m_database);
    SqlTransaction transaction(m_database);
    ensureRoot(registry);
    // Each setting is judged separately: with only the respawn time changed from 60 to 90, 90 is
    // written and the other three values are deleted.
    keepOverride(registry, NameKey, name, current.name != defaults.name,
                 [&] { registry.writeString(NameKey, name, current.name); });
    keepOverride(registry, RespawnKey, name, current.respawnMinutes != defaults.respawnMinutes,
                 [&] { registry.writeInteger(RespawnKey, name, current.respawnMinutes); });
    keepOverride(registry, FixedKey, name, current.fixed != defaults.fixed,
                 [&] { registry.writeInteger(FixedKey, name, current.fixed ? 1 : 0); });
    keepOverride(registry, HintKey, name, current.hint != defaults.hint,
                 [&] { registry.writeString(HintKey, name, current.hint); });
    transaction.commit();
}

void SettingsStore::deleteOverrides(int slot, bool killTimeToo)
{
    const QString name = slotValueName(slot);
    Registry registry(m_database);
    SqlTransaction transaction(m_database);
    // Deleted in the same transaction as the overrides, so a failure keeps both.
    if (killTimeToo) {
        registry.deleteValue(KillTimeKey, name);
        registry.deleteValue(HalvedKey, name);
    }
    for (const QString &key : {NameKey, RespawnKey, FixedKey, HintKey})
        registry.deleteValue(key, name);
    transaction.commit();
}

void SettingsStore::writeAlarm(const AlarmFlags &flags, const QString &file)
{
    Registry registry(m_database);
    SqlTransaction transaction(m_database);
    ensureRoot(registry);
    registry.writeString(AlarmKey, AlarmFlagsValue, encodeAlarmFlags(flags));
    // An empty `file` leaves a path stored earlier untouched.
    if (!file.isEmpty())
        registry.writeString(AlarmKey, AlarmFileValue, file);
    transaction.commit();
    // Reached only after the commit, so a failed write isn't counted.
    ++m_alarmWrites;
}

void SettingsStore::deleteAlarm()
{
    Registry registry(m_database);
    if (registry.KeyExists(AlarmKey))
        registry.DeleteKey(AlarmKey);
    // Counted even when there was no alarm key to delete.
    ++m_alarmWrites;
}

// The version goes with the root key. The alarm count stays as it was, so a later change in it
// shows that the alarm was written or deleted after the wipe.
void SettingsStore::wipe()
{
    Registry registry(m_database);
    if (registry.KeyExists(RootKey))
        registry.DeleteKey(RootKey);
}
