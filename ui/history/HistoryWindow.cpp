/*
 * Shows the history in a table, narrows it to one boss, and lets the user apply a past kill again
 * or export the rows shown. The boss list drives the filter, and the selected row decides whether
 * "Použít" is enabled. Two kinds of row numbers are in play: the table counts filtered rows, while
 * the model's entries and signals count source rows, so a selection is mapped before use. Column
 * widths only grow, from texts measured as they arrive. Errors end up in the message sink of
 * UndoHistory.
 */
#include "ui/history/HistoryWindow.h"

#include "core/Clock.h"
#include "core/SlotModel.h"
#include "guild/GuildPayload.h"
#include "store/GuildStore.h"
#include "store/StoreError.h"
#include "ui/history/HistoryModel.h"
#include "ui/MessageSink.h"
#include "ui/history/UndoHistory.h"

#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QScrollBar>
#include <QSaveFile>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// The number of days is written out here, while refusedByGuild() tests
// GuildPayload::MaxAgeSeconds; a change to one needs the other.
const QString TooOldToShare = QStringLiteral(
    "Cech nepřijme zabití starší než 7 dní: při sdílení s cechem ho nelze použít.");

} // namespace

// Builds the widgets, then connects them, and starts reading last, so that every row and failure
// finds its handler. Being a Qt::Window, it is a window of its own even when it has a parent.
HistoryWindow::HistoryWindow(UndoHistory &history, SlotModel &model, QWidget *parent)
    : QWidget(parent, Qt::Window), m_history(history), m_slots(model), m_model(new HistoryModel(this)),
      m_filter(new HistoryFilter(this)), m_table(new QTableView(this)), m_boss(new QComboBox(this)),
      m_use(new QPushButton(QStringLiteral("Použít"), this)),
      m_export(new QPushButton(QStringLiteral("Exportovat…"), this))
{
    setObjectName(QStringLiteral("Historie"));
    setWindowTitle(QStringLiteral("Historie"));
    resize(640, 420);
    m_filter->setSourceModel(m_model);
    m_table->setModel(m_filter);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    // Fixed rows; the widths come from the texts a column can hold, not from
    // measuring every row (fitColumns).
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->setWordWrap(false);

    m_boss->setObjectName(QStringLiteral("boss"));
    // "Všichni" takes index 0 with the data -1, so slot n sits at index n + 1; showSlot() relies
    // on this.
    m_boss->addItem(QStringLiteral("Všichni"), -1);
    for (int slot = 0; slot < m_slots.count(); ++slot)
        m_boss->addItem(m_slots.settings(slot).name, slot);
    m_use->setObjectName(QStringLiteral("pouzit"));
    m_export->setObjectName(QStringLiteral("exportovat"));

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_boss, 1);
    buttons->addWidget(m_use);
    buttons->addWidget(m_export);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(m_table);

    // A replaceable callable, so the path can come from elsewhere than the dialog; an empty path
    // means Cancel.
    askExportPath = [this] {
        return QFileDialog::getSaveFileName(this, QStringLiteral("Exportovat historii"), QStringLiteral("historie.csv"),
                                            QStringLiteral("CSV (*.csv)"));
    };
    connect(m_boss, &QComboBox::currentIndexChanged, this, [this] {
        m_filter->setSlot(m_boss->currentData().toInt());
        updateButtons();
    });
    // Must follow setModel(), which gives the table a new selection model.
    connect(m_table->selectionModel(), &QItemSelectionModel::currentRowChanged, this, &HistoryWindow::updateButtons);
    // Connected to the source model, not the filter: fitNames() takes source rows, and names
    // hidden by the filter are measured too.
    connect(m_model, &HistoryModel::rowsInserted, this,
            [this](const QModelIndex &, int first, int last) { fitNames(first, last); });
    // The newest line may be replaced while it is selected, and its new kill time may change what
    // the buttons allow.
    connect(m_model, &HistoryModel::dataChanged, this, [this](const QModelIndex &from, const QModelIndex &to) {
        fitNames(from.row(), to.row());
        updateButtons();
    });
    connect(m_model, &HistoryModel::failed, this, &HistoryWindow::showError);
    fitColumns();
    connect(m_use, &QPushButton::clicked, this, &HistoryWindow::useSelected);
    connect(m_export, &QPushButton::clicked, this, &HistoryWindow::exportShown);
    reload();
}

