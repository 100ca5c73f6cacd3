/*
 * Checks the history window against a store that is filled by clicks, by applyRemote or directly
 * through Registry and HistoryStore. Lines reach the model asynchronously, so expectations wait in
 * QTRY_ macros; a matching row count does not prove that reading has ended, which is why some
 * tests also wait for isLoading to turn false. Tests of what the user sees go through filter() and
 * table(), the others read model() directly. The CSV test needs neither window nor store and hands
 * historyCsv a plain item model.
 */
#include "store/GuildStore.h"
#include "store/HistoryStore.h"
#include "store/Registry.h"
#include "store/SqlStatement.h"
#include "store/StoreLayout.h"
#include "store/StoreTestSupport.h"
#include "support/TestSupport.h"
#include "ui/history/HistoryModel.h"
#include "ui/history/HistoryWindow.h"
#include "ui/history/UndoHistory.h"

#include <QHeaderView>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>

namespace {

// In seconds, 86400. The cast comes first so that the product is computed in 64 bits.
constexpr qint64 Day = qint64(24) * 60 * 60;

HistoryWindow *openHistory(WindowFixture &f)
{
    // With -1 the window lists lines of different slots together, which the tests below count on.
    return f->undoHistory().showHistory(&f.window(), -1);
}

} // namespace

// The "Historie" window on a real store file: a long history arrives
// without holding up the window, changes arrive without reading it all
// again, columns fit, "Použít" and the guild's age bound, and the CSV.
class TestHistoryWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void longHistoryArrivesAndGrows();
    void wipedHistoryIsReadAnew();
    void storeInMemoryIsShown();
    void columnsFitTheirTexts();
    void useOfOldKillsWhileSharing_data();
    void useOfOldKillsWhileSharing();
    void csvFields_data();
    void csvFields();
};

void TestHistoryWindow::longHistoryArrivesAndGrows()
{
    WindowFixture f;
    // As an older program left it: more lines than the bound, pruned only
    // at the next start.
    constexpr int Lines = 50000;
    const qint64 now = f.clock.now();
    {
        // One transaction for the 50000 writes, as a commit for each would be slow. The block ends
        // before the window opens, so the lines are committed by the time it reads.
        SqlTransaction transaction(f.store());
        Registry registry(f.store());
        QVERIFY(registry.OpenKey(StoreLayout::HistoryKey, true));
        for (int i = 1; i <= Lines; ++i)
            registry.WriteRaw(StoreLayout::sequenceValueName(i), RegType::Sz,
                              QStringLiteral(R"({"t":%1,"s":%2,"b":"B","k":"zabit","z":%1,"u":0})")
                                  .arg(now - Lines + i).arg(i % 56).toUtf8());
        // The next free number, 50001. Without it a later append could not be relied on to go
        // behind the planted lines.
        registry.WriteInteger(StoreLayout::HistoryNextValue, Lines + 1);
        transaction.commit();
    }
    HistoryWindow *window = openHistory(f);
    HistoryModel *model = window->model();
    // Nothing read on this thread: the lines come in pieces afterwards.
    QCOMPARE(model->rowCount(), 0);
    QVERIFY(model->isLoading());
    QTRY_VERIFY(model->rowCount() > 0);
    // Events run only inside the QTRY_ waits, so no further piece can arrive between the two
    // checks.
    QVERIFY(model->rowCount() < Lines);
    QCOMPARE(model->entry(0).at, now);  // the newest first
    // Reading this many lines may take longer than the five seconds QTRY_VERIFY allows by default.
    QTRY_VERIFY_WITH_TIMEOUT(!model->isLoading(), 20000);
    QCOMPARE(model->rowCount(), Lines);
    QCOMPARE(model->entry(Lines - 1).at, now - Lines + 1);

    // An own click, then a burst of guild actions on one boss: inserted at
    // the top, the burst's line replaced in place, never a reset.
    QSignalSpy resets(model, &HistoryModel::modelReset);
    // Watched only from here on, so the inserts of the first load are not counted.
    QSignalSpy inserts(model, &HistoryModel::rowsInserted);
    QSignalSpy changes(model, &HistoryModel::dataChanged);
    f->Kliknuti(f->buton_[3]);
    QTRY_COMPARE(model->rowCount(), Lines + 1);
    QCOMPARE(model->entry(0).slot, 3);
    f.clock.advance(1);
    f.model().applyRemote(5, now, QStringLiteral("Honza"));
    QTRY_COMPARE(model->rowCount(), Lines + 2);
    f.clock.advance(2);
    f.model().applyRemote(5, now + 2, QStringLiteral("Eva"));
    // The second guild action replaces a line and leaves the row count at Lines + 2, so the wait
    // is for dataChanged instead.
    QTRY_COMPARE(changes.size(), 1);
    QTRY_VERIFY(!model->isLoading());
    QCOMPARE(model->rowCount(), Lines + 2);
    QCOMPARE(model->entry(0).player, QStringLiteral("Eva"));
    QCOMPARE(model->entry(0).kill, std::optional<qint64>(now + 2));
    QCOMPARE(model->entry(1).slot, 3);
    QCOMPARE(resets.size(), 0);
    QCOMPARE(inserts.size(), 2);
    // Arguments 1 and 2 of rowsInserted are the first and last new row; 0 and 0 means a single
    // line at the top.
    for (const QList<QVariant> &insert : inserts)
        QCOMPARE((QList<int>{insert.at(1).toInt(), insert.at(2).toInt()}), (QList<int>{0, 0}));
    QVERIFY(f.messages.errors.isEmpty());
}

