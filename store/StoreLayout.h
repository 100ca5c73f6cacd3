#pragma once

#include <QString>

class Registry;

// Where everything the program keeps between runs lives in the store.
namespace StoreLayout {

inline const QString RootKey = QStringLiteral("\\Software\\Quorvantel");
inline const QString VersionValue = QStringLiteral("verze");
constexpr qint32 SchemaVersion = 14;

// Per-slot keys: each value is named by the slot number in decimal.
inline const QString KillTimeKey = RootKey + QStringLiteral("\\zabit");   // DWORD, seconds since 1970
inline const QString NameKey = RootKey + QStringLiteral("\\jmeno");       // SZ
inline const QString RespawnKey = RootKey + QStringLiteral("\\respawn");  // DWORD, minutes
inline const QString FixedKey = RootKey + QStringLiteral("\\pevny");      // DWORD, 0 or 1
inline const QString HintKey = RootKey + QStringLiteral("\\napoveda");    // SZ
// A kill time's countdown runs with half the respawn time ("Po restartu"):
// DWORD 1 beside the kill time; absent when not halved.
inline const QString HalvedKey = RootKey + QStringLiteral("\\polovina");

// Alarm settings.
inline const QString AlarmKey = RootKey + QStringLiteral("\\budik");
inline const QString AlarmFlagsValue = QStringLiteral("checkboxy");     // SZ
inline const QString AlarmFileValue = QStringLiteral("soubor");         // SZ

inline QString slotValueName(int slot) { return QString::number(slot); }

// The history of kills and edits: entries named by sequenceValueName(), each
// a JSON object as SZ.
inline const QString HistoryKey = RootKey + QStringLiteral("\\historie");
inline const QString HistoryNextValue = QStringLiteral("dalsi");  // DWORD, the next sequence number

// The undo steps: named by sequenceValueName(), each a JSON object as SZ. The
// live steps are [prvni, konec), at most UndoStack::Capacity of them (the
// newest); those before kurzor are done.
inline const QString UndoKey = RootKey + QStringLiteral("\\zpet");
inline const QString UndoFirstValue = QStringLiteral("prvni");    // DWORD
inline const QString UndoCursorValue = QStringLiteral("kurzor");  // DWORD
inline const QString UndoEndValue = QStringLiteral("konec");      // DWORD

// A history entry's or undo step's name: its sequence number with ten
// digits, so the names sort as they were written.
inline QString sequenceValueName(qint64 sequence)
{
    return QStringLiteral("%1").arg(sequence, 10, 10, QLatin1Char('0'));
}

// The desktop settings of the tray menu and the "Nastavení" dialog.
inline const QString DesktopKey = RootKey + QStringLiteral("\\plocha");
inline const QString NotificationsValue = QStringLiteral("oznameni");  // DWORD, 0 or 1
inline const QString WarningValue = QStringLiteral("predem");          // DWORD, minutes
inline const QString SpeechValue = QStringLiteral("hlas");             // DWORD, 0 or 1
inline const QString ListValue = QStringLiteral("seznam");             // DWORD, 0 or 1
inline const QString ClickThroughValue = QStringLiteral("propoustet"); // DWORD, 0 or 1
inline const QString ListGeometryValue = QStringLiteral("seznam_poloha"); // SZ, "x,y,width,height"
inline const QString ListOpacityValue = QStringLiteral("seznam_pruhlednost"); // DWORD, percent
inline const QString ColourBlindValue = QStringLiteral("barvoslepe");   // DWORD, 0 or 1
// SZ, a key combination in Qt's portable text ("Ctrl+Alt+Z"); empty: off
inline const QString QuickEntryShortcutValue = QStringLiteral("zkratka_zapis");
inline const QString ListShortcutValue = QStringLiteral("zkratka_seznam");
// SZ, the full path of the WAV file a ring moment plays instead of the
// alarm's sound; absent: the alarm's sound.
inline const QString MinimumSoundValue = QStringLiteral("zvuk_minimum");
inline const QString AverageSoundValue = QStringLiteral("zvuk_prumer");
inline const QString MaximumSoundValue = QStringLiteral("zvuk_maximum");
inline const QString FixedEndSoundValue = QStringLiteral("zvuk_konec");  // a fixed timer's end
inline const QString AheadSoundValue = QStringLiteral("zvuk_predem");    // "Upozornit předem"

// Kill times keep the 4-byte DWORD layout but are read as unsigned, so they
// stay right until 2106 and every value written before 2038 reads the same.
inline qint32 toStoredTime(qint64 moment) { return static_cast<qint32>(static_cast<quint32>(moment)); }
inline qint64 fromStoredTime(qint32 stored) { return static_cast<qint64>(static_cast<quint32>(stored)); }

// Creates the root key with the schema version, in one commit.
bool createRoot(Registry &registry);

// Recreates the root key with the schema version if it is missing (after a
// wipe), so what is written next survives the next start's version check.
void ensureRoot(Registry &registry);

// Opens `key` for writing, creating it. If the root key is missing (after a
// wipe) it is recreated with the schema version, so what is written now
// survives the next start's version check.
bool openForWrite(Registry &registry, const QString &key);

// Opens `key` without creating it; true when it holds a value `name`.
bool openValue(Registry &registry, const QString &key, const QString &name);

} // namespace StoreLayout

// Guild sharing's part of the store.
namespace GuildLayout {
inline const QString Key = StoreLayout::RootKey + QStringLiteral("\\cech");
inline const QString ServerValue = QStringLiteral("server");              // SZ, mqtt[s]://host:port
inline const QString GuildValue = QStringLiteral("cech");                 // SZ
inline const QString UserValue = QStringLiteral("uzivatel");              // SZ
inline const QString PlayerValue = QStringLiteral("hrac");                // SZ
inline const QString CaFileValue = QStringLiteral("ca");                  // SZ
inline const QString EnabledValue = QStringLiteral("zapnuto");            // DWORD, 0 or 1
inline const QString PlainPasswordValue = QStringLiteral("heslo_nesifrovane"); // DWORD, 0 or 1
// Per slot: "at;kill;player" with an empty kill for a reset.
inline const QString LastActionKey = Key + QStringLiteral("\\stav");
// Per slot: "topic\npayload", the newest own action not yet confirmed.
inline const QString OutboxKey = Key + QStringLiteral("\\odchozi");
// The earlier outbox: entries named by sequence number, "prvni" and "dalsi"
// bounding the live range. Read and emptied, never written.
inline const QString OldOutboxKey = Key + QStringLiteral("\\fronta");
inline const QString OldFirstValue = QStringLiteral("prvni");  // DWORD
inline const QString OldNextValue = QStringLiteral("dalsi");   // DWORD
} // namespace GuildLayout

// The desktop settings' names, as their store knows them.
namespace DesktopLayout {
inline const QString &Key = StoreLayout::DesktopKey;
inline const QString &NotificationsValue = StoreLayout::NotificationsValue;
inline const QString &WarningValue = StoreLayout::WarningValue;
inline const QString &SpeechValue = StoreLayout::SpeechValue;
inline const QString &ListValue = StoreLayout::ListValue;
inline const QString &ClickThroughValue = StoreLayout::ClickThroughValue;
inline const QString &ListGeometryValue = StoreLayout::ListGeometryValue;
inline const QString &ListOpacityValue = StoreLayout::ListOpacityValue;
} // namespace DesktopLayout
