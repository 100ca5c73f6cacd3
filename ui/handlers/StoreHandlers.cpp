#include "ui/TForm1.h"

#include "store/Registry.h"
#include "store/SqlStatement.h"
#include "store/StoreDatabase.h"
#include "store/StoreLayout.h"

namespace {

// A store is current when it holds "verze" = 14. A missing "verze", or one
// stored with another data type, marks an outdated store.
bool isCurrent(Registry &registry)
{
    if (!registry.ValueExists(StoreLayout::VersionValue))
        return false;
    try {
        return registry.ReadInteger(StoreLayout::VersionValue) == StoreLayout::SchemaVersion;
    } catch (const StoreError &error) {
        if (error.kind() != StoreError::Kind::WrongType)
            throw;
        return false;
    }
}

} // namespace

void TForm1::CheckStoreVersion()
{
    Registry registry(m_services.store);
    const bool exists = registry.KeyExists(StoreLayout::RootKey);
    // Opening the store may have moved a damaged file aside; tell the user.
    const QString notice = m_services.store.takeRecoveryNotice();
    if (!notice.isEmpty())
        m_startupNotices.append(notice);

    if (!exists) {
        StoreLayout::createRoot(registry);
        return;
    }
    if (!registry.OpenKey(StoreLayout::RootKey, false))
        return;
    if (!isCurrent(registry)) {
        // No migration: an outdated store is discarded whole, and replaced
        // in the same commit.
        SqlTransaction transaction(m_services.store);
        registry.DeleteKey(StoreLayout::RootKey);
        StoreLayout::createRoot(registry);
        transaction.commit();
    }
}

void TForm1::vymazallClick(QObject *)
{
    Registry registry(m_services.store);
    if (registry.KeyExists(StoreLayout::RootKey))
        registry.DeleteKey(StoreLayout::RootKey);
}
