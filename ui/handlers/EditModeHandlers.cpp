#include "ui/TForm1.h"

#include "ui/TileWidgets.h"

#include <QCheckBox>
#include <QLineEdit>

// The three commands of the tile popup menu act on the tile whose button
// opened the menu. Several tiles may be in edit mode at once.

void TForm1::Uprav(QObject *)
{
    const int slot = popupSlot();
    if (slot < 0)
        return;
    if (slots[slot].running)
        ResetSlot(slot);
    buton_[slot]->setText(QString());
    e_jmeno_[slot]->show();
    e_respawn_[slot]->show();
    e_box_[slot]->show();
    e_napoveda_[slot]->show();
    editing[slot] = 1;
}

void TForm1::Uloz(QObject *)
{
    const int slot = popupSlot();
    if (slot < 0 || !editing[slot])
        return;
    // A refused write throws here and leaves the tile in edit mode.
    SaveSlotOverrides(slot);
    buton_[slot]->setText(e_jmeno_[slot]->text());
    e_jmeno_[slot]->hide();
    e_respawn_[slot]->hide();
    e_box_[slot]->hide();
    buton_[slot]->setToolTip(e_napoveda_[slot]->text());
    e_napoveda_[slot]->hide();
    editing[slot] = 0;
}

void TForm1::Puvodni(QObject *)
{
    const int slot = popupSlot();
    if (slot < 0)
        return;
    const INFO &info = slots[slot];
    if (info.running)
        ResetSlot(slot);
    buton_[slot]->setText(info.name);
    e_jmeno_[slot]->setText(info.name);
    e_respawn_[slot]->SetValue(info.respawnMinutes);
    e_box_[slot]->setChecked(info.fixedDefault);
    buton_[slot]->setToolTip(info.hint);
    e_napoveda_[slot]->setText(info.hint);
    e_napoveda_[slot]->setCursorPosition(0);
    DeleteSlotOverrides(slot);
    e_jmeno_[slot]->hide();
    e_respawn_[slot]->hide();
    e_box_[slot]->hide();
    e_napoveda_[slot]->hide();
    editing[slot] = 0;
}
