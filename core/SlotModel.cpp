/*
 * Keeps the per-slot arrays in step as kills, resets and ticks arrive, and tells listeners by
 * signal. kill() sets up a countdown and runs tick() on it at once; the periodic ticks take the
 * same path. tick() has the stage, label, colour and ring decided from the time left, and apply()
 * stores the outcome before it emits, so a listener reads the new state. Slot numbers are not
 * checked here: callers must pass 0 to count() - 1.
 */
#include "core/SlotModel.h"

#include "core/Clock.h"

SlotModel::SlotModel(const Clock &clock, QObject *parent) : QObject(parent), m_clock(clock)
{
    m_count = fillDefaultSlots(m_defaults);
    for (int slot = 0; slot < m_count; ++slot) {
        // The default tooltip carries the respawn time, as the tile shows it.
        m_defaults[slot].hint += respawnSuffix(m_defaults[slot].respawnMinutes);
        // Copied after the suffix is added, so an unedited slot equals its default.
        m_settings[slot] = m_defaults[slot];
    }
    m_alarm.ringAtAverage = true;
}

void SlotModel::kill(int slot, qint64 moment, const KillOptions &options)
{
    SlotCountdown &countdown = m_countdowns[slot];
    const SlotSettings &current = m_settings[slot];
    // A fixed respawn is never halved, whoever asks ("Po restartu" skips
    // fixed tiles; a restored or guild kill may still say so).
    const bool halved = options.halved && !current.fixed;
    countdown.running = true;
    // Even a kill long past starts at Counting: warningPassed() answers only for that stage, and
    // the tick at the end moves the slot on to where it stands now.
    countdown.stage = ::Stage::Counting;
    countdown.killTime = moment;
    const RespawnWindow window = respawnWindow(moment, current.respawnMinutes, current.fixed, halved);
    countdown.spawnTime = window.spawnTime;
    countdown.tolerance = window.tolerance;

    SlotLook &look = m_looks[slot];
    look.colour = TileColor::Running;
    look.killLabel = killTimeLabel(moment, current.fixed);
    look.windowLabel = respawnWindowLabel(window, current.fixed);
    // A warning is for a moment still to come: one already due at the kill
    // (a 5-minute timer with a 10-minute warning) never rings.
    m_warned[slot] = warningPassed(slot, m_clock.now());
    m_killedBy[slot] = options.origin == Origin::Remote ? options.player : QString();
    m_halved[slot] = halved;
    Q_EMIT slotChanged(slot, Running | Colour | Labels);
    // Recorded before the first tick, so a ring from that tick follows the record.
    Q_EMIT killRecorded(slot, moment, options.origin, halved);
    // The first update at once: the stage the present gives.
    tick(slot, options.kind == KillKind::Now);
}

// The label texts, kill time and halved mark stay as they were until the next kill() and describe
// the slot only while it is running.
void SlotModel::reset(int slot, Origin origin)
{
    SlotCountdown &countdown = m_countdowns[slot];
    countdown.running = false;
    countdown.stage = ::Stage::Elapsed;
    SlotLook &look = m_looks[slot];
    look.colour = TileColor::ButtonFace;
    m_killedBy[slot].clear();
    Q_EMIT slotChanged(slot, Running | Colour);
    Q_EMIT resetRecorded(slot, origin);
}

void SlotModel::applyRemote(int slot, std::optional<qint64> kill, const QString &player, bool halved)
{
    // Read before kill() overwrites it.
    const qint64 previous = isRunning(slot) ? m_countdowns[slot].killTime : 0;
    if (kill)
        this->kill(slot, *kill, KillOptions::remote(player, halved));
    else if (isRunning(slot))
        reset(slot, Origin::Remote);
    else
        return;
    Q_EMIT remoteActionApplied(slot, player, kill.value_or(0), previous);
}

void SlotModel::setSettings(int slot, const SlotSettings &settings)
{
    SlotSettings bounded = boundedSlotSettings(settings);
    // Compared after the cut: a 20-character name whose first 17 match the current one is no
    // change.
    if (m_settings[slot] == bounded)
        return;
    // A running countdown keeps the spawn time and tolerance kill() worked out, so a new respawn
    // time counts from the next kill.
    m_settings[slot] = std::move(bounded);
    Q_EMIT slotChanged(slot, Settings);
}

