/*
 * Derives the spawn stage of a countdown and its wording, and separately swaps stage colours for
 * the colour-blind set. Every function here rests on its arguments alone, so painting may call
 * them in any order.
 */
#include "core/StagePalette.h"

// Apply it once only: ColourBlindColor::MinimumReached has the same value as TileColor::Running
// (0x00CCFF), so a second pass would turn a reached minimum into the running colour.
TColor paletteColour(TColor colour, StagePalette palette)
{
    if (palette == StagePalette::Classic)
        return colour;
    switch (colour) {
    case TileColor::Running:
        return ColourBlindColor::Running;
    case TileColor::MinimumReached:
        return ColourBlindColor::MinimumReached;
    case TileColor::AverageReached:
        return ColourBlindColor::AverageReached;
    case TileColor::MaximumReached:
        return ColourBlindColor::MaximumReached;
    default:
        return colour;
    }
}

SpawnStage spawnStage(const SlotCountdown &countdown, qint64 now)
{
    switch (countdown.stage) {
    case Stage::Counting:
        return SpawnStage::BeforeMinimum;
    case Stage::MinimumReached:
        return SpawnStage::Minimum;
    case Stage::AverageReached:
        return SpawnStage::Average;
    // Elapsed covers both last stages, so the time decides below: with latestSpawn() at 1000, 1059
    // is still Maximum and 1060 is AfterMaximum.
    case Stage::Elapsed:
        break;
    }
    // The tile turns to the maximum's colour within the minute before it.
    return now < countdown.latestSpawn() + 60 ? SpawnStage::Maximum : SpawnStage::AfterMaximum;
}

QString stageShortText(SpawnStage stage)
{
    switch (stage) {
    case SpawnStage::BeforeMinimum:
        return QStringLiteral("před min.");
    case SpawnStage::Minimum:
        return QStringLiteral("min.");
    case SpawnStage::Average:
        return QStringLiteral("průměr");
    case SpawnStage::Maximum:
        return QStringLiteral("max.");
    case SpawnStage::AfterMaximum:
        break;
    }
    return QStringLiteral("po max.");
}

QString stageSpokenText(SpawnStage stage)
{
    switch (stage) {
    case SpawnStage::BeforeMinimum:
        return QStringLiteral("před minimem");
    case SpawnStage::Minimum:
        return QStringLiteral("minimum dosaženo");
    case SpawnStage::Average:
        return QStringLiteral("průměr dosažen");
    case SpawnStage::Maximum:
        return QStringLiteral("maximum dosaženo");
    case SpawnStage::AfterMaximum:
        break;
    }
    return QStringLiteral("po maximu");
}
