/*
 * Shows the history table with a boss filter, and lets the user reuse a recorded kill or export
 * the visible rows. The table looks at HistoryFilter, which sits on HistoryModel, so a selected
 * row has to be mapped back before its entry is read. Entries come from the store through
 * UndoHistory, and reload() replaces them all. Every action that fails on the store or the file
 * reports through the same message sink.
 */
#include "ui/history/HistoryWindow.h"

#include "core/SlotModel.h"
#include "store/StoreError.h"
#include "ui/history/HistoryModel.h"
#include "ui/MessageSink.h"
#include "ui/history/UndoHistory.h"

#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QSaveFile>
#include <QTableView>
#include <QVBoxLayout>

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
    // Fixed rows and widths: nothing measures 10 000 rows' texts.
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setColumnWidth(HistoryModel::Time, 140);
    m_table->setColumnWidth(HistoryModel::Boss, 130);
    m_table->setColumnWidth(HistoryModel::Action, 150);
    m_table->setColumnWidth(HistoryModel::Kill, 140);
    m_table->setWordWrap(false);

    m_boss->setObjectName(QStringLiteral("boss"));
    // "Všichni" takes index 0 with -1 as its data, so slot n sits at index n + 1. showSlot relies
    // on this when it renames the items.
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

    askExportPath = [this] {
        return QFileDialog::getSaveFileName(this, QStringLiteral("Exportovat historii"), QStringLiteral("historie.csv"),
                                            QStringLiteral("CSV (*.csv)"));
    };
    // Connected after the combo is filled: the first addItem changes the current index and would
    // call this too early.
    connect(m_boss, &QComboBox::currentIndexChanged, this, [this] {
        m_filter->setSlot(m_boss->currentData().toInt());
        updateButtons();
    });
    // setModel gives the table a new selection model, so this connection has to come after it.
    connect(m_table->selectionModel(), &QItemSelectionModel::currentRowChanged, this, &HistoryWindow::updateButtons);
    connect(m_use, &QPushButton::clicked, this, &HistoryWindow::useSelected);
    connect(m_export, &QPushButton::clicked, this, &HistoryWindow::exportShown);
    reload();
}

void HistoryWindow::showSlot(int slot)
{
    // The boss names as the tiles show them now.
    for (int other = 0; other < m_slots.count(); ++other)
        m_boss->setItemText(other + 1, m_slots.settings(other).name);
    // Slot 3 is found at index 4. An unknown slot gives -1 from findData and falls back to
    // "Všichni".
    m_boss->setCurrentIndex(qMax(0, m_boss->findData(slot)));
    // The combo sends no signal when its index stays the same, so the filter is set here as well;
    // a repeated value costs nothing.
    m_filter->setSlot(m_boss->currentData().toInt());
    updateButtons();
}

void HistoryWindow::reload()
{
    try {
        // The entries are read in full before the model takes them, so a store error leaves the
        // old rows in place.
        m_model->setEntries(m_history.historyStore().entries());
    } catch (const StoreError &error) {
        showError(error.message());
    }
    // A model reset clears the current row without a currentRowChanged signal, so the buttons are
    // refreshed by hand.
    updateButtons();
}

int HistoryWindow::selectedSourceRow() const
{
    const QModelIndex current = m_table->selectionModel()->currentIndex();
    // Rows of the table are rows of the filter: with one boss chosen, its first row may be the
    // eighth entry of the model.
    return current.isValid() ? m_filter->mapToSource(current).row() : -1;
}

void HistoryWindow::updateButtons()
{
    const int row = selectedSourceRow();
    // The row is tested first, because entry() does not check it. Only a line of one boss that has
    // a kill time can be used again.
    m_use->setEnabled(row >= 0 && m_model->entry(row).slot >= 0 && m_model->entry(row).kill.has_value());
}

void HistoryWindow::useSelected()
{
    const int row = selectedSourceRow();
    if (row < 0)
        return;
    // A copy, not a reference: applyKill announces a changed history, and the reload that follows
    // replaces the model's entries.
    const HistoryEntry entry = m_model->entry(row);
    if (entry.slot < 0 || !entry.kill)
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
    // QSaveFile writes to a temporary file and replaces the target only in commit(), so a failed
    // export leaves an existing file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(historyCsv(*m_filter)) < 0 || !file.commit())
        showError(QStringLiteral("Historii nelze uložit do „%1“: %2").arg(path, file.errorString()));
}

void HistoryWindow::showError(const QString &text)
{
    m_history.messages().showError(text);
}
