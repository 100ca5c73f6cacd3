#pragma once

// The stores the start-up and idle benchmarks restore, written through the
// program's own store code.
//
// The "full" store: the schema version, a running kill time for each of the
// 56 slots, all four overrides (name, respawn, fixed flag, tooltip) for every
// slot, the alarm settings with a custom sound file, and guild sharing
// switched on with a server nobody listens at. The kill times are spread
// relative to `now` so that the restored window looks like a busy evening:
// the four fixed timers count down, every third random tile is past its
// maximum (it blinks), the others are at various stages.
//
// The two idle stores hold kill times only: in the "blinking" one every slot
// was killed two days ago, in the "fixed" one only the four fixed slots were,
// a minute ago.

#include "core/SlotTable.h"
#include "store/GuildStore.h"
#include "store/Registry.h"
#include "store/StoreDatabase.h"
#include "store/StoreLayout.h"

#include <QList>
#include <QStringList>

// A local port nothing listens at: the full store's guild server. Connecting
// to it is refused at once, so the program keeps retrying in the background.
constexpr int UnreachableGuildPort = 9;

inline void writeKillTime(Registry &registry, int slot, qint64 killTime)
{
    using namespace StoreLayout;
    registry.OpenKey(KillTimeKey, true);
    registry.WriteInteger(slotValueName(slot), toStoredTime(killTime));
}

inline void writeVersion(Registry &registry)
{
    using namespace StoreLayout;
    registry.OpenKey(RootKey, true);
    registry.WriteInteger(VersionValue, SchemaVersion);
}

// One running tile of a store: what the baseline window needs to show the
// same texts and colours on the same ticks.
struct RunningTile
{
    int slot = 0;
    qint64 killTime = 0;  // seconds since 1970-01-01 UTC
    int respawnMinutes = 0;
    bool fixed = false;
};

// What a store starts: how many tiles run, and how many of those are fixed
// (they count seconds); each running tile.
struct RunningTiles
{
    int running = 0;
    int fixed = 0;
    QList<RunningTile> tiles;

    void add(int slot, qint64 killTime, int respawnMinutes, bool isFixed)
    {
        ++running;
        fixed += isFixed ? 1 : 0;
        tiles.append({slot, killTime, respawnMinutes, isFixed});
    }
};

inline RunningTiles writeFullStore(StoreDatabase &store, const QString &wavFile, qint64 now)
{
    using namespace StoreLayout;
    Registry registry(store);
    writeVersion(registry);

    const auto &rows = defaultSlotRows();
    RunningTiles tiles;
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
        writeKillTime(registry, slot, killTime);
        tiles.add(slot, killTime, respawn, row.fixedDefault);
    }

    registry.OpenKey(AlarmKey, true);
    registry.WriteString(AlarmFlagsValue, QStringLiteral("01234"));
    registry.WriteString(AlarmFileValue, wavFile);

    GuildStore::Settings guild;
    guild.enabled = true;
    guild.server = QStringLiteral("mqtt://127.0.0.1:%1").arg(UnreachableGuildPort);
    guild.guild = QStringLiteral("Lovci");
    guild.player = QStringLiteral("Bench");
    GuildStore(store).writeSettings(guild);
    return tiles;
}

// Every slot killed two days ago: longer than any maximum (one and a half
// times a respawn of at most a day), so every random tile blinks.
inline RunningTiles writeBlinkingStore(StoreDatabase &store, qint64 now)
{
    Registry registry(store);
    writeVersion(registry);
    RunningTiles tiles;
    const auto &rows = defaultSlotRows();
    for (int slot = 0; slot < int(rows.size()); ++slot) {
        const qint64 killTime = now - 2 * 24 * 3600;
        writeKillTime(registry, slot, killTime);
        tiles.add(slot, killTime, rows[slot].respawnMinutes, rows[slot].fixedDefault);
    }
    return tiles;
}

// Only the fixed slots killed, a minute ago: they count seconds, every other
// tile is idle.
inline RunningTiles writeFixedStore(StoreDatabase &store, qint64 now)
{
    Registry registry(store);
    writeVersion(registry);
    const auto &rows = defaultSlotRows();
    RunningTiles tiles;
    for (int slot = 0; slot < int(rows.size()); ++slot) {
        if (rows[slot].fixedDefault) {
            writeKillTime(registry, slot, now - 60);
            tiles.add(slot, now - 60, rows[slot].respawnMinutes, true);
        }
    }
    return tiles;
}

// The stores by name, as bench_make_store takes them.
inline QStringList benchStoreNames()
{
    return {QStringLiteral("full"), QStringLiteral("blinking"), QStringLiteral("fixed")};
}

// Writes the store named `name`, one of benchStoreNames() (the full store
// for any other).
inline RunningTiles writeBenchStore(StoreDatabase &store, const QString &name, const QString &wavFile, qint64 now)
{
    if (name == QLatin1String("blinking"))
        return writeBlinkingStore(store, now);
    if (name == QLatin1String("fixed"))
        return writeFixedStore(store, now);
    return writeFullStore(store, wavFile, now);
}
