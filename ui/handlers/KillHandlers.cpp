#include "ui/TForm1.h"

#include "core/Clock.h"
#include "core/Countdown.h"
#include "store/SettingsStore.h"
#include "ui/TileWidgets.h"

#include <QDateTime>

// Each handler writes the store first and changes the model only after the
// write succeeded; the tiles repaint from the model's change signals.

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
    const qint64 now = m_services.clock.now();
    StoreKillTime(slot, now);
    StartCountdown(slot, now, {});
}

void TForm1::ResetSlot(int slot)
{
    DeleteKillTime(slot);
    m_model.reset(slot);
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
    // Tile by tile: each kill time is committed before its tile restarts, so
    // a failed write stops the loop with the tiles before it restarted.
    const qint64 now = m_services.clock.now();
    for (const int slot : m_model.restartableSlots()) {
        StoreKillTime(slot, now);
        StartCountdown(slot, now, SlotModel::KillOptions::afterRestart());
    }
}

void TForm1::ZabitVClick(QObject *)
{
    const int slot = popupSlot();
    if (slot < 0 || m_model.isEditing(slot))
        return;
    const bool withSeconds = m_model.settings(slot).fixed;
    const QTime now = QDateTime::fromSecsSinceEpoch(m_services.clock.now()).time();
    const std::optional<QTime> chosen = askKillTime(withSeconds ? now : QTime(now.hour(), now.minute()), withSeconds);
    if (!chosen)
        return;
    // The clock is read again: the dialog may have been open a while.
    const qint64 moment = killMomentAt(chosen->msecsSinceStartOfDay() / 1000, m_services.clock.now());
    // As a click at that moment: stored first, labels from the moment, the
    // stage from now; moments already passed do not ring.
    StoreKillTime(slot, moment);
    StartCountdown(slot, moment, SlotModel::KillOptions::enteredAfterwards());
}