void SlotModel::setEditing(int slot, bool editing)
{
    if (m_editing[slot] == editing)
        return;
    m_editing[slot] = editing;
    Q_EMIT slotChanged(slot, Editing);
}

QList<int> SlotModel::restartableSlots() const
{
    // Idle slots are included, as the run state is not looked at.
    QList<int> result;
    for (int slot = 0; slot < m_count; ++slot) {
        if (!m_settings[slot].fixed && !m_editing[slot])
            result.append(slot);
    }
    return result;
}

void SlotModel::tickRandom()
{
    for (int slot = 0; slot < m_count; ++slot) {
        if (isCountingDown(slot) && !m_settings[slot].fixed)
            tick(slot, true);
    }
}

void SlotModel::tickFixed()
{
    for (int slot = 0; slot < m_count; ++slot) {
        if (isCountingDown(slot) && m_settings[slot].fixed)
            tick(slot, true);
    }
}

void SlotModel::tickBlink()
{
    for (int slot = 0; slot < m_count; ++slot) {
        if (!isBlinking(slot))
            continue;
        Changes changes;
        // Any colour but ButtonFace turns to ButtonFace first, so blinking can start from whatever
        // colour the last tick left.
        const TColor next = m_looks[slot].colour == TileColor::ButtonFace ? TileColor::MaximumReached
                                                                          : TileColor::ButtonFace;
        setColour(slot, next, changes);
        Q_EMIT slotChanged(slot, changes);
    }
}

bool SlotModel::needsRandomTicks() const
{
    for (int slot = 0; slot < m_count; ++slot) {
        // Must stay the same test as in tickRandom(): a narrower one would let the timer sleep
        // while a tile still needs it.
        if (isCountingDown(slot) && !m_settings[slot].fixed)
            return true;
    }
    return false;
}

bool SlotModel::needsFixedTicks() const
{
    for (int slot = 0; slot < m_count; ++slot) {
        if (isCountingDown(slot) && m_settings[slot].fixed)
            return true;
    }
    return false;
}

bool SlotModel::needsBlink() const
{
    for (int slot = 0; slot < m_count; ++slot) {
        if (isBlinking(slot))
            return true;
    }
    return false;
}

void SlotModel::setAlarmFlags(const AlarmFlags &flags)
{
    if (flags == m_alarm)
        return;
    m_alarm = flags;
    Q_EMIT alarmSettingsChanged();
}

void SlotModel::setPalette(StagePalette palette)
{
    if (palette == m_palette)
        return;
    m_palette = palette;
    // The stored colours stay classic, since tickBlink() compares with them; views only have to
    // repaint.
    for (int slot = 0; slot < m_count; ++slot)
        Q_EMIT slotChanged(slot, Colour);
    Q_EMIT paletteChanged();
}

void SlotModel::setWarningMinutes(int minutes)
{
    minutes = qMax(0, minutes);
    if (minutes == m_warningMinutes)
        return;
    m_warningMinutes = minutes;
    // Moments the new warning time puts in the past are not warned of at the
    // next tick: tiles restored before the setting was loaded, or a time
    // raised past a tile's moment.
    const qint64 now = m_clock.now();
    // With 10 minutes left, raising the time from 5 to 15 marks the slot silently (600 <= 900
    // seconds). Marks already set are kept, so lowering it again does not bring a second warning.
    for (int slot = 0; slot < m_count; ++slot)
        m_warned[slot] = m_warned[slot] || warningPassed(slot, now);
    Q_EMIT alarmSettingsChanged();
}

bool SlotModel::ringWanted(RingBox moment) const
{
    if (!m_alarm.alarmOn)
        return false;
    switch (moment) {
    case RingBox::None: return false;
    case RingBox::Minimum: return m_alarm.ringAtMinimum;
    case RingBox::Average: return m_alarm.ringAtAverage;
    case RingBox::Maximum: return m_alarm.ringAtMaximum;
    case RingBox::Any: return m_alarm.ringAtMinimum || m_alarm.ringAtAverage || m_alarm.ringAtMaximum;
    case RingBox::Ahead: return m_warningMinutes > 0;
    }
    return false;
}

