// The cost of the countdown timers' handlers with all 56 tiles running, and
// which tiles they repaint.
//
// For each scenario the window is shown (offscreen platform), its own timers
// are held (stopped, and kept from starting again) and a fake clock is moved
// between ticks, so every tick changes what the tiles show the way the real
// timers do:
//   Timer2Timer  56 fixed tiles, clock +1 s per tick (every label changes);
//   Timer1Timer  56 random tiles, clock +60 s per tick (every label changes);
//   blikTimer    the tiles past their maximum toggle their colour;
//   no change    Timer2Timer with the clock standing still.
// "handler" is the handler alone; "repaint" is the event processing after it,
// in which Qt paints what the handler marked dirty; "tick" is both. A
// paint-event filter collects where the window was repainted, to show that a
// tick repaints only the tiles whose text or colour changed.
//
// Prints one "name=value" line per figure, in microseconds unless named
// otherwise. Benchmarks print figures; they never fail on a timing.

#include "support/TestSupport.h"
#include "ui/TileWidgets.h"

#include "BenchStats.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPaintEvent>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <set>
#include <vector>

namespace {

// Counts paint events and collects where they repaint the window, whichever
// widget paints: a tile counts as painted when that region meets it, and a
// tick whose region reaches beyond the tiles counts as painting outside them.
class PaintCounter : public QObject
{
public:
    explicit PaintCounter(TForm1 &window) : m_window(window) {}

    void reset()
    {
        events = 0;
        region = QRegion();
    }

    // Slots of the tiles painted; whether anything else was painted.
    std::set<int> tiles(bool &outside) const
    {
        std::set<int> painted;
        QRegion rest = region;
        for (int slot = 0; slot < m_window.slotCount; ++slot) {
            const QRect tile = m_window.panel_[slot]->geometry();
            if (rest.intersects(tile))
                painted.insert(slot);
            rest -= tile;
        }
        outside = !rest.isEmpty();
        return painted;
    }

    int events = 0;
    QRegion region;  // in the window's coordinates

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (event->type() != QEvent::Paint || !object->isWidgetType())
            return false;
        const auto *widget = static_cast<const QWidget *>(object);
        if (widget != &m_window && !m_window.isAncestorOf(widget))
            return false;
        ++events;
        region += static_cast<QPaintEvent *>(event)->region().translated(widget->mapTo(&m_window, QPoint()));
        return false;
    }

private:
    TForm1 &m_window;
};