void HistoryWindow::showSlot(int slot)
{
    // The boss names as the tiles show them now.
    for (int other = 0; other < m_slots.count(); ++other)
        m_boss->setItemText(other + 1, m_slots.settings(other).name);
    // findData() gives -1 for a slot not in the list, which falls back to "Všichni".
    m_boss->setCurrentIndex(qMax(0, m_boss->findData(slot)));
    // An unchanged index emits no signal, so the filter and the buttons are brought up to date
    // here directly.
    m_filter->setSlot(m_boss->currentData().toInt());
    updateButtons();
}

void HistoryWindow::reload()
{
    // Loading empties the rows first, and the selection goes with them; hence the buttons are
    // updated right after.
    m_model->load(m_history.historyStore().database());
    updateButtons();
}

void HistoryWindow::refresh()
{
    m_model->refresh();
}

int HistoryWindow::cellWidth(const QString &text) const
{
    // As the view's delegate sizes a cell of plain text.
    QStyleOptionViewItem option;
    option.initFrom(m_table);
    option.font = m_table->font();
    option.fontMetrics = QFontMetrics(option.font);
    option.features = QStyleOptionViewItem::HasDisplay;
    option.text = text;
    option.textElideMode = Qt::ElideNone;
    return m_table->style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), m_table).width();
}

// Never narrows a column, so texts can be measured in any order and a width the user has enlarged
// stays.
void HistoryWindow::widen(int column, int width)
{
    if (width > m_table->columnWidth(column))
        m_table->setColumnWidth(column, width);
}

// Sets the widths from what is known before any line arrives: titles, moments, action texts and
// the tiles' names. Names found only in the history follow through fitNames().
void HistoryWindow::fitColumns()
{
    QHeaderView *header = m_table->horizontalHeader();
    for (int column = 0; column < HistoryModel::ColumnCount; ++column)
        widen(column, header->sectionSizeHint(column));
    // A moment with every digit the widest one is as wide as any moment.
    const QFontMetrics metrics(m_table->font());
    QChar widest = QLatin1Char('0');
    for (char digit = '1'; digit <= '9'; ++digit) {
        if (metrics.horizontalAdvance(QLatin1Char(digit)) > metrics.horizontalAdvance(widest))
            widest = QLatin1Char(digit);
    }
    // Two digits for day and month, the longest form momentText() gives. If 4 is the widest digit,
    // "44. 44. 4444 44:44:44" is measured.
    QString moment = QStringLiteral("00. 00. 0000 00:00:00");
    moment.replace(QLatin1Char('0'), widest);
    widen(HistoryModel::Time, cellWidth(moment));
    widen(HistoryModel::Kill, cellWidth(moment));
    // Runs through the values from Kill to FromHistory, so a new action must lie between them to
    // be measured. Each is tried with every step, without a player and with one.
    for (int kind = int(ActionKind::Kill); kind <= int(ActionKind::FromHistory); ++kind) {
        for (int step = 0; step <= 2; ++step) {
            for (const QString &player : {QString(), QStringLiteral("?")}) {
                HistoryEntry entry;
                entry.kind = ActionKind(kind);
                entry.step = HistoryEntry::Step(step);
                entry.player = player;
                widen(HistoryModel::Action, cellWidth(historyActionText(entry)));
            }
        }
    }
    for (const QString &name : {QStringLiteral("(všichni)"), QStringLiteral("já")})
        widen(name == QLatin1String("já") ? HistoryModel::Who : HistoryModel::Boss, cellWidth(name));
    for (int slot = 0; slot < m_slots.count(); ++slot)
        widen(HistoryModel::Boss, cellWidth(m_slots.settings(slot).name));
    // The window as wide as its columns, within the screen.
    int width = 2 * m_table->frameWidth() + m_table->verticalScrollBar()->sizeHint().width();
    for (int column = 0; column < HistoryModel::ColumnCount; ++column)
        width += m_table->columnWidth(column);
    const QScreen *screen = this->screen();
    // On a screen with 1000 pixels available the limit is 900: columns needing 700 give 724,
    // columns needing 950 give 900. A window already wider than the result keeps its width.
    const int room = screen ? screen->availableGeometry().width() * 9 / 10 : width;
    resize(qMax(this->width(), qMin(width + 24, room)), height());
}

