/*
 * Presents the history entries as a read-only table, narrows them to one slot and turns the shown
 * rows into CSV. HistoryModel holds the entries and answers the views through data(),
 * HistoryFilter picks rows by the slot number it reads through SlotRole, and historyCsv reads any
 * such model through the same display texts. An export of the filter therefore holds just the rows
 * and texts on screen.
 */
#include "ui/history/HistoryModel.h"

#include <QDateTime>
#include <QTextDocument>

#include <algorithm>

void HistoryModel::setEntries(std::vector<HistoryEntry> entries)
{
    // The entries may change only between the two reset calls: the reset tells views and the
    // filter to drop their old indexes.
    beginResetModel();
    m_entries = std::move(entries);
    std::reverse(m_entries.begin(), m_entries.end());
    endResetModel();
}

int HistoryModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a cell, and cells of a flat table have no children.
    return parent.isValid() ? 0 : int(m_entries.size());
}

int HistoryModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QString HistoryModel::momentText(qint64 moment)
{
    return QDateTime::fromSecsSinceEpoch(moment).toString(QStringLiteral("d. M. yyyy HH:mm:ss"));
}

QString HistoryModel::text(int row, int column) const
{
    // The row is not checked here, so callers must pass an existing one; data() does so before it
    // calls.
    const HistoryEntry &e = entry(row);
    switch (column) {
    case Time: return momentText(e.at);
    case Boss: return e.slot < 0 ? QStringLiteral("(všichni)") : e.boss;
    case Action: return historyActionText(e);
    case Kill: return e.kill ? momentText(*e.kill) : QString();
    case Who: return e.player.isEmpty() ? QStringLiteral("já") : e.player;
    default: return {};
    }
}

QVariant HistoryModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    if (role == Qt::DisplayRole)
        return text(index.row(), index.column());
    // Answered for each column, so the filter can ask column 0 and needs no column of its own.
    if (role == SlotRole)
        return entry(index.row()).slot;
    if (role == Qt::ToolTipRole && index.column() == Kill) {
        const HistoryEntry &e = entry(index.row());
        // Tooltips read markup; this one is built from digits, but stays
        // plain text whatever it holds.
        return e.previous ? Qt::convertFromPlainText(QStringLiteral("Předtím: ") + momentText(*e.previous))
                          : QVariant();
    }
    return {};
}

QVariant HistoryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    // The titles stand in the order of the Column enum; a new column needs its title at the same
    // place.
    static const char *const Titles[] = {"Čas", "Boss", "Akce", "Zabit v", "Kdo"};
    return section >= 0 && section < ColumnCount ? QString::fromUtf8(Titles[section]) : QVariant();
}

void HistoryFilter::setSlot(int slot)
{
    // An unchanged slot skips the new filter pass over all rows.
    if (slot == m_slot)
        return;
    m_slot = slot;
    invalidateFilter();
}

bool HistoryFilter::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    if (m_slot < 0)
        return true;
    return sourceModel()->index(sourceRow, 0, sourceParent).data(HistoryModel::SlotRole).toInt() == m_slot;
}

namespace {

QString csvField(QString text)
{
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n'))
        && !text.contains(QLatin1Char('\r')))
        return text;
    // Inner quotes are doubled before the outer ones are added, or those would be doubled too: a"b
    // becomes "a""b". A text without commas, quotes or line breaks is returned unchanged above.
    text.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

} // namespace

QByteArray historyCsv(const QAbstractItemModel &model)
{
    QStringList lines;
    QStringList fields;
    for (int column = 0; column < model.columnCount(); ++column)
        fields.append(csvField(model.headerData(column, Qt::Horizontal).toString()));
    lines.append(fields.join(QLatin1Char(',')));
    for (int row = 0; row < model.rowCount(); ++row) {
        fields.clear();
        for (int column = 0; column < model.columnCount(); ++column)
            fields.append(csvField(model.index(row, column).data().toString()));
        lines.append(fields.join(QLatin1Char(',')));
    }
    // Lines end in CRLF, the last one included, so a model without rows still gives a complete
    // header line.
    return (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
}
