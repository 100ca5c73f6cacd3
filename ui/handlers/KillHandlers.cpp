#include "ui/TForm1.h"

#include "core/Clock.h"
#include "store/Registry.h"
#include "store/StoreLayout.h"
#include "ui/TileWidgets.h"

#include <QCheckBox>
#include <QLabel>
#include <QScopeGuard>

namespace {

void moveLabels(QLabel *kill, QLabel *window, QLabel *left, int killX, int otherX)
{
    kill->move(killX, kill->y());
    window->move(otherX, window->y());
    left->move(otherX, left->y());
}

} // namespace

bool TForm1::fixedRespawn(int slot) const
{
    return e_box_[slot]->isChecked();
}

void TForm1::Kliknuti(QObject *Sender)
{
    const auto *button = qobject_cast<const TileButton *>(Sender);
    if (!button)
        return;
    const int slot = button->Tag;
    if (editing[slot])
        return;
    if (slots[slot].running) {
        ResetSlot(slot);
        return;
    }
    ShowRunningLook(slot);
    StoreKillTime(slot);
    StartCountdown(slot);
}

void TForm1::ShowRunningLook(int slot)
{
    if (fixedRespawn(slot))
        moveLabels(zabit_[slot], spawn_[slot], zbyva_[slot], 30, 25);
    panel_[slot]->setColour(TileColor::Running);
    panel_[slot]->setBevelInner(TilePanel::Bevel::Lowered);
    zabit_[slot]->show();
    spawn_[slot]->show();
    zbyva_[slot]->show();
}

void TForm1::ResetSlot(int slot)
{
    slots[slot].running = false;
    slots[slot].stage = Elapsed;
    DeleteKillTime(slot);
    if (fixedRespawn(slot))
        moveLabels(zabit_[slot], spawn_[slot], zbyva_[slot], 34, 12);
    panel_[slot]->setColour(TileColor::ButtonFace);
    panel_[slot]->setBevelInner(TilePanel::Bevel::Raised);
    zabit_[slot]->hide();
    spawn_[slot]->hide();
    zbyva_[slot]->hide();
}

void TForm1::StoreKillTime(int slot)
{
    slots[slot].killTime = m_services.clock.now();
    Registry registry(m_services.store);
    if (StoreLayout::openForWrite(registry, StoreLayout::KillTimeKey))
        registry.WriteInteger(StoreLayout::slotValueName(slot), StoreLayout::toStoredTime(slots[slot].killTime));
}

void TForm1::DeleteKillTime(int slot)
{
    Registry registry(m_services.store);
    const QString name = StoreLayout::slotValueName(slot);
    if (StoreLayout::openValue(registry, StoreLayout::KillTimeKey, name))
        registry.DeleteValue(name);
}

void TForm1::StartCountdown(int slot)
{
    INFO &info = slots[slot];
    info.running = true;
    info.stage = Counting;
    ShowRunningLook(slot);
    const bool fixed = fixedRespawn(slot);
    setLabelText(zabit_[slot], killTimeLabel(info.killTime, fixed));
    const RespawnWindow window = respawnWindow(info.killTime, e_respawn_[slot]->Value(), fixed, halveRespawn != 0);
    info.spawnTime = window.spawnTime;
    if (fixed) {
        setLabelText(spawn_[slot], respawnWindowLabel(window, true));
        TickFixed(slot);
    } else {
        info.tolerance = window.tolerance;
        setLabelText(spawn_[slot], respawnWindowLabel(window, false));
        TickRandom(slot);
    }
}

void TForm1::porestartu_butClick(QObject *)
{
    halveRespawn = 1;
    // Cleared on every way out, also when a store error ends the loop early.
    const auto clear = qScopeGuard([this] { halveRespawn = 0; });
    for (int slot = 0; slot < slotCount; ++slot) {
        if (fixedRespawn(slot) || editing[slot])
            continue;
        if (slots[slot].running)
            ResetSlot(slot);
        ShowRunningLook(slot);
        StoreKillTime(slot);
        StartCountdown(slot);
    }
}
