#pragma once

#include <QString>

#include <array>

// Countdown stage of a running slot. An idle slot has stage Elapsed with
// `running` clear.
enum Stage : qint32 {
    Elapsed = 0,
    AverageReached = 1,
    MinimumReached = 2,
    Counting = 3,
};

// One boss slot: the defaults that describe the boss and the run state of
// its countdown. The slot's current settings (after the user's edits) are
// the model's SlotModel::settings().
struct SlotInfo
{
    QString name;
    QString hint;            // with the respawn suffix, added by the model
    qint32 respawnMinutes = 0;
    qint32 stage = Elapsed;
    qint64 killTime = 0;     // seconds since 1970-01-01 UTC
    qint64 spawnTime = 0;    // killTime + respawn seconds: the average moment
    qint64 tolerance = 0;    // half-width of a random respawn window, seconds
    bool running = false;
    bool fixedDefault = false;
};

constexpr int SlotCapacity = 60;
constexpr int GridColumns = 7;
constexpr int GridRows = 8;

struct DefaultSlotRow
{
    const char *name;          // UTF-8
    qint32 respawnMinutes;
    bool fixedDefault;
    const char *hint;          // UTF-8, before the respawn suffix
};

// The 56 built-in bosses in grid order.
const std::array<DefaultSlotRow, 56> &defaultSlotRows();

// Writes the default rows into `slots` from index 0 and returns how many it
// wrote. Run state is left alone.
int fillDefaultSlots(std::array<SlotInfo, SlotCapacity> &slots);

// " // 60 minut": appended to each default hint when the model is built.
QString respawnSuffix(qint32 respawnMinutes);
