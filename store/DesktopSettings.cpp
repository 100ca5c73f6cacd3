#include "store/DesktopSettings.h"

#include "store/Registry.h"
#include "store/SqlStatement.h"
#include "store/StoreDatabase.h"
#include "store/StoreError.h"

const QList<int> &DesktopSettingsStore::warningChoices()
{
    static const QList<int> choices{0, 1, 2, 5, 10};
    return choices;
}

DesktopSettings DesktopSettingsStore::load() const
{
    DesktopSettings settings;
    try {
        Registry registry(m_database);
        if (const auto on = registry.readInteger(StoreLayout::DesktopKey, StoreLayout::NotificationsValue))
            settings.notificationsOn = *on != 0;
        if (const auto minutes = registry.readInteger(StoreLayout::DesktopKey, StoreLayout::WarningValue);
            minutes && warningChoices().contains(*minutes))
            settings.warningMinutes = *minutes;
    } catch (const StoreError &) {
        // A store that cannot be read leaves the defaults; the window reports
        // the store's problems itself.
    }
    return settings;
}

void DesktopSettingsStore::writeNotifications(bool on)
{
    writeInteger(StoreLayout::NotificationsValue, on ? 1 : 0);
}

void DesktopSettingsStore::writeWarningMinutes(int minutes)
{
    writeInteger(StoreLayout::WarningValue, minutes);
}

void DesktopSettingsStore::writeInteger(const QString &name, qint32 value)
{
    Registry registry(m_database);
    SqlTransaction transaction(m_database);
    StoreLayout::ensureRoot(registry);
    registry.writeInteger(StoreLayout::DesktopKey, name, value);
    transaction.commit();
}
