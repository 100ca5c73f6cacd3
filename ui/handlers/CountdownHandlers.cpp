#include "ui/TForm1.h"

// The three tile timers hand their tick to the model; the tiles repaint what
// it reports as changed. A timer runs only while some tile needs it
// (TickScheduler, set up with the timers).

void TForm1::Timer1Timer(QObject *)
{
    m_model.tickRandom();
}

void TForm1::Timer2Timer(QObject *)
{
    m_model.tickFixed();
}

void TForm1::blikTimer(QObject *)
{
    m_model.tickBlink();
}
