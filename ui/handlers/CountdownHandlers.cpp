#include "ui/TForm1.h"

#include "core/Clock.h"
#include "ui/TileWidgets.h"

#include <QCheckBox>
#include <QLabel>

void TForm1::Timer1Timer(QObject *)
{
    for (int slot = 0; slot < slotCount; ++slot) {
        if (slots[slot].stage > Elapsed && !fixedRespawn(slot))
            TickRandom(slot);
    }
}

void TForm1::Timer2Timer(QObject *)
{
    for (int slot = 0; slot < slotCount; ++slot) {
        if (slots[slot].stage > Elapsed && fixedRespawn(slot))
            TickFixed(slot);
    }
}

void TForm1::blikTimer(QObject *)
{
    for (int slot = 0; slot < slotCount; ++slot) {
        if (slots[slot].running && slots[slot].stage == Elapsed)
            ToggleBlink(slot);
    }
}

void TForm1::ToggleBlink(int slot)
{
    TilePanel *panel = panel_[slot];
    panel->setColour(panel->colour() == TileColor::ButtonFace ? TileColor::MaximumReached : TileColor::ButtonFace);
}

void TForm1::TickFixed(int slot)
{
    const INFO &info = slots[slot];
    applyTick(slot, decideFixedTick(info.spawnTime - m_services.clock.now()));
}

void TForm1::TickRandom(int slot)
{
    const INFO &info = slots[slot];
    const qint64 now = m_services.clock.now();
    applyTick(slot, decideRandomTick(info.stage, info.spawnTime - info.tolerance - now, info.spawnTime - now,
                                     info.spawnTime + info.tolerance - now));
}

void TForm1::applyTick(int slot, const TickDecision &decision)
{
    setLabelText(zbyva_[slot], decision.label);
    // Stage and colour change before the ring: a tick nested in the alarm's
    // message box then sees the new stage and does not ring again.
    slots[slot].stage = decision.stage;
    if (decision.colour)
        panel_[slot]->setColour(*decision.colour);
    bool ring = false;
    switch (decision.ring) {
    case RingBox::None: break;
    case RingBox::Minimum: ring = minbox->isChecked(); break;
    case RingBox::Average: ring = prubox->isChecked(); break;
    case RingBox::Maximum: ring = maxbox->isChecked(); break;
    case RingBox::Any: ring = minbox->isChecked() || prubox->isChecked() || maxbox->isChecked(); break;
    }
    if (ring)
        RingAlarm();
}
