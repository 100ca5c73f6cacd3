#pragma once

#include "core/TickScheduler.h"
#include "ui/TForm1.h"

// The window's hooks for tests and benchmarks, private to everything else.
class TForm1TestAccess
{
public:
    // The dialog that asks for the time of a kill entered afterwards.
    static auto &askKillTime(TForm1 &window) { return window.askKillTime; }

    // No tick timer runs: the caller drives the tick handlers by hand.
    static void holdTickTimers(TForm1 &window) { window.m_ticks->setHeld(true); }
};