void settle()
{
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

// The window of a fixture, shown, with its timers held so that only the
// benchmark drives the handlers.
void prepare(WindowFixture &fixture)
{
    TForm1 &window = fixture.window();
    TForm1TestAccess::holdTickTimers(window);
    fixture.releaseLatch();
    window.show();
    settle();
}

// Starts every tile as fixed or random with a long respawn time, so that
// none reaches a colour change while the benchmark runs.
void startAll(WindowFixture &fixture, bool fixed)
{
    TForm1 &window = fixture.window();
    for (int slot = 0; slot < window.slotCount; ++slot) {
        fixture.setRespawn(slot, 1440, fixed);
        window.Kliknuti(window.buton_[slot]);
    }
    settle();
}

// Changed tiles: those whose remaining-time label text or panel colour differ
// before and after the tick.
struct Snapshot
{
    std::vector<QString> texts;
    std::vector<TColor> colours;
};

Snapshot snapshot(TForm1 &window)
{
    Snapshot shot;
    for (int slot = 0; slot < window.slotCount; ++slot) {
        shot.texts.push_back(window.zbyva_[slot]->text());
        shot.colours.push_back(window.panel_[slot]->colour());
    }
    return shot;
}

std::set<int> changedTiles(const Snapshot &before, const Snapshot &after)
{
    std::set<int> changed;
    for (size_t slot = 0; slot < before.texts.size(); ++slot) {
        if (before.texts[slot] != after.texts[slot] || before.colours[slot] != after.colours[slot])
            changed.insert(int(slot));
    }
    return changed;
}

// Runs `ticks` ticks: `advance` moves the clock (untimed), `handler` is timed,
// then the repaint is timed and counted.
void run(const char *name, WindowFixture &fixture, int ticks, const std::function<void()> &advance,
         const std::function<void()> &handler)
{
    TForm1 &window = fixture.window();
    PaintCounter counter(window);
    qApp->installEventFilter(&counter);

    std::vector<double> handlerUs, repaintUs, tickUs;
    long paintEvents = 0, outside = 0, repaintedTiles = 0, changed = 0, unchangedRepainted = 0,
         changedNotRepainted = 0;
    QElapsedTimer timer;
    for (int tick = 0; tick < ticks; ++tick) {
        advance();
        const Snapshot before = snapshot(window);
        counter.reset();
        timer.start();
        handler();
        handlerUs.push_back(timer.nsecsElapsed() / 1e3);
        timer.start();
        QApplication::processEvents();
        repaintUs.push_back(timer.nsecsElapsed() / 1e3);
        tickUs.push_back(handlerUs.back() + repaintUs.back());

        const std::set<int> changedNow = changedTiles(before, snapshot(window));
        bool paintedOutside = false;
        const std::set<int> painted = counter.tiles(paintedOutside);
        changed += long(changedNow.size());
        paintEvents += counter.events;
        outside += paintedOutside ? 1 : 0;
        repaintedTiles += long(painted.size());
        for (int slot : painted)
            unchangedRepainted += changedNow.count(slot) ? 0 : 1;
        for (int slot : changedNow)
            changedNotRepainted += painted.count(slot) ? 0 : 1;
    }
    qApp->removeEventFilter(&counter);

    const Stats h = stats(handlerUs);
    const Stats r = stats(repaintUs);
    const Stats t = stats(tickUs);
    std::printf("%s ticks=%d handler_median_us=%.1f handler_p99_us=%.1f handler_mean_us=%.1f "
                "repaint_median_us=%.1f repaint_p99_us=%.1f tick_median_us=%.1f tick_p99_us=%.1f "
                "changed_tiles_per_tick=%.2f repainted_tiles_per_tick=%.2f paint_events_per_tick=%.2f "
                "unchanged_tiles_repainted=%ld changed_tiles_not_repainted=%ld paints_outside_tiles=%ld\n",
                name, ticks, h.median, h.p99, h.mean, r.median, r.p99, t.median, t.p99, double(changed) / ticks,
                double(repaintedTiles) / ticks, double(paintEvents) / ticks, unchangedRepainted,
                changedNotRepainted, outside);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int ticks = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;

    {
        WindowFixture fixture;
        prepare(fixture);
        startAll(fixture, true);
        TForm1 &window = fixture.window();
        run("timer2_fixed56", fixture, ticks, [&] { fixture.clock.advance(1); },
            [&] { window.Timer2Timer(nullptr); });
        run("timer2_nochange", fixture, ticks, [] {}, [&] { window.Timer2Timer(nullptr); });
    }
    {
        WindowFixture fixture;
        prepare(fixture);
        startAll(fixture, false);
        TForm1 &window = fixture.window();
        // 60 s a tick: a 1440-minute window (minimum after 12 h) stays in
        // its first stage for the 500 ticks this runs at most.
        run("timer1_random56", fixture, std::min(ticks, 500), [&] { fixture.clock.advance(60); },
            [&] { window.Timer1Timer(nullptr); });
    }
    {
        // Every third tile past its maximum: these blink, the rest count.
        WindowFixture fixture;
        prepare(fixture);
        TForm1 &window = fixture.window();
        for (int slot = 0; slot < window.slotCount; ++slot) {
            fixture.setRespawn(slot, slot % 3 == 0 ? 1 : 1440, false);
            window.Kliknuti(window.buton_[slot]);
        }
        fixture.clock.advance(600);
        window.Timer1Timer(nullptr);
        settle();
        run("blik_every3rd", fixture, ticks, [] {}, [&] { window.blikTimer(nullptr); });
    }
    return 0;
}
