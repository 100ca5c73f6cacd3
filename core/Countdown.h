#pragma once

#include "core/TileColors.h"

#include <QString>

#include <optional>

// The rules of the countdown, free of widgets: what a tick of a running slot
// shows, which stage it moves to, and which alarm box may ring.

// Stage of a running slot's countdown, from the kill on: counting down to
// the minimum (a fixed slot: to its zero), minimum reached, average reached,
// elapsed (past the maximum or the zero: the tile blinks). The numbers fall
// as the stages pass.
enum class Stage {
    Elapsed = 0,
    AverageReached = 1,
    MinimumReached = 2,
    Counting = 3,
};

// The run state of one slot's countdown. An idle slot has stage Elapsed with
// `running` clear.
struct SlotCountdown
{
    Stage stage = Stage::Elapsed;
    qint64 killTime = 0;     // seconds since 1970-01-01 UTC
    qint64 spawnTime = 0;    // killTime + respawn seconds: the average (random) or exact (fixed) moment
    qint64 tolerance = 0;    // half-width of a random respawn window, seconds; 0 for a fixed one
    bool running = false;

    // Running and not yet elapsed: the ticks still move it on. (A running
    // slot that elapsed only blinks.)
    bool isCountingDown() const { return running && stage != Stage::Elapsed; }
    bool isBlinking() const { return running && stage == Stage::Elapsed; }
    // The respawn window's first and last moment; both are the exact moment
    // of a fixed respawn (its tolerance is 0).
    qint64 earliestSpawn() const { return spawnTime - tolerance; }
    qint64 latestSpawn() const { return spawnTime + tolerance; }
};

// Which ring-time box decides whether a stage change rings.
enum class RingBox {
    None,
    Minimum,  // "minimální doba"
    Average,  // "průměrná doba"
    Maximum,  // "maximální doba"
    Any,      // any of the three (a fixed respawn reaching zero)
    Ahead,    // the chosen minutes before the minimum (or a fixed zero)
};

struct TickDecision
{
    QString label;                // new text of the remaining-time label
    Stage stage = Stage::Counting; // stage after the tick
    std::optional<TColor> colour; // new panel colour, if it changes
    RingBox ring = RingBox::None;
};

// A duration of whole seconds (>= 0) as "HH:MM" or "HH:MM:SS". Hours are not
// wrapped at 24: 86400 s is "24:00", 129600 s is "36:00".
QString formatDuration(qint64 seconds, bool withSeconds);

// A moment as local time of day, "%H:%M" or "%H:%M:%S", without a date.
QString formatLocalTime(qint64 moment, bool withSeconds);

// Whole minutes from `now` until `moment`, rounded up and at least 1: a
// warning 4:30 ahead speaks of 5 minutes.
qint64 minutesUntil(qint64 moment, qint64 now);
// Whole minutes in Czech, by the number's plural form (1; 2 to 4; 0, 5 and
// more, 21 and 22 included): "1 minutu", "2 minuty", "5 minut", the
// accusative, as after "za".
QString minutesText(qint64 minutes);
// The same as a phrase on its own, the nominative: "1 minuta", "2 minuty",
// "5 minut".
QString minutesChoiceText(qint64 minutes);
// A choice of "Upozornit předem" as the menu and the settings show it:
// "Vypnuto" for 0, else the minutes ("1 minuta", "2 minuty", "5 minut").
QString warningChoiceText(int minutes);

// One update of a random-respawn slot that is counting down (any stage but
// Elapsed), from the durations to the window's minimum, average and maximum.
TickDecision decideRandomTick(Stage stage, qint64 toMinimum, qint64 toAverage, qint64 toMaximum);

// The moment at which a tick moves a counting random-respawn slot out of its
// stage: the first whole second less than a minute before the stage's end
// (the minimum while counting, the average once the minimum is reached, the
// maximum once the average is): decideRandomTick() counts a moment reached
// once less than a minute is left to it.
qint64 nextRandomBoundary(const SlotCountdown &countdown);

// One update of a fixed-respawn slot, from the seconds left to its respawn.
TickDecision decideFixedTick(qint64 remaining);

// The respawn window a kill opens.
struct RespawnWindow
{
    qint64 spawnTime = 0;  // the average (random) or exact (fixed) moment
    qint64 tolerance = 0;  // half-width; 0 for a fixed respawn
};

// Respawn seconds are minutes x 60, halved (truncated) after a server
// restart; the random window's half-width is half of them, truncated.
RespawnWindow respawnWindow(qint64 killTime, qint32 respawnMinutes, bool fixed, bool halved);

// Texts of the kill-time and respawn-window labels of a freshly started slot.
QString killTimeLabel(qint64 killTime, bool fixed);
QString respawnWindowLabel(const RespawnWindow &window, bool fixed);

// The moment of a kill entered afterwards as a local time of day: today at
// `secondsOfDay`, or yesterday when that is later than `now`.
qint64 killMomentAt(int secondsOfDay, qint64 now);
