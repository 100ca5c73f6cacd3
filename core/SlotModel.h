#pragma once

#include "core/AlarmFlags.h"
#include "core/Countdown.h"
#include "core/SlotSettings.h"
#include "core/SlotTable.h"
#include "core/StagePalette.h"
#include "core/TileColors.h"

#include <QFlags>
#include <QObject>

#include <array>
#include <optional>

class Clock;

// What a tile shows of its slot, beyond its settings.
struct SlotLook
{
    TColor colour = TileColor::ButtonFace;
    QString killLabel;    // "zabit 12:00"
    QString windowLabel;  // "spawn 12:30 ~ 13:30"
    QString leftLabel;    // "zbývá 00:29 ~ 01:29"
};

// The model of the boss slots: defaults, current settings, run state and
// look, and every rule that changes them (kill, reset, halving after a server
// restart, the minute and second ticks, blinking, ring moments, the alarm
// latch). It knows no widget and no store: callers write the store first and
// then call the operation; views repaint on slotChanged().
class SlotModel : public QObject
{
    Q_OBJECT

public:
    enum Change {
        Colour = 0x1,     // the tile's colour
        Labels = 0x2,     // one of the three label texts
        Running = 0x4,    // started or reset: running look, labels shown or hidden
        Settings = 0x8,   // name, respawn time, fixed flag or hint
        Editing = 0x10,   // edit mode entered or left
        Stage = 0x20,     // a tick moved the countdown to another stage
    };
    Q_DECLARE_FLAGS(Changes, Change)

    // Whether a change may alter which tick timers are needed or when the
    // next ring moment falls: a new text or a blink step alone never does,
    // so the timers and the sound readiness need not look again after it.
    static bool affectsSchedule(Changes changes) { return changes & (Running | Settings | Stage); }

    // How a kill starts: a kill now may ring at once; a kill entered
    // afterwards or restored from the store starts in the stage the present
    // gives, without ringing for moments already passed.
    enum class KillKind { Now, Afterwards };
    // Who asked for a kill or reset: the user at this window, the restore at
    // start-up, another member of the guild, or the tile's editors
    // ("Upravit", "Původní" clear a running tile: a change of this window's
    // look, not something the player did to the kill).
    enum class Origin { User, Restore, Remote, Editor };
    Q_ENUM(Origin)

    struct KillOptions
    {
        KillKind kind = KillKind::Now;
        bool halved = false;          // "Po restartu": half the respawn time (never a fixed one)
        Origin origin = Origin::User;
        QString player;               // who killed it, for a remote kill

        // "Po restartu": now, with half the respawn time.
        static KillOptions afterRestart() { return {KillKind::Now, true, Origin::User, {}}; }
        // A kill time read from the store at start-up, halved when stored so.
        static KillOptions restored(bool halved = false) { return {KillKind::Afterwards, halved, Origin::Restore, {}}; }
        // "Zabit v…": a kill time the user enters afterwards.
        static KillOptions enteredAfterwards() { return {KillKind::Afterwards, false, Origin::User, {}}; }
        // A guild member's kill, halved when it was a "Po restartu".
        static KillOptions remote(const QString &player, bool halved = false)
        {
            return {KillKind::Afterwards, halved, Origin::Remote, player};
        }
    };

    explicit SlotModel(const Clock &clock, QObject *parent = nullptr);

    int count() const { return m_count; }
    const Clock &clock() const { return m_clock; }

    // A slot's settings as the built-in table gives them (the hint with its
    // respawn suffix), and as they are now, after the user's edits.
    const SlotSettings &defaults(int slot) const { return m_defaults[slot]; }
    const SlotSettings &settings(int slot) const { return m_settings[slot]; }
    // The run state of each slot's countdown ("slots" of the window).
    const std::array<SlotCountdown, SlotCapacity> &countdowns() const { return m_countdowns; }
    const SlotCountdown &countdown(int slot) const { return m_countdowns[slot]; }
    const SlotLook &look(int slot) const { return m_looks[slot]; }
    bool isEditing(int slot) const { return m_editing[slot]; }
    bool isRunning(int slot) const { return m_countdowns[slot].running; }
    bool isCountingDown(int slot) const { return m_countdowns[slot].isCountingDown(); }
    bool isBlinking(int slot) const { return m_countdowns[slot].isBlinking(); }