void TestHistoryWindow::wipedHistoryIsReadAnew()
{
    WindowFixture f;
    for (const int slot : {1, 2, 3})
        f->Kliknuti(f->buton_[slot]);
    HistoryWindow *window = openHistory(f);
    QTRY_COMPARE(window->model()->rowCount(), 3);
    // Gone and begun again (as another copy of the program may do): the
    // newest line the window had is no more, so it reads everything.
    {
        Registry registry(f.store());
        QVERIFY(registry.DeleteKey(StoreLayout::HistoryKey));
    }
    HistoryStore(f.store()).append({{f.clock.now(), 9, QStringLiteral("B"), ActionKind::Kill,
                                     HistoryEntry::Step::Done, f.clock.now(), {}, {}}});
    // The store was changed behind the model's back, so the window has to be told to look. Merely
    // adding the new line would give 4 rows instead of 1.
    window->refresh();
    QTRY_COMPARE(window->model()->rowCount(), 1);
    QTRY_VERIFY(!window->model()->isLoading());
    QCOMPARE(window->model()->entry(0).slot, 9);
}

void TestHistoryWindow::storeInMemoryIsShown()
{
    WindowFixture f;
    f->Kliknuti(f->buton_[1]);
    // A file that cannot be written: this run works on a copy in memory,
    // which a connection of the window's own would not see.
    storetest::ReadOnly readOnly;
    QString error;
    // Applied to the directory that holds the store file, not just to the file's path.
    QVERIFY2(readOnly.apply(QFileInfo(f.storePath()).absolutePath(), &error), qPrintable(error));
    f.restart();
    // Without this check the test could pass on an ordinary store file and show nothing about the
    // copy in memory.
    QVERIFY(f.store().inMemory());
    f->Kliknuti(f->buton_[2]);
    HistoryWindow *window = openHistory(f);
    // One line from the file, carried over into the copy, and one from this run.
    QTRY_COMPARE(window->model()->rowCount(), 2);
    f->Kliknuti(f->buton_[3]);
    QTRY_COMPARE(window->model()->rowCount(), 3);
    QCOMPARE(window->model()->entry(0).slot, 3);
    QCOMPARE(window->model()->entry(2).slot, 1);
    // readOnly is declared after f and so is destroyed first; the window has to go before that.
    f.destroyWindow();
}

void TestHistoryWindow::columnsFitTheirTexts()
{
    WindowFixture f;
    f.model().setSettings(2, {QStringLiteral("Dlouhé jméno bosse"), 60, false, {}});
    f->Kliknuti(f->buton_[2]);
    f->Kliknuti(f->buton_[2]);
    // 64 wide letters make a player name that sets the width of its column.
    f.model().applyRemote(4, f.clock.now(), QString(64, QLatin1Char('W')));
    f.clock.advance(60);
    f.model().applyRemote(6, f.clock.now(), QStringLiteral("Žluťoučký kůň"));
    f->undoHistory().undo();
    HistoryWindow *window = openHistory(f);
    QTRY_COMPARE(window->model()->rowCount(), 5);
    QTRY_VERIFY(!window->model()->isLoading());
    QTableView *table = window->table();
    QHeaderView *header = table->horizontalHeader();
    for (int column = 0; column < HistoryModel::ColumnCount; ++column) {
        const QString title = window->filter()->headerData(column, Qt::Horizontal).toString();
        // The title has to fit as well, even where the cells below it are narrower.
        QVERIFY2(header->sectionSizeHint(column) <= header->sectionSize(column), qPrintable(title));
        for (int row = 0; row < window->filter()->rowCount(); ++row) {
            const QModelIndex index = window->filter()->index(row, column);
            // The hint is the width the cell asks for; a narrower column would cut its text short.
            QVERIFY2(table->sizeHintForIndex(index).width() <= table->columnWidth(column),
                     qPrintable(title + QStringLiteral(": ") + index.data().toString()));
        }
    }
}

