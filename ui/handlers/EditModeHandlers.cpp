#include "ui/TForm1.h"

#include "ui/TileWidgets.h"
#include "ui/history/UndoHistory.h"

#include <QCheckBox>
#include <QLineEdit>

// The three commands of the tile popup menu act on the tile whose button
// opened the menu. Several tiles may be in edit mode at once. The editors
// show the slot's settings; "Uložit" hands their values back to the model.

void TForm1::Uprav(QObject *)
{
    const int slot = popupSlot();
    if (slot < 0)
        return;
    if (m_model.isRunning(slot))
        ResetSlot(slot, SlotModel::Origin::Editor);
    m_model.setEditing(slot, true);
}

SlotSettings TForm1::editedSettings(int slot)
{
    return SlotSettings{e_jmeno_[slot]->text(), e_respawn_[slot]->Value(), e_box_[slot]->isChecked(),
                        e_napoveda_[slot]->text()};
}

void TForm1::Uloz(QObject *)
{
    const int slot = popupSlot();
    if (slot < 0 || !m_model.isEditing(slot))
        return;
    const SlotSettings edited = editedSettings(slot);
    // A refused write throws here and leaves the tile in edit mode.
    TileState after = m_undoHistory->current(slot);
    after.settings = edited;
    m_undoHistory->commit(m_undoHistory->stepFor(ActionKind::Save, slot, after),
                          [&] { SaveSlotOverrides(slot, edited); });
    m_model.setSettings(slot, edited);
    m_model.setEditing(slot, false);
}

void TForm1::Puvodni(QObject *)
{
    const int slot = popupSlot();
    if (slot < 0)
        return;
    // The kill time and the overrides go in one commit. The respawn editor
    // holds 1 to 1440 once set: a free slot's default of 0 comes back as 1
    // until the next start.
    const bool running = m_model.isRunning(slot);
    SlotSettings defaults = m_model.defaults(slot);
    defaults.respawnMinutes = clampRespawnMinutes(defaults.respawnMinutes);
    m_undoHistory->commit(m_undoHistory->stepFor(ActionKind::Original, slot, TileState{{}, false, defaults}),
                          [&] { DeleteSlotOverrides(slot, running); });
    if (running)
        m_model.reset(slot, SlotModel::Origin::Editor);
    m_model.setSettings(slot, defaults);
    m_model.setEditing(slot, false);
    showSettings(slot);  // the editors drop unsaved edits even when nothing changed
}
