#pragma once

#include "store/HistoryStore.h"

#include <QAbstractTableModel>
#include <QSortFilterProxyModel>

#include <vector>

// The history as a table, newest first: Čas, Boss, Akce, Zabit v, Kdo.
// Every text is shown as it is (the views draw plain text).
class HistoryModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { Time, Boss, Action, Kill, Who, ColumnCount };
    // The slot of a row (-1 for the whole store), for the filter.
    static constexpr int SlotRole = Qt::UserRole + 1;

    explicit HistoryModel(QObject *parent = nullptr) : QAbstractTableModel(parent) {}

    // Takes entries oldest first, as the store reads them.
    void setEntries(std::vector<HistoryEntry> entries);
    const HistoryEntry &entry(int row) const { return m_entries[std::size_t(row)]; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // "15. 12. 2026 12:00:00", local time.
    static QString momentText(qint64 moment);
    QString text(int row, int column) const;

private:
    std::vector<HistoryEntry> m_entries;  // newest first
};

// Shows one slot's entries, or every entry for -1.
class HistoryFilter : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    void setSlot(int slot);
    int slot() const { return m_slot; }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    int m_slot = -1;
};

// The rows as CSV: a header line, then one line per row; fields quoted
// where they must be.
QByteArray historyCsv(const QAbstractItemModel &model);
