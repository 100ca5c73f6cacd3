#pragma once

#include "core/AlarmFlags.h"
#include "core/SlotSettings.h"
#include "core/SlotTable.h"

#include <QStringList>

#include <array>
#include <optional>

class StoreDatabase;

// What the store holds for one slot; a missing value is absent.
struct StoredSlot
{
    std::optional<QString> name;
    std::optional<qint32> respawnMinutes;
    std::optional<bool> fixed;
    std::optional<QString> hint;
    std::optional<qint64> killTime;
    bool halved = false;  // the kill time's countdown runs with half the respawn

    // The slot's settings: `defaults` with the stored overrides applied. A
    // stored respawn time that differs from the default is limited to the
    // editor's range, 1 to 1440 minutes.
    SlotSettings applyTo(const SlotSettings &defaults) const;
};

// Everything read at start-up, in one read snapshot.
struct StoredSettings
{
    std::array<StoredSlot, SlotCapacity> slots;
    std::optional<QString> alarmFlags;  // "checkboxy", as stored
    std::optional<QString> alarmFile;   // "soubor", read only when alarmFlags is there
    QStringList problems;  // values skipped (wrong type, too long): one line each
    QStringList notices;   // complete messages, as a store file moved aside
};

// The program's settings on plain data: the schema version, kill times,
// slot overrides, alarm settings and the wipe. Each operation is one
// transaction; a failure throws StoreError and leaves nothing of the
// operation stored. It never talks to the user.
class SettingsStore
{
public:
    // Longest value read at start-up; longer ones are skipped.
    static constexpr qint64 MaxValueBytes = qint64(64) * 1024;

    explicit SettingsStore(StoreDatabase &database) : m_database(database) {}

    StoreDatabase &database() { return m_database; }

    // Creates the root key with the version on a new store and replaces an
    // outdated store with an empty one.
    void checkVersion(QStringList *notices);
    // Reads the alarm settings and the first `slotCount` slots.
    StoredSettings load(int slotCount);

    // The kill time and whether its countdown is halved; deleting it deletes
    // the halving too.
    void writeKillTime(int slot, qint64 moment, bool halved = false);
    void deleteKillTime(int slot);
    // Stores each setting that differs from its default and deletes the
    // others' values.
    void writeOverrides(int slot, const SlotSettings &current, const SlotSettings &defaults);
    // Deletes the four overrides and, with `killTimeToo`, the kill time.
    void deleteOverrides(int slot, bool killTimeToo);
    // "checkboxy", and "soubor" when `file` is not empty.
    void writeAlarm(const AlarmFlags &flags, const QString &file);
    void deleteAlarm();
    // How many times the alarm settings were written or deleted in this run:
    // an undone wipe leaves alone what was changed since.
    quint64 alarmWrites() const { return m_alarmWrites; }
    // Deletes everything the program stored.
    void wipe();

private:
    StoreDatabase &m_database;
    quint64 m_alarmWrites = 0;
};
