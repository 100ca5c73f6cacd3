#pragma once

#include "core/AlarmFlags.h"
#include "core/SlotSettings.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

// What the player did, as the undo stack and the history name it.
enum class ActionKind {
    Kill,          // a click on an idle tile
    Reset,         // a click on a running tile (or "Upravit" on one)
    AfterRestart,  // "Po restartu": every restartable tile in one step
    KillAt,        // "Zabit v…"
    Save,          // "Uložit"
    Original,      // "Původní"
    Wipe,          // "Vymazat registr"
    FromHistory,   // "Použít" in the history window
    Import,        // "Importovat" of a registry file: every tile it changes
    ServerRespawn, // "Respawn serveru…": every tile's respawn time at once
};

// The part of a tile an action changes: its kill time (none when idle),
// whether that countdown runs with half the respawn time, and its settings.
struct TileState
{
    std::optional<qint64> kill;
    bool halved = false;
    SlotSettings settings;

    bool operator==(const TileState &) const = default;
};

struct TileChange
{
    int slot = -1;
    TileState before;
    TileState after;

    bool operator==(const TileChange &) const = default;
};

// The alarm settings as the store holds them under "budik": "checkboxy"
// (none when it is absent, and then the whole key counts as absent) and
// "soubor".
struct StoredAlarm
{
    std::optional<AlarmFlags> flags;
    std::optional<QString> file;

    bool operator==(const StoredAlarm &) const = default;
};

// The alarm panel as shown: its check boxes, whether the controls under
// "Budík" are enabled ("Nahrát vlastní zvuk" then follows "Vlastní zvuk"),
// and the chosen file.
struct AlarmPanelState
{
    AlarmFlags checked{false, false, false, true, false};
    bool enabled = false;
    QString file;

    bool operator==(const AlarmPanelState &) const = default;
};

// The panel a start shows for `stored`: as at load without "checkboxy";
// otherwise every control enabled, the boxes as the flags say, and the file
// only with "Vlastní zvuk" checked and when `fileExists` says it is there.
AlarmPanelState panelAtStart(const StoredAlarm &stored, const std::function<bool(const QString &)> &fileExists);

// An import's change of the alarm settings: the store's before and after,
// and the panel before (an undo shows it again; a redo shows the panel a
// start would).
struct AlarmChange
{
    StoredAlarm before;
    StoredAlarm after;
    AlarmPanelState panelBefore;

    bool operator==(const AlarmChange &) const = default;
};

// One undoable step. A wipe changes no tile and lives in memory only, never
// in the store: it keeps what it removed from the store (in the store's own
// encoding) and the steps it took off the stack, to put both back.
struct UndoStep
{
    ActionKind kind = ActionKind::Kill;
    qint64 at = 0;  // when it was done
    std::vector<TileChange> changes;
    QByteArray removed;
    std::vector<UndoStep> replaced = {};
    std::optional<AlarmChange> alarm = {};  // an import's, when it changed the stored alarm settings

    // Whether the store holds this step (every kind but a wipe).
    bool isStored() const { return kind != ActionKind::Wipe; }

    bool operator==(const UndoStep &) const = default;
};

// What an undo or redo would do, decided before anything is written.
struct UndoPlan
{
    enum class Outcome {
        Nothing,   // nothing to undo (or redo)
        Apply,     // set every target state
        Conflict,  // `slot` was changed since by someone else: change nothing
        Editing,   // `slot` is in edit mode: change nothing
        AlarmConflict,  // the stored alarm settings were changed since ("Ulož", "Budík" unchecked)
    };
    Outcome outcome = Outcome::Nothing;
    int slot = -1;
    const UndoStep *step = nullptr;
    std::vector<std::pair<int, TileState>> targets;  // slot and the state to give it
    std::optional<StoredAlarm> alarm;                 // the alarm settings to store
};

// The player's own actions, newest last, with a cursor: the steps before it
// are done and may be undone, the steps from it on were undone and may be
// redone. A new action drops the steps that could be redone. Pure: the
// caller writes the store and applies the plan, then moves the cursor.
class UndoStack
{
public:
    static constexpr int Capacity = 100;

    // The tile as it is now, and whether it is in edit mode.
    using CurrentState = std::function<TileState(int slot)>;
    using IsEditing = std::function<bool(int slot)>;
    // The alarm settings as stored now.
    using CurrentAlarm = std::function<StoredAlarm()>;

    const std::vector<UndoStep> &steps() const { return m_steps; }
    int cursor() const { return m_cursor; }
    // Takes steps read back from the store; a cursor out of range is clamped.
    void restore(std::vector<UndoStep> steps, int cursor);

    bool canUndo() const { return m_cursor > 0; }
    bool canRedo() const { return m_cursor < int(m_steps.size()); }
    const UndoStep *nextUndo() const { return canUndo() ? &m_steps[m_cursor - 1] : nullptr; }
    const UndoStep *nextRedo() const { return canRedo() ? &m_steps[m_cursor] : nullptr; }
    // How many of the first `count` steps the store holds.
    int storedAmong(int count) const;

    // How many steps push() will drop from the front (the oldest) to stay
    // within Capacity, and how many redo steps it will drop from the back.
    int overflowOnPush() const;
    void push(UndoStep step);

    // An undo gives each changed tile the parts the step changed (kill time,
    // settings) as they were before it; it is refused when a tile's kill time
    // the step changed is no longer the one it left (a guild member or
    // another copy of the program changed it since) or the tile is being
    // edited. A step that changed the stored alarm settings is refused too
    // when they are no longer the ones it left: the player's "Ulož" or
    // unchecked "Budík" since is newer.
    UndoPlan planUndo(const CurrentState &current, const IsEditing &editing, const CurrentAlarm &alarm) const;
    UndoPlan planRedo(const CurrentState &current, const IsEditing &editing, const CurrentAlarm &alarm) const;
    void undone() { if (canUndo()) --m_cursor; }
    void redone() { if (canRedo()) ++m_cursor; }

    // Drops the steps done before `moment` (they leave the history too).
    // Returns how many were dropped from the front.
    int pruneBefore(qint64 moment);

private:
    std::vector<UndoStep> m_steps;
    int m_cursor = 0;
};

// The Czech name of an action for menus and the history: "zabití „Baphomet“".
QString actionText(ActionKind kind, const QString &boss);
// The kind's column text in the history: "Zabit", "Vynulován", ...
QString actionName(ActionKind kind);
// The kind's code in the store ("zabit", ...), and back; nullopt for an
// unknown code.
QString actionCode(ActionKind kind);
std::optional<ActionKind> actionFromCode(const QString &code);
