#include "ui/TForm1.h"

#include "ui/history/UndoHistory.h"

void TForm1::HistorieClick(QObject *Sender)
{
    // From the tile menu: that tile's boss; from elsewhere: every boss.
    const int slot = Sender == Historie ? popupSlot() : -1;
    m_undoHistory->showHistory(this, slot);
}
