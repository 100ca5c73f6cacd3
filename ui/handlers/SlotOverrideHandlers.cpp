/*
 * Keeps a tile's name, respawn time, fixed flag and hint in the store as differences from the
 * defaults in `slots`. Each setting has its own key, and the slot's value name is the same under
 * all of them. Saving reads the tile's editors, loading fills them again and then resumes a stored
 * countdown, and deleting removes the four overrides but not the kill time.
 */
#include "ui/TForm1.h"

#include "store/Registry.h"
#include "store/StoreLayout.h"
#include "ui/TileWidgets.h"

#include <QCheckBox>
#include <QLineEdit>

using namespace StoreLayout;

namespace {

// Keeps one override: stored exactly when the setting differs from the
// default. `write` stores the current value.
template<typename Write>
void saveOverride(Registry &registry, const QString &key, const QString &name, bool differs, Write &&write)
{
    // A key that cannot be opened for writing skips this setting only; the caller goes on with the
    // next one.
    if (!openForWrite(registry, key))
        return;
    // With a default of 60, a stored 90 edited to 75 is overwritten, and one edited back to 60 is
    // deleted. A setting equal to its default and not stored needs no write.
    if (registry.ValueExists(name)) {
        if (differs)
            write();
        else
            registry.DeleteValue(name);
    } else if (differs) {
        write();
    }
}

} // namespace

void TForm1::SaveSlotOverrides(int slot)
{
    // Compared with the built-in defaults, not with what was stored before, so saving twice gives
    // the same result.
    const INFO &info = slots[slot];
    const QString name = slotValueName(slot);
    Registry registry(m_services.store);

    const QString title = e_jmeno_[slot]->text();
    saveOverride(registry, NameKey, name, title != info.name, [&] { registry.WriteString(name, title); });

    const int respawn = e_respawn_[slot]->Value();
    saveOverride(registry, RespawnKey, name, respawn != info.respawnMinutes,
                 [&] { registry.WriteInteger(name, respawn); });

    const bool fixed = e_box_[slot]->isChecked();
    saveOverride(registry, FixedKey, name, fixed != info.fixedDefault, [&] { registry.WriteBool(name, fixed); });

    const QString hint = e_napoveda_[slot]->text();
    saveOverride(registry, HintKey, name, hint != info.hint, [&] { registry.WriteString(name, hint); });
}

void TForm1::LoadSlot(int slot)
{
    const INFO &info = slots[slot];
    const QString name = slotValueName(slot);
    Registry registry(m_services.store);

    QString title;
    // The checks run left to right: the value is read only if it could be opened, and used only if
    // the read succeeded. Otherwise the tile keeps what it shows.
    if (openValue(registry, NameKey, name) && readStored([&] { title = registry.ReadString(name); })
        && title != info.name) {
        e_jmeno_[slot]->setText(title);
        // Taken back from the editor, so the button shows the text as the editor accepted it.
        buton_[slot]->setText(e_jmeno_[slot]->text());
    }

    qint32 respawn = 0;
    if (openValue(registry, RespawnKey, name) && readStored([&] { respawn = registry.ReadInteger(name); })
        && respawn != info.respawnMinutes)
        e_respawn_[slot]->SetValue(respawn);

    bool fixed = false;
    if (openValue(registry, FixedKey, name) && readStored([&] { fixed = registry.ReadBool(name); })
        && fixed != info.fixedDefault)
        e_box_[slot]->setChecked(fixed);

    QString hint;
    if (openValue(registry, HintKey, name) && readStored([&] { hint = registry.ReadString(name); })
        && hint != info.hint) {
        e_napoveda_[slot]->setText(hint);
        // setText leaves the cursor at the end, which would scroll a long hint to its tail.
        e_napoveda_[slot]->setCursorPosition(0);
        buton_[slot]->setToolTip(e_napoveda_[slot]->text());
    }

    // The kill time last, so the countdown uses the restored respawn time and
    // fixed flag. It counts from the stored moment: time spent closed counts.
    qint32 stored = 0;
    if (openValue(registry, KillTimeKey, name) && readStored([&] { stored = registry.ReadInteger(name); })) {
        // Set before StartCountdown, which is given only the slot number.
        slots[slot].killTime = fromStoredTime(stored);
        ShowRunningLook(slot);
        StartCountdown(slot);
    }
}

void TForm1::DeleteSlotOverrides(int slot)
{
    const QString name = slotValueName(slot);
    Registry registry(m_services.store);
    for (const QString &key : {NameKey, RespawnKey, FixedKey, HintKey}) {
        if (openValue(registry, key, name))
            registry.DeleteValue(name);
    }
}
