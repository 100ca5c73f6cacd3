#include "store/StoreLayout.h"

#include "store/Registry.h"

bool StoreLayout::openForWrite(Registry &registry, const QString &key)
{
    if (!registry.KeyExists(RootKey)) {
        if (!registry.OpenKey(RootKey, true))
            return false;
        registry.WriteInteger(VersionValue, SchemaVersion);
    }
    return registry.OpenKey(key, true);
}

bool StoreLayout::openValue(Registry &registry, const QString &key, const QString &name)
{
    return registry.OpenKey(key, false) && registry.ValueExists(name);
}
