#pragma once

#include "store/HistoryStore.h"

#include <QAbstractTableModel>
#include <QSortFilterProxyModel>
#include <QThread>

#include <deque>
#include <memory>

class HistoryReader;
class StoreDatabase;

// The history as a table, newest first: Čas, Boss, Akce, Zabit v, Kdo.
// Every text is shown as it is (the views draw plain text).
//
// The lines are read off the window's thread, on a read-only connection of
// their own to the store's file, and arrive by queued calls: the newest
// first, then older ones in pieces, so a long history never holds up the
// window. refresh() fetches only the lines from the newest one it has on
// (that one again, as a burst of guild actions may have replaced it), and
// inserts them at the top; only a history wiped or replaced since reads
// everything anew. A store that runs in memory (its file not writable) is
// read through its own connection, still by queued calls, on its thread.
class HistoryModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { Time, Boss, Action, Kill, Who, ColumnCount };
    // The slot of a row (-1 for the whole store), for the filter.
    static constexpr int SlotRole = Qt::UserRole + 1;
    // Lines per reading: the first piece is small so that the newest show
    // at once.
    static constexpr int FirstPiece = 200;
    static constexpr int Piece = 4000;

    explicit HistoryModel(QObject *parent = nullptr);
    ~HistoryModel() override;
    Q_DISABLE_COPY_MOVE(HistoryModel)

    // Reads `database`'s history anew.
    void load(StoreDatabase &database);
    // Fetches what was written since (on UndoHistory::historyChanged).
    void refresh();
    // True until every line there was when asked has arrived.
    bool isLoading() const { return m_busy || m_moreOlder || m_wantNewer; }

    const HistoryEntry &entry(int row) const { return m_rows[std::size_t(row)].entry; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // "15. 12. 2026 12:00:00", local time.
    static QString momentText(qint64 moment);
    QString text(int row, int column) const;

Q_SIGNALS:
    // Every line that was there when asked has arrived.
    void loaded();
    // A reading failed; the Czech message says why.
    void failed(const QString &message);

private:
    struct Reply;
    void restart();
    void next();
    void ask(bool newer, qint64 sequence, int limit);
    void received(const Reply &reply);

    std::deque<HistoryRow> m_rows;  // newest first
    QThread m_thread;
    std::unique_ptr<QObject> m_worker;        // lives on m_thread, when it runs
    std::unique_ptr<HistoryReader> m_reader;  // used on m_thread only, when it runs
    quint64 m_generation = 0;
    bool m_busy = false;       // a reading is under way
    bool m_moreOlder = false;  // older lines are still to be read
    bool m_wantNewer = false;  // lines were written since the last reading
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
