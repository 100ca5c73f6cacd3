#pragma once

// The "full" store the start-up benchmarks restore, written through the
// program's own store code: the schema version, a running kill time for each
// of the 56 slots, all four overrides (name, respawn, fixed flag, tooltip)
// for every slot, and the alarm settings with a custom sound file.
//
// The kill times are spread relative to `now` so that the restored window
// looks like a busy evening: the four fixed timers count down, every third
// random tile is past its maximum (it blinks), the others are at various
// stages.

#include "core/SlotTable.h"
#include "store/Registry.h"
#include "store/StoreDatabase.h"
#include "store/StoreLayout.h"

inline void writeFullStore(StoreDatabase &store, const QString &wavFile, qint64 now)
{
    using namespace StoreLayout;
    Registry registry(store);
    registry.OpenKey(RootKey, true);
    registry.WriteInteger(VersionValue, SchemaVersion);

    const auto &rows = defaultSlotRows();
    int randomIndex = 0;
    for (int slot = 0; slot < int(rows.size()); ++slot) {
        const DefaultSlotRow &row = rows[slot];
        const QString name = slotValueName(slot);
        // Every override but the fixed flag differs from the default, so the
        // start-up applies each one; the fixed flag is stored with its
        // default value so that exactly the four fixed timers count seconds.
        const int respawn = row.respawnMinutes == 0 ? 90 : qMin(row.respawnMinutes + 30, 1440);
        registry.OpenKey(NameKey, true);
        registry.WriteString(name, QStringLiteral("Boss %1 *").arg(slot));
        registry.OpenKey(RespawnKey, true);
        registry.WriteInteger(name, respawn);
        registry.OpenKey(FixedKey, true);
        registry.WriteBool(name, row.fixedDefault);
        registry.OpenKey(HintKey, true);
        registry.WriteString(name, QString::fromUtf8(row.hint) + QStringLiteral(" (upraveno)"));

        const qint64 respawnSeconds = qint64(respawn) * 60;
        qint64 killTime = 0;
        if (row.fixedDefault) {
            killTime = now - 60;  // a minute ago: well over a minute still to go
        } else {
            // Past the maximum (1.5 x respawn) for every third tile; the
            // others between 0.24 and 1.2 x respawn ago.
            const int phase = randomIndex++ % 6;
            killTime = phase % 3 == 0 ? now - 2 * respawnSeconds : now - respawnSeconds * (phase * 24) / 100;
        }
        registry.OpenKey(KillTimeKey, true);
        registry.WriteInteger(name, toStoredTime(killTime));
    }

    registry.OpenKey(AlarmKey, true);
    registry.WriteString(AlarmFlagsValue, QStringLiteral("01234"));
    registry.WriteString(AlarmFileValue, wavFile);
}
