#include "ui/TForm1.h"

#include "core/Clock.h"
#include "core/Countdown.h"
#include "store/SettingsStore.h"
#include "ui/TileWidgets.h"
#include "ui/history/UndoHistory.h"

#include <QDateTime>

// Each handler writes the store first, with its history entries and undo
// step in the same transaction, and changes the model only after the write
// succeeded; the tiles repaint from the model's change signals.

namespace {

TileState killedAt(TileState state, qint64 moment, bool halved)
{
    state.kill = moment;
    state.halved = halved;
    return state;
}

} // namespace

void TForm1::Kliknuti(QObject *Sender)
{
    const auto *button = qobject_cast<const TileButton *>(Sender);
    if (!button)
        return;
    const int slot = button->Tag;
    if (m_model.isEditing(slot))
        return;
    if (m_model.isRunning(slot)) {
        ResetSlot(slot);
        return;
    }
    recordKill(slot, m_services.clock.now(), false);
}

void TForm1::recordKill(int slot, qint64 moment, bool afterwards)
{
    // Entered afterwards: labels from the moment, the stage from now, and
    // moments already passed do not ring.
    const ActionKind kind = afterwards ? ActionKind::KillAt : ActionKind::Kill;
    m_undoHistory->commit(m_undoHistory->stepFor(kind, slot, killedAt(m_undoHistory->current(slot), moment, false)),
                          [&] { StoreKillTime(slot, moment); });
    StartCountdown(slot, moment, afterwards ? SlotModel::KillOptions::enteredAfterwards() : SlotModel::KillOptions{});
}

void TForm1::ResetSlot(int slot, SlotModel::Origin origin)
{
    TileState idle = m_undoHistory->current(slot);
    idle.kill.reset();
    idle.halved = false;
    m_undoHistory->commit(m_undoHistory->stepFor(ActionKind::Reset, slot, idle), [&] { DeleteKillTime(slot); });
    m_model.reset(slot, origin);
}

void TForm1::StoreKillTime(int slot, qint64 moment)
{
    m_store.writeKillTime(slot, moment);
}

void TForm1::DeleteKillTime(int slot)
{
    m_store.deleteKillTime(slot);
}

void TForm1::StartCountdown(int slot, qint64 killTime, const SlotModel::KillOptions &options)
{
    m_model.kill(slot, killTime, options);
}

void TForm1::porestartu_butClick(QObject *)
{
    // One step and one commit for all tiles: a failed write restarts none.
    const qint64 now = m_services.clock.now();
    const QList<int> restartable = m_model.restartableSlots();
    UndoStep step{ActionKind::AfterRestart, now, {}, {}, {}};
    for (const int slot : restartable) {
        const TileState before = m_undoHistory->current(slot);
        step.changes.push_back({slot, before, killedAt(before, now, true)});
    }
    m_undoHistory->commit(std::move(step), [&] {
        for (const int slot : restartable)
            m_store.writeKillTime(slot, now, true);
    });
    // A running tile's countdown is replaced by the new one.
    for (const int slot : restartable)
        StartCountdown(slot, now, SlotModel::KillOptions::afterRestart());
}

void TForm1::ZabitVClick(QObject *)
{
    const int slot = popupSlot();
    if (slot < 0 || m_model.isEditing(slot))
        return;
    const bool withSeconds = m_model.settings(slot).fixed;
    const QTime now = QDateTime::fromSecsSinceEpoch(m_services.clock.now()).time();
    const std::optional<QTime> chosen =
        askKillTime(m_model.settings(slot).name, withSeconds ? now : QTime(now.hour(), now.minute()), withSeconds);
    if (!chosen)
        return;
    // The clock is read again: the dialog may have been open a while.
    const qint64 moment = killMomentAt(chosen->msecsSinceStartOfDay() / 1000, m_services.clock.now());
    recordKill(slot, moment, true);
}