void TestHistoryWindow::useOfOldKillsWhileSharing_data()
{
    QTest::addColumn<bool>("sharing");
    QTest::addColumn<qint64>("age");
    QTest::addColumn<bool>("usable");
    QTest::newRow("sharing, 8 days old: every member would refuse it") << true << 8 * Day << false;
    // The bound is inclusive: an age of exactly 604800 seconds is still usable.
    QTest::newRow("sharing, 7 days old to the second") << true << 7 * Day << true;
    QTest::newRow("sharing, 6 days old") << true << 6 * Day << true;
    QTest::newRow("no sharing, 8 days old: stays local anyway") << false << 8 * Day << true;
}

void TestHistoryWindow::useOfOldKillsWhileSharing()
{
    QFETCH(bool, sharing);
    QFETCH(qint64, age);
    QFETCH(bool, usable);
    WindowFixture f;
    // The fixture's clock moves only when told to, so the age is exact to the second.
    const qint64 kill = f.clock.now() - age;
    HistoryStore(f.store()).append(
        {{kill, 3, QStringLiteral("B"), ActionKind::Kill, HistoryEntry::Step::Done, kill, {}, {}}});
    GuildStore(f.store()).writeSettings({QStringLiteral("mqtt://localhost:1883"), QStringLiteral("draci"), {},
                                         QStringLiteral("Honza"), {}, sharing});
    HistoryWindow *window = openHistory(f);
    QTRY_COMPARE(window->filter()->rowCount(), 1);
    // The button and useSelected both work on the current line, so one has to be chosen first.
    window->table()->setCurrentIndex(window->filter()->index(0, 0));
    QCOMPARE(window->useButton()->isEnabled(), usable);
    QCOMPARE(window->useButton()->toolTip().contains(QStringLiteral("starší než 7 dní")), !usable);
    // Called directly, past the button: a kill that is too old must be refused here too, not only
    // by a disabled button.
    window->useSelected();
    QCOMPARE(f.model().isRunning(3), usable);
    QVERIFY(f.messages.errors.isEmpty());
}

void TestHistoryWindow::csvFields_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("written");
    QTest::newRow("plain") << QStringLiteral("Honza") << QStringLiteral("Honza");
    // A leading formula sign gets an apostrophe in front, the inner quotes are doubled, and the
    // whole field is then quoted.
    QTest::newRow("a formula") << QStringLiteral("=HYPERLINK(\"http://x\",\"y\")")
                               << QStringLiteral("\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\"");
    QTest::newRow("plus") << QStringLiteral("+1") << QStringLiteral("\"'+1\"");
    QTest::newRow("minus") << QStringLiteral("-1+2") << QStringLiteral("\"'-1+2\"");
    QTest::newRow("at") << QStringLiteral("@SUM(A1)") << QStringLiteral("\"'@SUM(A1)\"");
    QTest::newRow("tab") << QStringLiteral("\t=1") << QStringLiteral("\"'\t=1\"");
    QTest::newRow("carriage return") << QStringLiteral("\r=1") << QStringLiteral("\"'\r=1\"");
    // Only the first character decides, so signs further in need neither apostrophe nor quotes.
    QTest::newRow("a formula sign inside") << QStringLiteral("a=b-c") << QStringLiteral("a=b-c");
    // A comma or a quote calls for quoting alone, without the apostrophe.
    QTest::newRow("comma") << QStringLiteral("a,b") << QStringLiteral("\"a,b\"");
    QTest::newRow("quote") << QStringLiteral("a\"b") << QStringLiteral("\"a\"\"b\"");
    QTest::newRow("empty") << QString() << QString();
}

void TestHistoryWindow::csvFields()
{
    QFETCH(QString, field);
    QFETCH(QString, written);
    QStandardItemModel model(1, 2);
    // The second title starts with a formula sign, to show that headers are escaped like fields.
    model.setHorizontalHeaderLabels({QStringLiteral("Kdo"), QStringLiteral("=Boss")});
    // The model takes ownership of its items.
    model.setItem(0, 0, new QStandardItem(field));
    model.setItem(0, 1, new QStandardItem(QStringLiteral("x")));
    // Both lines end in CR LF, the last one included. The fixed "x" shows that the separator stays
    // even after an empty field, which gives ",x".
    QCOMPARE(QString::fromUtf8(historyCsv(model)), QStringLiteral("Kdo,\"'=Boss\"\r\n") + written
                                                        + QStringLiteral(",x\r\n"));
}

QTEST_MAIN(TestHistoryWindow)
#include "tst_historywindow.moc"