void HistoryWindow::fitNames(int first, int last)
{
    // Names come from the tiles and from guild members: each one measured
    // once, however many lines carry it.
    for (int row = first; row <= last; ++row) {
        for (const int column : {int(HistoryModel::Boss), int(HistoryModel::Who)}) {
            const QString text = m_model->text(row, column);
            // One set per column, as the same name may occur in both and each column has to fit
            // it.
            QSet<QString> &measured = m_measured[column == HistoryModel::Boss ? 0 : 1];
            if (!measured.contains(text)) {
                measured.insert(text);
                widen(column, cellWidth(text));
            }
        }
    }
}

// True for a kill older than the guild's limit while sharing is on; one exactly at the limit still
// passes. The age is tested first, so the settings are read from the store only for old kills. An
// entry without a kill gives false, and the callers test for that themselves.
bool HistoryWindow::refusedByGuild(const HistoryEntry &entry)
{
    if (!entry.kill || *entry.kill >= m_slots.clock().now() - GuildPayload::MaxAgeSeconds)
        return false;
    // Sharing is on while its settings say to connect (the command line and
    // the dialog's "Připojit" store that; "Odpojit" clears it).
    const GuildStore::Settings settings = GuildStore(m_history.historyStore().database()).settings();
    return settings.enabled && settings.isComplete();
}

// With one boss chosen, row 0 of the table may be row 12 of the model. Returns -1 when no row is
// current.
int HistoryWindow::selectedSourceRow() const
{
    const QModelIndex current = m_table->selectionModel()->currentIndex();
    return current.isValid() ? m_filter->mapToSource(current).row() : -1;
}

void HistoryWindow::updateButtons()
{
    const int row = selectedSourceRow();
    // The row is tested first, since entry() must not be called with -1. Entries for the whole
    // store have a negative slot and cannot be applied to a tile.
    const bool kill = row >= 0 && m_model->entry(row).slot >= 0 && m_model->entry(row).kill.has_value();
    const bool refused = kill && refusedByGuild(m_model->entry(row));
    m_use->setEnabled(kill && !refused);
    m_use->setToolTip(refused ? TooOldToShare : QString());
}

// Tests the entry again, because a kill may have passed the age limit since the button was
// enabled.
void HistoryWindow::useSelected()
{
    const int row = selectedSourceRow();
    if (row < 0)
        return;
    // A copy, so it does not depend on the model's rows, which a new reading may clear.
    const HistoryEntry entry = m_model->entry(row);
    if (entry.slot < 0 || !entry.kill || refusedByGuild(entry))
        return;
    try {
        m_history.applyKill(entry.slot, *entry.kill);
    } catch (const StoreError &error) {
        showError(error.message());
    }
}

void HistoryWindow::exportShown()
{
    const QString path = askExportPath();
    if (path.isEmpty())
        return;
    // QSaveFile replaces the target only in commit(), so a failed export leaves an existing file
    // as it was.
    QSaveFile file(path);
    // Stops at the first step that fails, and errorString() then tells why. The filter is passed,
    // so the file holds the chosen boss's rows only.
    if (!file.open(QIODevice::WriteOnly) || file.write(historyCsv(*m_filter)) < 0 || !file.commit())
        showError(QStringLiteral("Historii nelze uložit do „%1“: %2").arg(path, file.errorString()));
}

void HistoryWindow::showError(const QString &text)
{
    m_history.messages().showError(text);
}
