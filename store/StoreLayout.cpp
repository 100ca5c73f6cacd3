#include "store/StoreLayout.h"

#include "store/Registry.h"

bool StoreLayout::createRoot(Registry &registry)
{
    // The root key and its version in one commit: a store never holds a root
    // without "verze", which the next start would discard.
    registry.writeInteger(RootKey, VersionValue, SchemaVersion);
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

void StoreLayout::ensureRoot(Registry &registry)
{
    if (!registry.KeyExists(RootKey))
        createRoot(registry);
}
