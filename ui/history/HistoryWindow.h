#pragma once

#include <QSet>
#include <QWidget>

#include <functional>

struct HistoryEntry;
class HistoryFilter;
class HistoryModel;
class QComboBox;
class QPushButton;
class QTableView;
class SlotModel;
class UndoHistory;

// "Historie": a non-modal window with the history table, newest first,
// filtered to one boss or "Všichni"; "Použít" makes a kill row the tile's
// current kill, "Exportovat…" writes the shown rows as CSV. The columns are
// as wide as their header and every text they show. While guild sharing is
// on, "Použít" is off (with a tooltip saying why) for a kill more than 7
// days old: every member would refuse it.
class HistoryWindow : public QWidget
{
    Q_OBJECT

public:
    HistoryWindow(UndoHistory &history, SlotModel &model, QWidget *parent = nullptr);

    // Shows `slot`'s entries, or everyone's for -1.
    void showSlot(int slot);
    // Reads the history again from the store, off this thread.
    void reload();
    // Shows what was written since (on UndoHistory::historyChanged).
    void refresh();

    QTableView *table() const { return m_table; }
    QComboBox *bossFilter() const { return m_boss; }
    QPushButton *useButton() const { return m_use; }
    QPushButton *exportButton() const { return m_export; }
    HistoryFilter *filter() const { return m_filter; }
    HistoryModel *model() const { return m_model; }

    // Asks where to write the CSV; empty on Cancel. Tests replace it.
    std::function<QString()> askExportPath;

    void useSelected();
    void exportShown();

private:
    int selectedSourceRow() const;
    void updateButtons();
    void showError(const QString &text);
    int cellWidth(const QString &text) const;
    void widen(int column, int width);
    void fitColumns();
    void fitNames(int first, int last);
    bool refusedByGuild(const HistoryEntry &entry);

    UndoHistory &m_history;
    SlotModel &m_slots;
    HistoryModel *m_model;
    HistoryFilter *m_filter;
    QTableView *m_table;
    QComboBox *m_boss;
    QPushButton *m_use;
    QPushButton *m_export;
    QSet<QString> m_measured[2];  // the bosses and players fitNames measured already
};
