#pragma once

#include "core/Countdown.h"

#include <QString>

class SlotModel;

// Whether a ring moment is spoken when spoken alerts are on: a moment that
// rings the alarm (alarm on, its box checked), and the warning ahead
// whenever it is asked for, as with desktop notifications.
bool spokenWanted(const SlotModel &model, RingBox moment);

// The Czech sentence spoken when `slot` reaches `moment` at `now`: the
// boss's name first, then the moment ("Angeling, minimální doba respawnu",
// "Guardian Stone 1, konec", "Angeling za 5 minut"), and ", zabil Karel"
// after a guild member's kill. Empty for RingBox::None.
QString spokenText(const SlotModel &model, int slot, RingBox moment, qint64 now);
