#pragma once

#include "core/UndoStack.h"

#include <QByteArray>

#include <vector>

class StoreDatabase;

// The undo stack in the store, under "\Software\Quorvantel\zpet": each step
// a text value named by a sequence number, and the range and cursor beside
// them, so the steps survive a restart and a crash. Writes join the caller's
// transaction: the action, its history and its step commit together.
class UndoStore
{
public:
    // Longest step read back (a wipe carries what it removed).
    static constexpr qint64 MaxStepBytes = qint64(4) * 1024 * 1024;

    explicit UndoStore(StoreDatabase &database) : m_database(database) {}

    // The steps and the cursor as stored; steps that cannot be read are
    // dropped with every older one.
    struct Loaded
    {
        std::vector<UndoStep> steps;
        int cursor = 0;
    };
    Loaded load();

    // Mirrors UndoStack::push on the stack `before` the push.
    void push(const UndoStack &before, const UndoStep &step);
    // Stores the cursor after an undo (-1) or a redo (+1).
    void moveCursor(int by);
    // Deletes the oldest `count` steps (pruned from the stack).
    void dropOldest(int count);

    // The wipe: removes everything the program stored except the history,
    // the undo steps and the version, and returns what it removed in a form
    // restoreWiped() writes back. Empty when there was no store to wipe.
    QByteArray wipeKeepingHistory();
    // Writes back what a wipe removed, where nothing has been stored since.
    void restoreWiped(const QByteArray &removed);

private:
    StoreDatabase &m_database;
};

// The step's text form in the store, and back; nullopt for a text that is
// not a step.
QByteArray encodeUndoStep(const UndoStep &step);
std::optional<UndoStep> decodeUndoStep(const QByteArray &text);
