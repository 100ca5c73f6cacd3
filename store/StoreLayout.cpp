#include "store/StoreLayout.h"

#include "store/Registry.h"
#include "store/SqlStatement.h"

bool StoreLayout::createRoot(Registry &registry)
{
    // The root key and its version in one commit: a store never holds a root
    // without "verze", which the next start would discard.
    SqlTransaction transaction(registry.database());
    if (!registry.OpenKey(RootKey, true))
        return false;
    registry.WriteInteger(VersionValue, SchemaVersion);
    transaction.commit();
    return true;
}

bool StoreLayout::openForWrite(Registry &registry, const QString &key)
{
    if (!registry.KeyExists(RootKey) && !createRoot(registry))
        return false;
    return registry.OpenKey(key, true);
}

bool StoreLayout::openValue(Registry &registry, const QString &key, const QString &name)
{
    return registry.OpenKey(key, false) && registry.ValueExists(name);
}
