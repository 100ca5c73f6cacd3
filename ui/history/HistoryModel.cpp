/*
 * Fills the history table piece by piece and turns it into display texts, a per-slot view and CSV.
 * load() and refresh() only set what is wanted; next() picks one reading, ask() posts it to the
 * reader's thread, and received() merges the reply on the window's side and calls next() again
 * until nothing is left. m_busy keeps this to one current reading, and m_generation tells replies
 * to an abandoned reading from current ones. The rows change only in restart() and received(),
 * both on the model's own thread.
 */
#include "ui/history/HistoryModel.h"

#include "store/HistoryStore.h"
#include "store/StoreDatabase.h"
#include "store/StoreError.h"

#include <QDateTime>
#include <QTextDocument>

namespace {

// Above every sequence name: "before" it is the newest line.
constexpr qint64 AfterEverything = 9'999'999'999;

} // namespace

struct HistoryModel::Reply
{
    // Copied from m_generation when the reading was asked for; received() drops the reply if the
    // two differ by then.
    quint64 generation = 0;
    bool newer = false;
    // Stays true for older lines and failed readings; only a reading of newer lines can clear it,
    // which makes received() start over.
    bool found = true;
    bool more = false;  // the reading stopped at its limit
    std::vector<HistoryRow> rows;
    QString error;
};

HistoryModel::HistoryModel(QObject *parent) : QAbstractTableModel(parent)
{
    m_thread.setObjectName(QStringLiteral("historie"));
}

HistoryModel::~HistoryModel()
{
    // A reading under way ends first; its reply is dropped with this object.
    m_thread.quit();
    // The worker may be destroyed only once its thread has stopped, and the reader must outlive
    // the reading that uses its bare pointer. Both calls return at once if the thread was never
    // started.
    m_thread.wait();
    m_worker.reset();
}

// The first call sets up the reader, and for a store in a file also the thread; later calls keep
// them and just read anew.
void HistoryModel::load(StoreDatabase &database)
{
    if (!m_reader) {
        if (database.inMemory()) {
            m_reader = std::make_unique<HistoryReader>(database);
        } else {
            m_reader = std::make_unique<HistoryReader>(database.filePath());
            m_worker = std::make_unique<QObject>();
            m_worker->moveToThread(&m_thread);
            m_thread.start();
        }
    }
    restart();
}

// May be called while a reading is under way: the new generation makes its reply stale, so m_busy
// can be cleared at once. The next reading queues behind it on the same thread, so the reader
// never serves two at a time.
void HistoryModel::restart()
{
    ++m_generation;
    m_busy = false;
    m_wantNewer = false;
    m_moreOlder = true;
    beginResetModel();
    m_rows.clear();
    endResetModel();
    next();
}

void HistoryModel::refresh()
{
    m_wantNewer = true;
    next();
}

// Does nothing while a reading is under way, as received() calls it again afterwards. With no rows
// yet and older lines still expected, the first piece goes first, since there is no newest line to
// start from.
void HistoryModel::next()
{
    if (m_busy || !m_reader)
        return;
    // New lines first: they are what the player waits for.
    if (m_wantNewer && (!m_rows.empty() || !m_moreOlder)) {
        // Cleared before asking, so that a refresh() during the reading sets it again and gets a
        // reading of its own.
        m_wantNewer = false;
        ask(true, m_rows.empty() ? 0 : m_rows.front().sequence, Piece);
    } else if (m_moreOlder) {
        // Continues below the oldest row held. With 5000 lines stored, the limits are 200, 4000
        // and 4000, and the last reading brings the remaining 800.
        ask(false, m_rows.empty() ? AfterEverything : m_rows.back().sequence, m_rows.empty() ? FirstPiece : Piece);
    }
}

