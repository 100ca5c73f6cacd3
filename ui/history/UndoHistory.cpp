#include "ui/history/UndoHistory.h"

#include "core/Clock.h"
#include "store/SettingsStore.h"
#include "store/SqlStatement.h"
#include "store/StoreDatabase.h"
#include "store/StoreError.h"
#include "ui/MessageSink.h"
#include "ui/alarm/OpenDialog.h"
#include "ui/history/HistoryWindow.h"

#include <QAction>
#include <QScopeGuard>
#include <QWidget>

#include <algorithm>

namespace {

// A menu text shows "&" as a mnemonic; names are the player's own text.
QString menuText(const QString &prefix, const UndoStep &step, const QString &boss)
{
    QString text = prefix + actionText(step.kind, boss);
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace

UndoHistory::UndoHistory(SlotModel &model, SettingsStore &store, MessageSink &messages, QObject *parent)
    : QObject(parent), m_model(model), m_store(store), m_messages(messages), m_history(store.database()),
      m_undoStore(store.database()), m_undoAction(new QAction(this)), m_redoAction(new QAction(this))
{
    m_undoAction->setObjectName(QStringLiteral("Zpet"));
    m_redoAction->setObjectName(QStringLiteral("Znovu"));
    m_undoAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    m_redoAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    // A store error is said, as every handler's is; nothing was changed.
    const auto guarded = [this](void (UndoHistory::*step)()) {
        return [this, step] {
            try {
                (this->*step)();
            } catch (const StoreError &error) {
                m_messages.showError(error.message());
            }
        };
    };
    connect(m_undoAction, &QAction::triggered, this, guarded(&UndoHistory::undo));
    connect(m_redoAction, &QAction::triggered, this, guarded(&UndoHistory::redo));
    connect(&m_model, &SlotModel::remoteActionApplied, this, &UndoHistory::recordRemote);
    connect(&m_model, &SlotModel::remoteActionApplied, this,
            [this](int slot) { m_lastRemote[slot] = m_model.clock().now(); });

    const qint64 cutoff = m_model.clock().now() - HistoryStore::KeepSeconds;
    try {
        const UndoStore::Loaded loaded = m_undoStore.load();
        m_stack.restore(loaded.steps, loaded.cursor);
        SqlTransaction transaction(m_store.database());
        m_undoStore.dropOldest(loaded.unreadable + m_stack.pruneBefore(cutoff));
        m_history.pruneBefore(cutoff);
        transaction.commit();
    } catch (const StoreError &error) {
        // The program works without its history; the next start tries again.
        qWarning("history: not loaded or pruned: %s", error.what());
    }
    refreshActions();
}

UndoHistory::~UndoHistory() = default;

QString UndoHistory::bossOf(int slot) const
{
    return slot >= 0 ? m_model.settings(slot).name : QString();
}

TileState UndoHistory::current(int slot) const
{
    // An idle tile has no kill time and is not halved. States built elsewhere must follow this, or
    // commit would see a difference where there is none.
    TileState state;
    if (m_model.isRunning(slot)) {
        state.kill = m_model.countdown(slot).killTime;
        state.halved = m_model.isHalved(slot);
    }
    state.settings = m_model.settings(slot);
    return state;
}

UndoStep UndoHistory::stepFor(ActionKind kind, int slot, const TileState &after) const
{
    return UndoStep{kind, m_model.clock().now(), {{slot, current(slot), after}}, {}, {}};
}

std::vector<HistoryEntry> UndoHistory::entriesOf(const UndoStep &step, HistoryEntry::Step how) const
{
    // The line carries the time of this action, not of the step: a kill from the morning undone in
    // the evening is listed in the evening.
    const qint64 now = m_model.clock().now();
    std::vector<HistoryEntry> entries;
    // A step without tile changes concerns the whole store and gets one line with slot -1.
    if (step.changes.empty())
        entries.push_back({now, -1, {}, step.kind, how, {}, {}, {}});
    for (const TileChange &change : step.changes) {
        const bool back = how == HistoryEntry::Step::Undone;
        // Undoing swaps the two sides. For a kill at 12:00 on an idle tile, the undo line has no
        // kill time and 12:00 as the previous one.
        const TileState &to = back ? change.before : change.after;
        const TileState &from = back ? change.after : change.before;
        entries.push_back({now, change.slot, to.settings.name, step.kind, how, to.kill, from.kill, {}});
    }
    return entries;
}

void UndoHistory::commit(UndoStep step, const std::function<void()> &write)
{
    // An action that changes nothing (a save without edits) leaves no line
    // and no step to undo.
    const bool changes = std::any_of(step.changes.cbegin(), step.changes.cend(),
                                     [](const TileChange &change) { return change.before != change.after; })
                         || (step.alarm && step.alarm->before != step.alarm->after);
    SqlTransaction transaction(m_store.database());
    write();
    if (changes)
        writeStep(step);
    transaction.commit();
    if (changes)
        pushed(std::move(step));
}

void UndoHistory::writeStep(const UndoStep &step)
{
    // Must run inside the caller's transaction and before pushed(): the undo store is given the
    // stack as it stands without the new step.
    m_history.append(entriesOf(step, HistoryEntry::Step::Done));
    m_undoStore.push(m_stack, step);
}

void UndoHistory::pushed(UndoStep step)
{
    // Called only after the commit, so memory never holds a step that the store refused.
    m_stack.push(std::move(step));
    refreshActions();
    Q_EMIT historyChanged();
}

void UndoHistory::wipe()
{
    wipeWith(UndoStep{ActionKind::Wipe, m_model.clock().now(), {}, {}, {}});
}

void UndoHistory::wipeWith(UndoStep step)
{
    // The steps that stay undoable through the wipe's undo: those done (the
    // ones undone are dropped, as by any new action).
    std::vector<UndoStep> done(m_stack.steps().begin(), m_stack.steps().begin() + m_stack.cursor());
    step.removed = m_undoStore.wipe(playersAlarmWrites());
    if (step.removed.isEmpty())
        return;  // no store: nothing wiped, nothing to undo
    step.replaced = std::move(done);
    std::vector<UndoStep> steps;
    steps.push_back(std::move(step));
    m_stack.restore(std::move(steps), 1);
    refreshActions();
    Q_EMIT historyChanged();
}

// The wipe left the screen as it was, and the player may have changed it
// since. Undone, the store gets back what the wipe removed where nothing was
// stored since, but the tiles' values are written from the tiles as they are
// now (a tile clicked or edited since keeps its state, an untouched one gets
// back what it had), the alarm settings only when neither "Ulož" nor
// unchecking "Budík" changed them since, and the undo steps from the stack.
// The steps undone after the wipe are dropped.
void UndoHistory::undoWipe(UndoStep step)
{
    {
        SqlTransaction transaction(m_store.database());
        m_undoStore.restoreWiped(step.removed, playersAlarmWrites());
        for (int slot = 0; slot < m_model.count(); ++slot) {
            m_store.writeOverrides(slot, m_model.settings(slot), m_model.defaults(slot));
            if (m_model.isRunning(slot))
                m_store.writeKillTime(slot, m_model.countdown(slot).killTime, m_model.isHalved(slot));
            else
                m_store.deleteKillTime(slot);
        }
        m_undoStore.rewrite(step.replaced);
        m_history.append(entriesOf(step, HistoryEntry::Step::Undone));
        transaction.commit();
    }
    std::vector<UndoStep> steps = std::move(step.replaced);
    const int cursor = int(steps.size());
    step.replaced.clear();
    step.removed.clear();
    steps.push_back(std::move(step));  // to redo
    m_stack.restore(std::move(steps), cursor);
    refreshActions();
    Q_EMIT historyChanged();
}

QString UndoHistory::refusal(const UndoPlan &plan) const
{
    if (plan.outcome == UndoPlan::Outcome::AlarmConflict)
        return QStringLiteral("Nastavení budíku se od té doby změnilo („Ulož“ nebo vypnutý „Budík“); krok nelze "
                              "vrátit.");
    const QString boss = bossOf(plan.slot);
    if (plan.outcome == UndoPlan::Outcome::Editing)
        return QStringLiteral("Boss „%1“ se právě upravuje; krok nelze vrátit.").arg(boss);
    if (plan.step && m_lastRemote[plan.slot] >= plan.step->at)
        return QStringLiteral("Boss „%1“ mezitím změnil jiný člen cechu; krok nelze vrátit.").arg(boss);
    return QStringLiteral("Boss „%1“ se od té doby změnil; krok nelze vrátit.").arg(boss);
}

void UndoHistory::undo()
{
    undoOrRedo(true);
}

void UndoHistory::redo()
{
    undoOrRedo(false);
}

void UndoHistory::undoOrRedo(bool undo)
{
    const auto current = [this](int slot) { return this->current(slot); };
    const auto editing = [this](int slot) { return m_model.isEditing(slot); };
    const auto alarm = [this] { return storedAlarm(); };
    const UndoPlan plan =
        undo ? m_stack.planUndo(current, editing, alarm) : m_stack.planRedo(current, editing, alarm);
    switch (plan.outcome) {
    case UndoPlan::Outcome::Nothing:
        return;
    case UndoPlan::Outcome::Conflict:
    case UndoPlan::Outcome::Editing:
    case UndoPlan::Outcome::AlarmConflict:
        m_messages.showError(refusal(plan));
        return;
    case UndoPlan::Outcome::Apply:
        break;
    }
    const UndoStep &step = *plan.step;
    if (step.kind == ActionKind::Wipe) {
        // The stack is replaced: the step is copied first.
        if (undo) {
            undoWipe(step);
        } else {
            UndoStep again{step.kind, step.at, {}, {}, {}};
            wipeWith(std::move(again));
        }
        return;
    }
    {
        SqlTransaction transaction(m_store.database());
        for (const auto &[slot, state] : plan.targets) {
            // Settings are written only by the steps that changed them.
            if (state.settings != m_model.settings(slot))
                m_store.writeOverrides(slot, state.settings, m_model.defaults(slot));
            if (state.kill)
                m_store.writeKillTime(slot, *state.kill, state.halved && !state.settings.fixed);
            else
                m_store.deleteKillTime(slot);
        }
        if (plan.alarm)
            writeAlarm(*plan.alarm);
        m_history.append(entriesOf(step, undo ? HistoryEntry::Step::Undone : HistoryEntry::Step::Redone));
        m_undoStore.moveCursor(undo ? -1 : 1);
        transaction.commit();
    }
    // Written; now shown. The plan's step stays valid: the cursor moves only.
    for (const auto &[slot, state] : plan.targets)
        apply(slot, state);
    // Undone, the panel is as it was; redone, as a start shows the store.
    if (plan.alarm)
        showAlarmPanel(undo ? step.alarm->panelBefore : panelAtStart(*plan.alarm, isExistingFile));
    if (undo)
        m_stack.undone();
    else
        m_stack.redone();
    refreshActions();
    Q_EMIT historyChanged();
}

void UndoHistory::apply(int slot, const TileState &state)
{
    // Settings first: a restored countdown uses the restored respawn time.
    m_model.setSettings(slot, state.settings);
    if (state.kill) {
        // As "Zabit v…": labels from the kill moment, the stage from now, and
        // no ring for moments already passed.
        SlotModel::KillOptions options = SlotModel::KillOptions::enteredAfterwards();
        // The flag comes from the state, so going back to a kill made after a restart brings back
        // its halved countdown.
        options.halved = state.halved;
        // The settings are already in place, so a difference left here lies in the kill. A step
        // that changed only the name does not restart a running countdown.
        if (current(slot) != state)
            m_model.kill(slot, *state.kill, options);
    } else if (m_model.isRunning(slot)) {
        m_model.reset(slot);
    }
}

AlarmPanelState UndoHistory::alarmPanel() const
{
    if (m_alarmPanel.shown)
        return m_alarmPanel.shown();
    return AlarmPanelState{m_model.alarmFlags(), false, {}};
}

void UndoHistory::showAlarmPanel(const AlarmPanelState &state)
{
    if (m_alarmPanel.show)
        m_alarmPanel.show(state);
    m_model.setAlarmFlags(state.checked);
}

quint64 UndoHistory::playersAlarmWrites() const
{
    return m_store.alarmWrites() - m_importAlarmWrites;
}

void UndoHistory::writeAlarm(const StoredAlarm &alarm)
{
    // "Ulož" keeps a "soubor" it does not write; the key is deleted first so
    // that exactly `alarm` is stored.
    const quint64 before = m_store.alarmWrites();
    const auto counted = qScopeGuard([&] { m_importAlarmWrites += m_store.alarmWrites() - before; });
    m_store.deleteAlarm();
    if (alarm.flags)
        m_store.writeAlarm(*alarm.flags, alarm.file.value_or(QString()));
}

void UndoHistory::applyKill(int slot, qint64 kill)
{
    // The slot comes from a stored line; one without a tile in the model is ignored.
    if (slot < 0 || slot >= m_model.count())
        return;
    if (m_model.isEditing(slot)) {
        m_messages.showError(QStringLiteral("Boss „%1“ se právě upravuje.").arg(bossOf(slot)));
        return;
    }
    // Starts from the present state, so the tile keeps its settings and only the kill is replaced.
    // A halved countdown becomes a full one.
    TileState after = current(slot);
    after.kill = kill;
    after.halved = false;
    // May throw a StoreError, which the caller has to catch; the tile then still shows its old
    // countdown.
    commit(stepFor(ActionKind::FromHistory, slot, after), [&] { m_store.writeKillTime(slot, kill); });
    apply(slot, after);
}

void UndoHistory::recordRemote(int slot, const QString &player, qint64 kill, qint64 previous)
{
    const HistoryEntry entry{m_model.clock().now(),
                             slot,
                             bossOf(slot),
                             kill ? ActionKind::Kill : ActionKind::Reset,
                             HistoryEntry::Step::Done,
                             kill ? std::optional<qint64>(kill) : std::nullopt,
                             previous ? std::optional<qint64>(previous) : std::nullopt,
                             player.isEmpty() ? QStringLiteral("?") : player};
    try {
        // A burst on one boss is one line (HistoryStore::appendRemote).
        m_history.appendRemote(entry);
    } catch (const StoreError &error) {
        // The action itself is applied and stored; only its line is missing.
        qWarning("history: a guild action on slot %d was not recorded: %s", slot, error.what());
        return;
    }
    Q_EMIT historyChanged();
}

void UndoHistory::refreshActions()
{
    // A step with several tiles, or none, has no single boss to name, so its label goes without
    // one.
    const auto bossIn = [](const UndoStep &step) {
        return step.changes.size() == 1 ? step.changes.front().after.settings.name : QString();
    };
    const UndoStep *undo = m_stack.nextUndo();
    const UndoStep *redo = m_stack.nextRedo();
    // Hidden while there is nothing, without a label (as a tray host lists it).
    m_undoAction->setText(undo ? menuText(QStringLiteral("Zpět: "), *undo, bossIn(*undo)) : QString());
    m_redoAction->setText(redo ? menuText(QStringLiteral("Znovu: "), *redo, bossIn(*redo)) : QString());
    m_undoAction->setVisible(undo != nullptr);
    m_redoAction->setVisible(redo != nullptr);
}

HistoryWindow *UndoHistory::showHistory(QWidget *parent, int slot)
{
    if (!m_window) {
        m_window = new HistoryWindow(*this, m_model, parent);
        connect(this, &UndoHistory::historyChanged, m_window, &HistoryWindow::refresh);
    }
    m_window->showSlot(slot);
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    return m_window;
}
