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

// Alarm settings.
inline const QString AlarmKey = RootKey + QStringLiteral("\\budik");
inline const QString AlarmFlagsValue = QStringLiteral("checkboxy");     // SZ
inline const QString AlarmFileValue = QStringLiteral("soubor");         // SZ

inline QString slotValueName(int slot) { return QString::number(slot); }

// Kill times keep the 4-byte DWORD layout but are read as unsigned, so they
// stay right until 2106 and every value written before 2038 reads the same.
inline qint32 toStoredTime(qint64 moment) { return static_cast<qint32>(static_cast<quint32>(moment)); }
inline qint64 fromStoredTime(qint32 stored) { return static_cast<qint64>(static_cast<quint32>(stored)); }

// Creates the root key with the schema version, in one commit.
bool createRoot(Registry &registry);

// Opens `key` for writing, creating it. If the root key is missing (after a
// wipe) it is recreated with the schema version, so what is written now
// survives the next start's version check.
bool openForWrite(Registry &registry, const QString &key);

// Opens `key` without creating it; true when it holds a value `name`.
bool openValue(Registry &registry, const QString &key, const QString &name);

} // namespace StoreLayout
