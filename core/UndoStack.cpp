/*
 * Keeps the player's steps in a vector split by a cursor and works out what undoing or redoing the
 * step beside it would do. Planning changes nothing: it compares the step with the present tiles
 * and alarm settings through callbacks, and the caller applies the plan, then calls undone() or
 * redone(). The rest turns action kinds into texts and stored codes and derives the alarm panel.
 */
#include "core/UndoStack.h"

#include <algorithm>

namespace {

struct KindText
{
    ActionKind kind;
    const char *code;
    const char *name;     // the history's "Akce"
    const char *what;     // after "Zpět: ", %1 the boss
};

// One row per kind: its stored code and its texts.
constexpr KindText Kinds[] = {
    {ActionKind::Kill, "zabit", "Zabit", "zabití „%1“"},
    {ActionKind::Reset, "vynulovan", "Vynulován", "vynulování „%1“"},
    {ActionKind::AfterRestart, "porestartu", "Po restartu", "Po restartu"},
    {ActionKind::KillAt, "zabitv", "Zabit v…", "Zabit v… „%1“"},
    {ActionKind::Save, "ulozit", "Uložit", "Uložit „%1“"},
    {ActionKind::Original, "puvodni", "Původní", "Původní „%1“"},
    {ActionKind::Wipe, "vymazat", "Vymazat registr", "Vymazat registr"},
    {ActionKind::FromHistory, "historie", "Použít z historie", "Použít z historie „%1“"},
    {ActionKind::Import, "import", "Import", "import"},
    {ActionKind::ServerRespawn, "respawnserveru", "Respawn serveru", "respawn serveru"},
};

// The search result is dereferenced unchecked, so every ActionKind needs a row in Kinds; add both
// together.
const KindText &textsOf(ActionKind kind)
{
    return *std::find_if(std::begin(Kinds), std::end(Kinds), [kind](const KindText &row) { return row.kind == kind; });
}

// The state a tile gets from an undo or redo: the parts the step changed
// come from the step, the rest stays as it is now. The kill time is the only
// part that can change behind the player's back (a guild member's kill or
// reset), so a step that changed it is refused when it no longer matches.
std::optional<TileState> target(const TileChange &change, bool undo, const TileState &now)
{
    const TileState &expected = undo ? change.after : change.before;
    const TileState &wanted = undo ? change.before : change.after;
    TileState result = now;
    // Kill and halved travel together, but only the kill time is compared. Settings are not
    // compared at all: undoing a save puts the older settings back even over newer ones.
    if (change.before.kill != change.after.kill || change.before.halved != change.after.halved) {
        if (now.kill != expected.kill)
            return std::nullopt;
        result.kill = wanted.kill;
        result.halved = wanted.halved;
    }
    if (change.before.settings != change.after.settings)
        result.settings = wanted.settings;
    return result;
}

// The first tile that refuses ends the plan with empty targets, so a step over many tiles is
// planned whole or not at all. The plan's step points into the stack's vector, so use it before
// push(), restore() or pruneBefore() changes that.
UndoPlan plan(const UndoStep *step, bool undo, const UndoStack::CurrentState &current,
              const UndoStack::IsEditing &editing, const UndoStack::CurrentAlarm &alarm)
{
    UndoPlan result;
    if (!step)
        return result;
    result.step = step;
    for (const TileChange &change : step->changes) {
        if (editing(change.slot))
            return {UndoPlan::Outcome::Editing, change.slot, step, {}, {}};
        const std::optional<TileState> state = target(change, undo, current(change.slot));
        if (!state)
            return {UndoPlan::Outcome::Conflict, change.slot, step, {}, {}};
        result.targets.emplace_back(change.slot, *state);
    }
    if (step->alarm) {
        if (alarm() != (undo ? step->alarm->after : step->alarm->before))
            return {UndoPlan::Outcome::AlarmConflict, -1, step, {}, {}};
        result.alarm = undo ? step->alarm->before : step->alarm->after;
    }
    // A step without tile or alarm changes, such as a wipe, gets here too, with empty targets.
    result.outcome = UndoPlan::Outcome::Apply;
    return result;
}

} // namespace

void UndoStack::restore(std::vector<UndoStep> steps, int cursor)
{
    m_steps = std::move(steps);
    // Clamped against the new steps, hence after the move: 5 steps with cursor 9 give 5.
    m_cursor = std::clamp(cursor, 0, int(m_steps.size()));
}

int UndoStack::storedAmong(int count) const
{
    const auto end = m_steps.begin() + std::clamp(count, 0, int(m_steps.size()));
    return int(std::count_if(m_steps.begin(), end, [](const UndoStep &step) { return step.isStored(); }));
}

int UndoStack::overflowOnPush() const
{
    // Counts from the cursor, not the size, because push() cuts the redo steps first: with 100
    // steps, cursor 100 gives 1 and cursor 40 gives 0.
    return std::max(0, m_cursor + 1 - Capacity);
}

void UndoStack::push(UndoStep step)
{
    m_steps.resize(m_cursor);
    m_steps.push_back(std::move(step));
    const int drop = std::max(0, int(m_steps.size()) - Capacity);
    m_steps.erase(m_steps.begin(), m_steps.begin() + drop);
    m_cursor = int(m_steps.size());
}

UndoPlan UndoStack::planUndo(const CurrentState &current, const IsEditing &editing,
                             const CurrentAlarm &alarm) const
{
    return plan(nextUndo(), true, current, editing, alarm);
}

UndoPlan UndoStack::planRedo(const CurrentState &current, const IsEditing &editing,
                             const CurrentAlarm &alarm) const
{
    return plan(nextRedo(), false, current, editing, alarm);
}

AlarmPanelState panelAtStart(const StoredAlarm &stored, const std::function<bool(const QString &)> &fileExists)
{
    AlarmPanelState panel;
    if (!stored.flags)
        return panel;
    panel.checked = *stored.flags;
    panel.enabled = true;
    if (panel.checked.customSound && stored.file && fileExists(*stored.file))
        panel.file = *stored.file;
    return panel;
}

// Stops at the first step young enough, so it relies on steps in time order. With times 10, 20,
// 30, cursor 1 and moment 25, two steps go and the cursor stops at 0 instead of -1; step 30 can
// still be redone.
int UndoStack::pruneBefore(qint64 moment)
{
    const auto young = std::find_if(m_steps.begin(), m_steps.end(),
                                    [moment](const UndoStep &step) { return step.at >= moment; });
    const int dropped = int(young - m_steps.begin());
    m_steps.erase(m_steps.begin(), young);
    m_cursor = std::max(0, m_cursor - dropped);
    return dropped;
}

QString actionText(ActionKind kind, const QString &boss)
{
    const QString what = QString::fromUtf8(textsOf(kind).what);
    // QString::arg() warns when the text has no placeholder, and some kinds name no boss.
    return what.contains(QLatin1String("%1")) ? what.arg(boss) : what;
}

QString actionName(ActionKind kind)
{
    return QString::fromUtf8(textsOf(kind).name);
}

QString actionCode(ActionKind kind)
{
    return QString::fromLatin1(textsOf(kind).code);
}

// Matches exactly, case included, so a code changed in Kinds is no longer recognised in steps
// stored before.
std::optional<ActionKind> actionFromCode(const QString &code)
{
    for (const KindText &row : Kinds) {
        if (code == QLatin1String(row.code))
            return row.kind;
    }
    return std::nullopt;
}
