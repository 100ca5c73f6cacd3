#pragma once

#include "store/StoreLayout.h"

#include <QList>
#include <QString>

class StoreDatabase;

// The desktop settings of the tray menu: desktop notifications and the
// warning before a respawn.
struct DesktopSettings
{
    bool notificationsOn = true;  // "Oznámení na ploše"
    int warningMinutes = 0;       // "Upozornit předem": 0 is off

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

    // The stored settings. An absent value, one of the wrong type or an
    // unknown number of minutes reads as the default; it never throws.
    DesktopSettings load() const;

    // Throw StoreError when the store refuses the write; nothing is stored then.
    void writeNotifications(bool on);
    void writeWarningMinutes(int minutes);

private:
    void writeInteger(const QString &name, qint32 value);

    StoreDatabase &m_database;
};