    // Operations. Each emits slotChanged() for what it changed. A kill on a
    // running slot replaces its countdown: a reset and a kill in one.
    void kill(int slot, qint64 moment, const KillOptions &options);
    void kill(int slot, qint64 moment) { kill(slot, moment, KillOptions{}); }
    void reset(int slot, Origin origin = Origin::User);
    // The player named by the last remote kill of a running slot; empty for
    // a kill made here.
    const QString &killedBy(int slot) const { return m_killedBy[slot]; }
    // Whether the slot's countdown runs with half its respawn time ("Po
    // restartu" in this run).
    bool isHalved(int slot) const { return m_halved[slot]; }
    // A guild member's action, applied after the caller stored it: a kill
    // (replacing a running countdown; halved when it was a "Po restartu") or,
    // with no kill time, a reset of a running slot. Reported by
    // remoteActionApplied().
    void applyRemote(int slot, std::optional<qint64> kill, const QString &player, bool halved = false);
    // New settings for a slot, the name and hint cut to the editors' lengths.
    void setSettings(int slot, const SlotSettings &settings);
    void setEditing(int slot, bool editing);
    // The random-respawn tiles outside edit mode: those "Po restartu" restarts.
    QList<int> restartableSlots() const;

    // Ticks: the minute tick updates the running random tiles, the second
    // tick the running fixed ones, the blink step toggles the elapsed ones.
    void tickRandom();
    void tickFixed();
    void tickBlink();
    // Whether a tick would find anything to do: a timer none of them needs
    // may sleep. Each checks exactly the tiles its tick visits.
    bool needsRandomTicks() const;
    bool needsFixedTicks() const;
    bool needsBlink() const;

    // The alarm: which boxes are checked, and the latch that keeps two rings
    // at least two seconds apart (and nothing ringing during start-up).
    const AlarmFlags &alarmFlags() const { return m_alarm; }
    void setAlarmFlags(const AlarmFlags &flags);
    // True when the alarm is on and the box of `moment` is checked (any box
    // for a fixed tile's zero).
    bool ringWanted(RingBox moment) const;
    bool alarmLatch() const { return m_alarmLatch; }
    void setAlarmLatch(bool latched) { m_alarmLatch = latched; }

    // Minutes before a random tile's minimum (a fixed tile's zero) at which
    // the tile also reaches RingBox::Ahead; 0 switches that off.
    int warningMinutes() const { return m_warningMinutes; }
    void setWarningMinutes(int minutes);
    // The stage colours the views paint in; look().colour keeps the classic
    // one. A new palette repaints every tile (a Colour change).
    StagePalette palette() const { return m_palette; }
    void setPalette(StagePalette palette);
    TColor paintedColour(int slot) const { return paletteColour(m_looks[slot].colour, m_palette); }
    // Where a running slot stands, in words: "před min." ... "po max.".
    SpawnStage spawnStage(int slot, qint64 now) const { return ::spawnStage(m_countdowns[slot], now); }
    // The moment the next ring moment of a running slot falls due, for the
    // lists of next spawns: the minimum (random, before it), the maximum
    // (random, inside the window) or the zero (fixed); 0 for an idle or
    // elapsed slot.
    qint64 nextMoment(int slot) const;
    // The earliest moment at which a tick may ring the alarm: the next
    // minimum, average, maximum or fixed zero of any running slot (a warning
    // earlier), whichever boxes are checked; 0 with the alarm off or nothing
    // running. The sound output is got ready shortly before it.
    qint64 nextAlarmMoment() const;

Q_SIGNALS:
    void slotChanged(int slot, SlotModel::Changes changes);
    // A running tile reached a ring moment on a tick. Emitted after the
    // slot's new stage and look are in place, whether or not the alarm is on.
    void ringMomentReached(int slot, RingBox moment);
    // A kill or reset was applied, with its origin and whether the respawn
    // time was halved: guild sharing publishes the user's own.
    void killRecorded(int slot, qint64 moment, SlotModel::Origin origin, bool halved);
    void resetRecorded(int slot, SlotModel::Origin origin);
    // A guild member's action changed a slot: the kill time it set and the
    // one before, 0 for none (idle).
    void remoteActionApplied(int slot, const QString &player, qint64 kill, qint64 previous);
    // The alarm flags or the warning minutes changed.
    void alarmSettingsChanged();
    // The stage colours changed (setPalette); every slot got a Colour change too.
    void paletteChanged();

private:
    void tick(int slot, bool mayRing);
    void apply(int slot, const TickDecision &decision, bool mayRing);
    void checkWarning(int slot, qint64 now, bool mayRing);
    // Whether the warning moment of a counting slot has come by `now`.
    bool warningPassed(int slot, qint64 now) const;
    void setColour(int slot, TColor colour, Changes &changes);

    const Clock &m_clock;
    int m_count = 0;
    std::array<SlotSettings, SlotCapacity> m_defaults{};
    std::array<SlotSettings, SlotCapacity> m_settings{};
    std::array<SlotCountdown, SlotCapacity> m_countdowns{};
    std::array<SlotLook, SlotCapacity> m_looks{};
    std::array<bool, SlotCapacity> m_editing{};
    std::array<bool, SlotCapacity> m_warned{};
    std::array<QString, SlotCapacity> m_killedBy{};
    std::array<bool, SlotCapacity> m_halved{};
    int m_warningMinutes = 0;
    StagePalette m_palette = StagePalette::Classic;
    AlarmFlags m_alarm;
    bool m_alarmLatch = false;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(SlotModel::Changes)