// The lambda takes its values by copy and leaves the model's members alone, because it may run on
// the other thread. Without a worker it runs on the model's own thread, but still queued, so no
// reply arrives before ask() has returned.
void HistoryModel::ask(bool newer, qint64 sequence, int limit)
{
    m_busy = true;
    HistoryReader *reader = m_reader.get();
    QObject *runner = m_worker ? m_worker.get() : this;
    const quint64 generation = m_generation;
    QMetaObject::invokeMethod(
        runner,
        [this, reader, newer, sequence, limit, generation] {
            auto reply = std::make_shared<Reply>();
            reply->generation = generation;
            reply->newer = newer;
            try {
                if (newer) {
                    HistoryReader::Newer read = reader->from(sequence, limit);
                    reply->found = read.found;
                    reply->more = read.more;
                    reply->rows = std::move(read.rows);
                } else {
                    reply->rows = reader->before(sequence, limit, &reply->more);
                }
            } catch (const StoreError &error) {
                // The failure travels as text in the reply; received() takes an empty text as
                // success.
                reply->error = error.message();
            }
            QMetaObject::invokeMethod(this, [this, reply] { received(*reply); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void HistoryModel::received(const Reply &reply)
{
    // A stale reply must leave m_busy alone: it now belongs to the reading asked for after the
    // restart.
    if (reply.generation != m_generation)
        return;
    m_busy = false;
    if (!reply.error.isEmpty()) {
        // Clearing both wishes ends the cycle instead of repeating a failing reading. Rows already
        // here stay, and a later refresh() can ask again.
        m_moreOlder = false;
        m_wantNewer = false;
        Q_EMIT failed(reply.error);
        return;
    }
    if (reply.newer) {
        if (!reply.found) {
            restart();
            return;
        }
        auto row = reply.rows.cbegin();
        if (row != reply.rows.cend() && !m_rows.empty() && row->sequence == m_rows.front().sequence) {
            if (!(m_rows.front() == *row)) {
                m_rows.front() = *row;
                Q_EMIT dataChanged(index(0, 0), index(0, ColumnCount - 1));
            }
            ++row;
        }
        if (row != reply.rows.cend()) {
            beginInsertRows({}, 0, int(reply.rows.cend() - row) - 1);
            for (; row != reply.rows.cend(); ++row)
                m_rows.push_front(*row);
            endInsertRows();
        }
        // Keeps a refresh() made during the reading as well as a reading cut off at its limit.
        m_wantNewer = m_wantNewer || reply.more;
    } else {
        if (!reply.rows.empty()) {
            const int first = int(m_rows.size());
            beginInsertRows({}, first, first + int(reply.rows.size()) - 1);
            m_rows.insert(m_rows.end(), reply.rows.cbegin(), reply.rows.cend());
            endInsertRows();
        }
        m_moreOlder = reply.more;
    }
    // Sets m_busy again if anything is left to read, so loaded() goes out only after the last
    // piece.
    next();
    if (!isLoading())
        Q_EMIT loaded();
}

int HistoryModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int HistoryModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QString HistoryModel::momentText(qint64 moment)
{
    return QDateTime::fromSecsSinceEpoch(moment).toString(QStringLiteral("d. M. yyyy HH:mm:ss"));
}

// The row must exist, as entry() does not check it; data() does so before calling.
QString HistoryModel::text(int row, int column) const
{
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
    // In the order of Column, which indexes it; a new column needs its title here.
    static const char *const Titles[] = {"Čas", "Boss", "Akce", "Zabit v", "Kdo"};
    return section >= 0 && section < ColumnCount ? QString::fromUtf8(Titles[section]) : QVariant();
}

void HistoryFilter::setSlot(int slot)
{
    // Choosing the same slot again spares testing every row anew.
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

// Plain text passes unchanged; otherwise quotes are doubled and the field is quoted. So a"b
// becomes "a""b", and =1+2 becomes "'=1+2".
QString csvField(QString text)
{
    // A spreadsheet runs a field that starts so as a formula (a guild
    // player named "=HYPERLINK(...)"): the leading "'" makes it text.
    static const QString FormulaStarts = QStringLiteral("=+-@\t\r");
    const bool formula = !text.isEmpty() && FormulaStarts.contains(text.front());
    if (!formula && !text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"'))
        && !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
        return text;
    text.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QStringLiteral("\"") + (formula ? QStringLiteral("'") : QString()) + text + QLatin1Char('"');
}

} // namespace

// Reads through the model's interface, so a filter passed here yields just the rows it lets
// through, in its order. Each line ends with CR LF, the last one too.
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
    return (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
}
