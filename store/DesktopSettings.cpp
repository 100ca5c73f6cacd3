#include "store/DesktopSettings.h"

#include "store/Registry.h"
#include "store/SqlStatement.h"
#include "store/StoreDatabase.h"
#include "store/StoreError.h"

#include <optional>

namespace {

std::optional<qint32> readInteger(Registry &registry, const QString &name)
{
    if (!registry.ValueExists(name))
        return std::nullopt;
    try {
        return registry.ReadInteger(name);
    } catch (const StoreError &error) {
        if (error.kind() != StoreError::Kind::WrongType)
            throw;
        return std::nullopt;
    }
}

} // namespace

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
        if (!registry.OpenKey(DesktopLayout::Key, false))
            return settings;
        if (const auto on = readInteger(registry, DesktopLayout::NotificationsValue))
            settings.notificationsOn = *on != 0;
        if (const auto minutes = readInteger(registry, DesktopLayout::WarningValue);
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
    writeInteger(DesktopLayout::NotificationsValue, on ? 1 : 0);
}

void DesktopSettingsStore::writeWarningMinutes(int minutes)
{
    writeInteger(DesktopLayout::WarningValue, minutes);
}

void DesktopSettingsStore::writeInteger(const QString &name, qint32 value)
{
    Registry registry(m_database);
    SqlTransaction transaction(m_database);
    if (StoreLayout::openForWrite(registry, DesktopLayout::Key))
        registry.WriteInteger(name, value);
    transaction.commit();
}
