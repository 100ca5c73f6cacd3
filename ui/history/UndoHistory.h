#pragma once

#include "core/SlotModel.h"
#include "core/UndoStack.h"
#include "store/HistoryStore.h"
#include "store/UndoStore.h"

#include <QObject>
#include <QPointer>

#include <array>
#include <functional>

class MessageSink;
class QAction;
class QWidget;
class SettingsStore;
class HistoryWindow;

// The player's undo and redo, and the history of every change of a tile's
// kill time or settings. An action is written to the store together with
// its history entries and its undo step, in one transaction; the model is
// changed after the commit. An undo or redo goes through the same model
// operations as a click, so guild sharing shares its result as a kill or a
// reset.
class UndoHistory : public QObject
{
    Q_OBJECT

public:
    // Prunes history and steps older than HistoryStore::KeepSeconds and loads
    // the steps; call once the store's version has been checked.
    UndoHistory(SlotModel &model, SettingsStore &store, MessageSink &messages, QObject *parent = nullptr);
    ~UndoHistory() override;
    Q_DISABLE_COPY_MOVE(UndoHistory)

    // The tile's part an action changes, as it is now.
    TileState current(int slot) const;

    // Writes `write` (the action's own store writes), the history entries
    // and the step in one transaction; pushes the step once committed.
    // A StoreError leaves nothing written and nothing pushed.
    void commit(UndoStep step, const std::function<void()> &write);

    // "Vymazat registr": wipes the whole store, the history and the stored
    // steps included; nothing when there is no store. Its own step is kept
    // in memory only, so Ctrl+Z takes it back until the program ends.
    void wipe();

    // Ctrl+Z and Ctrl+Shift+Z. A step that cannot be taken back is said in
    // one line and changes nothing.
    void undo();
    void redo();
    // "Použít": makes a kill time from the history the tile's current one.
    void applyKill(int slot, qint64 kill);

    // The alarm panel of the window: what it shows, and showing a state
    // without running the boxes' handlers (unchecking "Budík" there deletes
    // nothing). Without one, only the model's alarm flags follow.
    struct AlarmPanel
    {
        std::function<AlarmPanelState()> shown;
        std::function<void(const AlarmPanelState &)> show;
    };
    void setAlarmPanel(AlarmPanel panel) { m_alarmPanel = std::move(panel); }
    AlarmPanelState alarmPanel() const;
    // Shows `state` on the panel and gives the model its flags.
    void showAlarmPanel(const AlarmPanelState &state);
    // The alarm settings as stored, and storing them exactly (within the
    // caller's transaction): through "Ulož"'s own write, after the old key
    // is deleted.
    StoredAlarm storedAlarm() { return m_undoStore.readAlarm(); }
    void writeAlarm(const StoredAlarm &alarm);

    // The step of one tile's change from its current state to `after`.
    UndoStep stepFor(ActionKind kind, int slot, const TileState &after) const;

    const UndoStack &stack() const { return m_stack; }
    MessageSink &messages() { return m_messages; }
    HistoryStore &historyStore() { return m_history; }

    // "Zpět: <what>" and "Znovu: <what>", hidden while there is nothing;
    // they carry the window's shortcuts.
    QAction *undoAction() const { return m_undoAction; }
    QAction *redoAction() const { return m_redoAction; }
    // Opens the non-modal history window (or raises it), showing `slot`'s
    // entries, or everyone's for -1.
    HistoryWindow *showHistory(QWidget *parent, int slot);

Q_SIGNALS:
    // The history gained entries (the open window reloads).
    void historyChanged();

private:
    void writeStep(const UndoStep &step);
    void pushed(UndoStep step);
    void undoOrRedo(bool undo);
    void wipeWith(UndoStep step);
    void undoWipe(UndoStep step);
    QString refusal(const UndoPlan &plan) const;
    void apply(int slot, const TileState &state);
    std::vector<HistoryEntry> entriesOf(const UndoStep &step, HistoryEntry::Step how) const;
    void recordRemote(int slot, const QString &player, qint64 kill, qint64 previous);
    void refreshActions();
    QString bossOf(int slot) const;

    SlotModel &m_model;
    SettingsStore &m_store;
    MessageSink &m_messages;
    HistoryStore m_history;
    UndoStore m_undoStore;
    UndoStack m_stack;
    QAction *m_undoAction;
    QAction *m_redoAction;
    QPointer<HistoryWindow> m_window;
    AlarmPanel m_alarmPanel;
    // The store's alarm writes (SettingsStore::alarmWrites) that imports and
    // their undos and redos made: a wipe's undo leaves the alarm settings
    // alone after the player's "Ulož" or unchecked "Budík" only, and an
    // import after the wipe has been undone before the wipe can be.
    quint64 m_importAlarmWrites = 0;
    quint64 playersAlarmWrites() const;
    // When a guild member's action last changed each slot, 0 for never: a
    // refused step says the guild changed the tile only when it did.
    std::array<qint64, SlotCapacity> m_lastRemote{};
};