qint64 SlotModel::nextMoment(int slot) const
{
    const SlotCountdown &countdown = m_countdowns[slot];
    if (!countdown.isCountingDown())
        return 0;
    if (m_settings[slot].fixed)
        return countdown.spawnTime;
    // The average is passed over: from the minimum on, the maximum is next.
    return countdown.stage == ::Stage::Counting ? countdown.earliestSpawn() : countdown.latestSpawn();
}

qint64 SlotModel::nextAlarmMoment() const
{
    if (!m_alarm.alarmOn)
        return 0;
    // 0 stands for none found yet, so the first moment is taken as it is.
    qint64 earliest = 0;
    for (int slot = 0; slot < m_count; ++slot) {
        const SlotCountdown &countdown = m_countdowns[slot];
        if (!countdown.isCountingDown())
            continue;
        // A fixed zero, or the tick that ends a random slot's stage.
        qint64 moment = m_settings[slot].fixed ? countdown.spawnTime : nextRandomBoundary(countdown);
        // A minimum at 13:00 with 10 warning minutes puts forward 12:50.
        if (m_warningMinutes > 0 && countdown.stage == ::Stage::Counting)
            moment = qMin(moment, nextMoment(slot) - qint64(m_warningMinutes) * 60);
        if (earliest == 0 || moment < earliest)
            earliest = moment;
    }
    return earliest;
}

void SlotModel::tick(int slot, bool mayRing)
{
    const SlotCountdown &countdown = m_countdowns[slot];
    // One clock reading serves the warning and the decision, so both judge the same moment.
    const qint64 now = m_clock.now();
    checkWarning(slot, now, mayRing);
    if (m_settings[slot].fixed) {
        apply(slot, decideFixedTick(countdown.spawnTime - now), mayRing);
    } else {
        // Seconds left to each moment, negative once passed: at 12:40 with minimum 12:30, average
        // 13:00 and maximum 13:30 they are -600, 1200 and 3000.
        apply(slot,
              decideRandomTick(countdown.stage, countdown.earliestSpawn() - now, countdown.spawnTime - now,
                               countdown.latestSpawn() - now),
              mayRing);
    }
}

bool SlotModel::warningPassed(int slot, qint64 now) const
{
    const SlotCountdown &countdown = m_countdowns[slot];
    if (m_warningMinutes <= 0 || !countdown.running || countdown.stage != ::Stage::Counting)
        return false;
    // The bound is inclusive: with 10 warning minutes, 600 seconds left counts as passed and 601
    // does not.
    return countdown.earliestSpawn() - now <= qint64(m_warningMinutes) * 60;
}

void SlotModel::checkWarning(int slot, qint64 now, bool mayRing)
{
    // Once per kill, at the first tick at or after the warning moment; a
    // moment already passed when the kill was entered is not reported.
    if (m_warned[slot] || !warningPassed(slot, now))
        return;
    // Set before the signal, so a tick nested in a listener cannot warn again, and set on a silent
    // tick too, so the warning is not made up later.
    m_warned[slot] = true;
    // A tick that comes late, at or past the minimum, leaves the ring to apply().
    if (mayRing && m_countdowns[slot].earliestSpawn() > now)
        Q_EMIT ringMomentReached(slot, RingBox::Ahead);
}

void SlotModel::apply(int slot, const TickDecision &decision, bool mayRing)
{
    Changes changes;
    SlotLook &look = m_looks[slot];
    if (look.leftLabel != decision.label) {
        look.leftLabel = decision.label;
        changes |= Labels;
    }
    // Stage and colour change before the ring: a tick nested in the alarm's
    // message box then sees the new stage and does not ring again.
    if (m_countdowns[slot].stage != decision.stage) {
        m_countdowns[slot].stage = decision.stage;
        changes |= Stage;
    }
    if (decision.colour)
        setColour(slot, *decision.colour, changes);
    // One signal carries all that this tick changed, and a tick without changes sends none.
    if (changes)
        Q_EMIT slotChanged(slot, changes);
    // A silent tick still moves the stage; only its ring is dropped.
    if (mayRing && decision.ring != RingBox::None)
        Q_EMIT ringMomentReached(slot, decision.ring);
}

void SlotModel::setColour(int slot, TColor colour, Changes &changes)
{
    if (m_looks[slot].colour == colour)
        return;
    m_looks[slot].colour = colour;
    changes |= Colour;
}
