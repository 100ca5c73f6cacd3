#pragma once

#include "core/UndoStack.h"

#include <QJsonObject>
#include <QString>

#include <optional>
#include <vector>

class StoreDatabase;

// One line of the history: a change of a tile's kill time or settings (or
// the wipe of the whole store), made here or by a guild member.
struct HistoryEntry
{
    // Whether the action was done, or is the undo or redo of an earlier one.
    enum class Step { Done = 0, Undone = 1, Redone = 2 };

    qint64 at = 0;
    int slot = -1;  // -1: the whole store
    QString boss;
    ActionKind kind = ActionKind::Kill;
    Step step = Step::Done;
    std::optional<qint64> kill;      // the kill time it left (none: idle)
    std::optional<qint64> previous;  // the kill time before
    QString player;                  // a guild member; empty for this player's own

    bool operator==(const HistoryEntry &) const = default;
};

// The history under "\Software\Quorvantel\historie": one text value per
// entry, named by a sequence number, so entries read back in the order they
// were written. Appends join the caller's transaction; reads validate every
// entry and skip what is not one.
class HistoryStore
{
public:
    // How long entries are kept.
    static constexpr qint64 KeepSeconds = qint64(30) * 24 * 60 * 60;
    // Longest text kept of a boss or player name read back.
    static constexpr int MaxNameLength = 64;

    explicit HistoryStore(StoreDatabase &database) : m_database(database) {}

    void append(const std::vector<HistoryEntry> &entries);
    // Every entry, oldest first.
    std::vector<HistoryEntry> entries();
    // Deletes the entries older than `moment`; how many.
    int pruneBefore(qint64 moment);

private:
    StoreDatabase &m_database;
};

// The entry's text for the history's "Akce" column.
QString historyActionText(const HistoryEntry &entry);

// The JSON object a stored string value holds (up to its terminating NUL);
// nullopt for anything else. History entries and undo steps are stored so.
std::optional<QJsonObject> storedJsonObject(const QByteArray &stored);
