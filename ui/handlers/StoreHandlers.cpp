#include "ui/TForm1.h"

#include "store/SettingsStore.h"
#include "ui/history/UndoHistory.h"

void TForm1::CheckStoreVersion()
{
    m_store.checkVersion(&m_startupNotices);
}

void TForm1::vymazallClick(QObject *)
{
    // The screen stays as it is; only the store is emptied, the history and
    // the undo steps included. The wipe's own undo step is kept in memory.
    m_undoHistory->wipe();
}

void TForm1::SaveSlotOverrides(int slot, const SlotSettings &edited)
{
    m_store.writeOverrides(slot, edited, m_model.defaults(slot));
}

void TForm1::LoadSlot(int slot, const StoredSlot &stored)
{
    m_model.setSettings(slot, stored.applyTo(m_model.defaults(slot)));
    // The kill time last, so the countdown uses the restored respawn time and
    // fixed flag. It counts from the stored moment: time spent closed counts,
    // and moments passed meanwhile do not ring; a "Po restartu" run keeps
    // its half respawn time.
    if (stored.killTime)
        StartCountdown(slot, *stored.killTime, SlotModel::KillOptions::restored(stored.halved));
}

void TForm1::DeleteSlotOverrides(int slot, bool killTimeToo)
{
    m_store.deleteOverrides(slot, killTimeToo);
}
