#pragma once

#include "core/AlarmSound.h"
#include "store/StoreLayout.h"

#include <QList>
#include <QRect>
#include <QString>

class StoreDatabase;

// The desktop settings of the tray menu and the "Nastavení" dialog: desktop
// notifications, the warning before a respawn, spoken alerts and the list
// of next spawns on top of other windows.
struct DesktopSettings
{
    bool notificationsOn = true;  // "Oznámení na ploše"
    int warningMinutes = 0;       // "Upozornit předem": 0 is off
    bool speechOn = false;        // "Hlasová oznámení"
    bool listOnTop = false;       // "Seznam navrchu"
    bool clickThrough = false;    // "Propouštět kliknutí" of that list
    QRect listGeometry;           // where the list was last; null: not yet placed
    int listOpacity = 100;        // percent
    bool colourBlind = false;     // "Barvy pro barvoslepé"
    // The global shortcuts of "Rychlý zápis" and of showing and hiding
    // "Seznam navrchu", in Qt's portable text; empty: switched off.
    QString quickEntryShortcut = DefaultQuickEntryShortcut;
    QString listShortcut = DefaultListShortcut;
    // "Zvuky okamžiků": a WAV file per ring moment; none: the alarm's sound.
    MomentSounds momentSounds;

    static inline const QString DefaultQuickEntryShortcut = QStringLiteral("Ctrl+Alt+Z");
    static inline const QString DefaultListShortcut = QStringLiteral("Ctrl+Alt+S");

    bool operator==(const DesktopSettings &) const = default;
};


// Reads and writes the desktop settings; each write is one transaction and
// recreates the root key with the version after a wipe.
class DesktopSettingsStore
{
public:
    explicit DesktopSettingsStore(StoreDatabase &database) : m_database(database) {}

    // The choices of "Upozornit předem", in minutes.
    static const QList<int> &warningChoices();
    // The least opacity of the list, in percent: a fainter one is hard to find.
    static constexpr int MinimumOpacity = 20;
    // Bounds of a stored list geometry: on no screen beyond these.
    static constexpr int MaximumCoordinate = 100000;

    // The stored settings. An absent value, one of the wrong type or an
    // unknown number of minutes reads as the default; it never throws.
    DesktopSettings load() const;

    // Throw StoreError when the store refuses the write; nothing is stored then.
    void writeNotifications(bool on);
    void writeWarningMinutes(int minutes);
    void writeSpeech(bool on);
    void writeListOnTop(bool on);
    void writeClickThrough(bool on);
    void writeListGeometry(const QRect &geometry);
    void writeListOpacity(int percent);
    void writeColourBlind(bool on);
    // `shortcut` in portable text, empty for off.
    void writeQuickEntryShortcut(const QString &shortcut);
    void writeListShortcut(const QString &shortcut);
    // The longest shortcut text read or written.
    static constexpr int MaximumShortcutLength = 64;
    // `path` is a moment's file (RingBox::None is ignored); an empty path
    // removes it, so the moment plays the alarm's sound again.
    void writeMomentSound(RingBox moment, const QString &path);
    // The longest path of a moment's file read or written (Linux's PATH_MAX);
    // a stored one that is longer, relative or holds control characters
    // reads as none.
    static constexpr int MaximumSoundPathLength = 4096;
    static bool isValidSoundPath(const QString &path);
    // The name of the value that keeps `moment`'s file; empty for None.
    static QString momentSoundValue(RingBox moment);

private:
    void writeInteger(const QString &name, qint32 value);
    void writeString(const QString &name, const QString &text);

    StoreDatabase &m_database;
};
