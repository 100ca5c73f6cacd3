#pragma once

#include "core/UndoStack.h"

#include <QByteArray>

#include <vector>

class StoreDatabase;

// The undo stack in the store, under "\Software\Quorvantel\zpet": each step
// a text value named by a sequence number, and the range and cursor beside
// them, so the steps survive a restart and a crash. Writes join the caller's
// transaction: the action, its history and its step commit together. A wipe
// step is never stored: the store holds the stack's other steps, in order.
class UndoStore
{
public:
    // Longest step read back (a wipe carries what it removed).
    static constexpr qint64 MaxStepBytes = qint64(4) * 1024 * 1024;

    // Longest "soubor" an import's step carries (and takes from the store).
    static constexpr qsizetype MaxAlarmFileLength = qsizetype(32) * 1024;

    explicit UndoStore(StoreDatabase &database) : m_database(database) {}

    // The alarm settings as stored: "checkboxy" read as a start reads it,
    // and "soubor" beside it. A "soubor" without "checkboxy" (a start ignores
    // it), a value of another type and a "soubor" longer than
    // MaxAlarmFileLength count as absent.
    StoredAlarm readAlarm();

    // The steps and the cursor as stored; steps that cannot be read are
    // dropped with every older one (`unreadable` counts them, for
    // dropOldest()). At most UndoStack::Capacity steps are read, the newest,
    // whatever the stored counters say.
    struct Loaded
    {
        std::vector<UndoStep> steps;
        int cursor = 0;
        int unreadable = 0;
    };
    Loaded load();

    // Mirrors UndoStack::push on the stack `before` the push.
    void push(const UndoStack &before, const UndoStep &step);
    // Replaces the stored steps with the stored ones among `steps`, all done.
    void rewrite(const std::vector<UndoStep> &steps);
    // Stores the cursor after an undo (-1) or a redo (+1).
    void moveCursor(int by);
    // Deletes the oldest `count` steps (pruned from the stack).
    void dropOldest(int count);

    // The wipe: removes everything under the root key, the version, history
    // and undo steps included, and returns a copy of it but the undo steps
    // (the stack in memory has those) for restoreWiped(); empty when there
    // was no store. Run outside any transaction: the removed rows are zeroed
    // and the file compacted, so none of them stays in it. `alarmWrites` is
    // SettingsStore::alarmWrites() now.
    QByteArray wipe(quint64 alarmWrites);
    // Writes back what a wipe removed where nothing has been stored since:
    // values written since are newer and stay; the alarm settings stay as
    // they are when they were written or deleted since (`alarmWrites` has
    // moved on); the history written since follows the restored one. The
    // caller rewrites the undo steps and the tiles' values.
    void restoreWiped(const QByteArray &removed, quint64 alarmWrites);

private:
    StoreDatabase &m_database;
};

// The step's text form in the store, and back; nullopt for a text that is
// not a step.
QByteArray encodeUndoStep(const UndoStep &step);
std::optional<UndoStep> decodeUndoStep(const QByteArray &text);
