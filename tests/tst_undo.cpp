#include "store/HistoryStore.h"
#include "store/StoreLayout.h"
#include "support/TestSupport.h"
#include "ui/history/HistoryModel.h"
#include "ui/history/HistoryWindow.h"
#include "ui/history/UndoHistory.h"
#include "ui/importexport/ImportExport.h"

#include <QCheckBox>
#include <QDir>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

namespace {

// Everything an action may change: each slot's run state, kill time and
// settings, and every stored row but the history's and the undo steps'.
struct Snapshot
{
    // One line per slot and one per stored row. As string lists they let QCOMPARE name the first
    // entry that differs, where comparing whole snapshots says only yes or no.
    QStringList tiles;
    QStringList rows;
    bool operator==(const Snapshot &) const = default;
};

// Reads the file over its own read-only connection, so it sees what was really committed and not
// what the program still holds in memory. The history and the undo steps are left out because an
// action adds to them, and they could not match after an undo. hex() turns binary data into
// comparable text, and ORDER BY keeps the order of insertion from counting as a difference.
QStringList storedRows(const QString &file)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *statement = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT key || '|' || name || '|' || hex(data) FROM reg_value "
                       "WHERE key NOT LIKE '%historie' AND key NOT LIKE '%zpet' ORDER BY key, name",
                       -1, &statement, nullptr);
    QStringList rows;
    while (sqlite3_step(statement) == SQLITE_ROW)
        rows.append(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0))));
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
}

Snapshot snapshot(WindowFixture &f)
{
    Snapshot shot;
    // Countdown and look are asked only of running slots; an idle one gets 0 and an empty label. A
    // change from running to idle therefore shows in the second field as well as in the kill time.
    for (int slot = 0; slot < f->slotCount; ++slot) {
        const SlotSettings &s = f.model().settings(slot);
        shot.tiles.append(QStringLiteral("%1 %2 %3 %4 %5 %6 %7")
                              .arg(slot)
                              .arg(f.model().isRunning(slot))
                              .arg(f.model().isRunning(slot) ? f.model().countdown(slot).killTime : 0)
                              .arg(s.name)
                              .arg(s.respawnMinutes)
                              .arg(s.fixed)
                              .arg(f.model().isRunning(slot) ? f.model().look(slot).killLabel : QString()));
    }
    shot.rows = storedRows(f.storePath());
    return shot;
}

// The shortcut only reaches the undo action while the window is active, so showActive() has to
// come first, and again after each rebuild().
void pressUndo(WindowFixture &f, bool redo = false)
{
    QTest::keyClick(&f.window(), Qt::Key_Z, redo ? Qt::ControlModifier | Qt::ShiftModifier : Qt::ControlModifier);
}

void showActive(WindowFixture &f)
{
    f->show();
    f->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&f.window()));
}

} // namespace

// Undo and the history in the window, on a real store file: a misclick
// taken back with Ctrl+Z, every undoable action undone and redone exactly,
// the guild's changes, and the "Historie" window.
class TestUndo : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void misclickIsUndone();
    void everyActionUndoneAndRedone_data();
    void everyActionUndoneAndRedone();
    void guildChangeBlocksUndo();
    void refusalNamesItsReason();
    void wipeUndoneAgreesWithScreen_data();
    void wipeUndoneAgreesWithScreen();
    void wipeLeavesNothingAfterRestart();
    void menusOfferUndo();
    void historyWindow();
};

void TestUndo::misclickIsUndone()
{
    // With the alarms armed and the start-up latch released, the empty play list checked after the
    // undo tells something about the undo, not about a silent set-up.
    WindowFixture f;
    f.releaseLatch();
    f.armAlarm(true, true, true);
    showActive(f);
    f->Kliknuti(f->buton_[5]);  // killed at 12:00
    const QString killLabel = f.model().look(5).killLabel;
    // Far into the respawn window: past the average.
    f.tickAt(localMoment(12, 0) + qint64(f.model().settings(5).respawnMinutes) * 60 + 30);
    // For a respawn of 60 minutes the tick falls at 13:00:30, half a minute past the average, so
    // the tile has left its first stage. Restoring only a freshly started countdown would fail the
    // stage check below.
    const Stage stage = f.model().countdown(5).stage;
    QVERIFY(stage != Stage::Counting);
    // The tick may have rung already; those plays must not be counted against the undo.
    f.sound.plays.clear();
    f->Kliknuti(f->buton_[5]);  // the misclick: reset
    QVERIFY(!f.model().isRunning(5));
    QCOMPARE(f.storedKillTime(5), -1);

    pressUndo(f);
    QVERIFY(f.model().isRunning(5));
    // The kill time is the old 12:00, not the moment of the undo. A tile merely started anew would
    // carry the clock's present time.
    QCOMPARE(f.model().countdown(5).killTime, localMoment(12, 0));
    QCOMPARE(f.model().look(5).killLabel, killLabel);
    QCOMPARE(f.storedKillTime(5), localMoment(12, 0));
    QCOMPARE(f.model().countdown(5).stage, stage);  // the stage of now
    QVERIFY(f.sound.plays.isEmpty());                   // moments passed do not ring

    pressUndo(f, true);  // redo: the reset again
    QVERIFY(!f.model().isRunning(5));
    // -1 is what storedKillTime() gives for a slot with no kill time stored, as after the reset
    // above.
    QCOMPARE(f.storedKillTime(5), -1);

    // The steps outlive the window: after a restart Ctrl+Z still has them.
    f.rebuild();
    showActive(f);
    // The redo put the reset back on top of the steps, so this press takes back the reset and the
    // next one the kill below it.
    pressUndo(f);
    QVERIFY(f.model().isRunning(5));
    QCOMPARE(f.storedKillTime(5), localMoment(12, 0));
    pressUndo(f);  // and the kill itself
    QVERIFY(!f.model().isRunning(5));
    QVERIFY(f.messages.errors.isEmpty());
}

// A board with something of everything: running tiles (one edited), saved
// settings and alarm settings; the clock stands at 12:45.
static void fillBoard(WindowFixture &f)
{
    f->Kliknuti(f->buton_[0]);
    f.clock.set(localMoment(12, 20));
    f->Menu->setPopupComponent(f->buton_[1]);
    f->Uprav(nullptr);
    f->e_respawn_[1]->setValue(30);
    f->Uloz(nullptr);
    f->Kliknuti(f->buton_[1]);
    f->budikbox->setChecked(true);
    f->uloz_budikClick(nullptr);
    f.clock.set(localMoment(12, 45));
}

void TestUndo::everyActionUndoneAndRedone_data()
{
    // The row names follow the captions the user sees; the column holds the key that the test's
    // chain of ifs looks for. A key without a branch there changes nothing and fails at the check
    // that `after` differs from `before`.
    QTest::addColumn<QString>("action");
    QTest::newRow("kill click") << "kill";
    QTest::newRow("reset click") << "reset";
    QTest::newRow("Po restartu") << "restart";
    QTest::newRow("Zabit v…") << "killAt";
    QTest::newRow("Upravit on a running tile") << "edit";
    QTest::newRow("Uložit") << "save";
    QTest::newRow("Původní on a running edited tile") << "original";
    QTest::newRow("Vymazat registr") << "wipe";
}

void TestUndo::everyActionUndoneAndRedone()
{
    QFETCH(QString, action);
    WindowFixture f;
    showActive(f);
    fillBoard(f);

    const Snapshot before = snapshot(f);
    if (action == QLatin1String("kill")) {
        f->Kliknuti(f->buton_[2]);
    } else if (action == QLatin1String("reset")) {
        f->Kliknuti(f->buton_[0]);
    } else if (action == QLatin1String("restart")) {
        f->porestartu_butClick(nullptr);
    } else if (action == QLatin1String("killAt")) {
        f->Menu->setPopupComponent(f->buton_[0]);
        TForm1TestAccess::askKillTime(f.window()) = [](const QString &, QTime, bool) {
            return std::optional<QTime>(QTime(12, 30));
        };
        f->ZabitVClick(nullptr);
    } else if (action == QLatin1String("edit")) {
        f->Menu->setPopupComponent(f->buton_[0]);
        f->Uprav(nullptr);
        f->Menu->setPopupComponent(f->buton_[0]);
        f->Uloz(nullptr);  // leaves edit mode, unchanged: no step of its own
    } else if (action == QLatin1String("save")) {
        f->Menu->setPopupComponent(f->buton_[4]);
        f->Uprav(nullptr);
        f->e_jmeno_[4]->setText(QStringLiteral("Nový <b>&</b>"));
        f->Uloz(nullptr);
    } else if (action == QLatin1String("original")) {
        f->Menu->setPopupComponent(f->buton_[1]);
        f->Puvodni(nullptr);
    } else if (action == QLatin1String("wipe")) {
        f->vymazallClick(nullptr);
    }
    const Snapshot after = snapshot(f);
    QVERIFY(after != before);

    pressUndo(f);
    QCOMPARE(snapshot(f).tiles, before.tiles);
    QCOMPARE(snapshot(f).rows, before.rows);
    pressUndo(f, true);
    QCOMPARE(snapshot(f).tiles, after.tiles);
    QCOMPARE(snapshot(f).rows, after.rows);
    // Undone once more, after a restart; a wipe's step lived in memory only:
    // nothing of it, or of what it wiped, is left to undo.
    f.rebuild();
    showActive(f);
    const bool wipe = action == QLatin1String("wipe");
    QCOMPARE(f->undoHistory().undoAction()->isVisible(), !wipe);
    pressUndo(f);
    if (wipe) {
        QCOMPARE(snapshot(f).rows.size(), 1);  // "verze" alone
        QVERIFY(f.model().isRunning(0) == false && f.model().isRunning(1) == false);
    } else {
        QCOMPARE(snapshot(f).rows, before.rows);
        QCOMPARE(snapshot(f).tiles, before.tiles);
    }
    QVERIFY(f.messages.errors.isEmpty());
}

void TestUndo::guildChangeBlocksUndo()
{
    WindowFixture f;
    showActive(f);
    f->Kliknuti(f->buton_[7]);
    // A guild member's kill, applied as guild sharing applies it: stored
    // first, then the model.
    f.clock.set(localMoment(12, 5));
    // The member's 12:03 replaces the player's own 12:00 in slot 7. Ctrl+Z would now overwrite a
    // kill that the player did not enter, so it has to refuse with one message and leave tiles and
    // rows as they are.
    f.settings().writeKillTime(7, localMoment(12, 3));
    f.model().applyRemote(7, localMoment(12, 3), QStringLiteral("<i>Honza</i>"));
    const Snapshot meanwhile = snapshot(f);

    pressUndo(f);
    QCOMPARE(f.messages.errors.size(), 1);
    QVERIFY(f.messages.errors.first().contains(QStringLiteral("jiný člen cechu")));
    QVERIFY(!f.messages.errors.first().contains(QLatin1Char('\n')));
    QVERIFY(snapshot(f) == meanwhile);

    // The guild's action is in the history, with the player's name.
    const std::vector<HistoryEntry> entries = HistoryStore(f.store()).entries();
    QCOMPARE(entries.size(), std::size_t(2));
    // Entries come oldest first, so the guild's is the last one. Its previous kill time is the
    // 12:00 that it replaced.
    QCOMPARE(entries.back().player, QStringLiteral("<i>Honza</i>"));
    QCOMPARE(entries.back().kill, std::optional<qint64>(localMoment(12, 3)));
    QCOMPARE(entries.back().previous, std::optional<qint64>(localMoment(12, 0)));
}

void TestUndo::refusalNamesItsReason()
{
    // The kill time changed between two runs, with no guild at all (another
    // copy of the program wrote the store): the refusal says just that.
    WindowFixture f;
    f->Kliknuti(f->buton_[7]);
    f.settings().writeKillTime(7, localMoment(12, 3));
    f.rebuild();
    showActive(f);
    QVERIFY(f.model().isRunning(7));
    pressUndo(f);
    QCOMPARE(f.messages.errors,
             QStringList{QStringLiteral("Boss „%1“ se od té doby změnil; krok nelze vrátit.")
                             .arg(f.model().settings(7).name)});
    QCOMPARE(f.storedKillTime(7), localMoment(12, 3));
}

void TestUndo::wipeUndoneAgreesWithScreen_data()
{
    QTest::addColumn<QString>("since");
    QTest::newRow("nothing") << "";
    QTest::newRow("Budík unchecked") << "alarmOff";
    QTest::newRow("guild member's reset") << "guildReset";
    QTest::newRow("guild member's kill") << "guildKill";
    QTest::newRow("an import of other alarm settings, undone") << "importUndone";
}

void TestUndo::wipeUndoneAgreesWithScreen()
{
    QFETCH(QString, since);
    WindowFixture f;
    showActive(f);
    fillBoard(f);
    const Snapshot before = snapshot(f);

    f->vymazallClick(nullptr);
    QCOMPARE(snapshot(f).tiles, before.tiles);  // the screen is left as it was
    if (since == QLatin1String("alarmOff")) {
        f->budikbox->setChecked(false);  // deletes the alarm settings at once
    } else if (since == QLatin1String("guildReset")) {
        f.settings().deleteKillTime(0);
        f.model().applyRemote(0, std::nullopt, QStringLiteral("Honza"));
    } else if (since == QLatin1String("guildKill")) {
        f.settings().writeKillTime(2, localMoment(12, 40));
        f.model().applyRemote(2, localMoment(12, 40), QStringLiteral("Honza"));
    } else if (since == QLatin1String("importUndone")) {
        // Neither "Ulož" nor "Budík" unchecked: the import's write and its
        // undo's are not the player's choice.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("budik.reg"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Quorvantel]\r\n\"verze\"=dword:0000000e\r\n\r\n"
                   "[HKEY_CURRENT_USER\\Software\\Quorvantel\\budik]\r\n\"checkboxy\"=\"24\"\r\n");
        file.close();
        auto &io = *new ImportExport(f.model(), f.settings(), f->undoHistory(), f.messages, &f.window());
        QVERIFY(io.apply(io.preview(path)->plan()));
        QVERIFY(!f->budikbox->isChecked());
        pressUndo(f);
        QVERIFY(f->budikbox->isChecked());
    }
    const QStringList screen = snapshot(f).tiles;

    pressUndo(f);
    QVERIFY(f.messages.errors.isEmpty());
    QCOMPARE(snapshot(f).tiles, screen);  // the undo changes no tile
    // The store says what the screen shows.
    for (int slot = 0; slot < f->slotCount; ++slot)
        QCOMPARE(f.storedKillTime(slot), f.model().isRunning(slot) ? f.model().countdown(slot).killTime : -1);
    {
        Registry registry(f.store());
        QCOMPARE(registry.KeyExists(StoreLayout::AlarmKey), f->budikbox->isChecked());
    }
    if (since.isEmpty())
        QCOMPARE(snapshot(f).rows, before.rows);  // byte for byte
    // The steps from before the wipe are back: the kill of tile 1 is undone.
    pressUndo(f);
    QVERIFY(f.messages.errors.isEmpty());
    QVERIFY(!f.model().isRunning(1));
    QCOMPARE(f.storedKillTime(1), -1);
    // And a restart shows what the screen showed.
    const Snapshot shown = snapshot(f);
    const bool alarm = f->budikbox->isChecked();
    f.restart();
    showActive(f);
    QCOMPARE(snapshot(f), shown);
    QCOMPARE(f->budikbox->isChecked(), alarm);
    pressUndo(f);  // the stored steps go on: the edit of tile 1
    QVERIFY(f.messages.errors.isEmpty());
    QCOMPARE(f.model().settings(1), f.model().defaults(1));
}

void TestUndo::wipeLeavesNothingAfterRestart()
{
    const QString name = QStringLiteral("Qzxvwk boss");
    WindowFixture f;
    // As an SQLite built without secure delete does: deleted rows would stay
    // in the file's free space unless the wipe itself sees to them.
    sqlite3_exec(f.store().connection(), "PRAGMA secure_delete = OFF", nullptr, nullptr, nullptr);
    showActive(f);
    f->Menu->setPopupComponent(f->buton_[4]);
    f->Uprav(nullptr);
    f->e_jmeno_[4]->setText(name);
    f->Uloz(nullptr);
    f->Kliknuti(f->buton_[4]);
    f->Kliknuti(f->buton_[4]);  // reset, and killed again: rows rewritten
    f->Kliknuti(f->buton_[4]);
    f->porestartu_butClick(nullptr);
    f.clock.set(localMoment(12, 5));
    f->vymazallClick(nullptr);
    QVERIFY(f->undoHistory().undoAction()->isVisible());  // the wipe, until the program ends

    f.restart();
    showActive(f);
    // Nothing of what was wiped is in the store's files, in any encoding.
    const QDir dir = QFileInfo(f.storePath()).dir();
    for (const QString &file : dir.entryList({QStringLiteral("registr.sqlite*")}, QDir::Files)) {
        QFile stored(dir.filePath(file));
        QVERIFY(stored.open(QIODevice::ReadOnly));
        const QByteArray bytes = stored.readAll();
        QVERIFY2(!bytes.contains(name.toUtf8()), qPrintable(file));
        QVERIFY2(!bytes.contains(QByteArray(reinterpret_cast<const char *>(name.utf16()), name.size() * 2)),
                 qPrintable(file));
    }
    // No wipe to undo and no older step, so nothing is refused: the tiles are
    // idle, as the empty store says.
    QVERIFY(!f->undoHistory().undoAction()->isVisible());
    pressUndo(f);
    QVERIFY(f.messages.errors.isEmpty());
    for (int slot = 0; slot < f->slotCount; ++slot)
        QVERIFY(!f.model().isRunning(slot));
    QVERIFY(HistoryStore(f.store()).entries().empty());
    // Steps after it are stored as usual.
    f->Kliknuti(f->buton_[2]);
    f.restart();
    showActive(f);
    QVERIFY(f.model().isRunning(2));
    pressUndo(f);
    QVERIFY(!f.model().isRunning(2));
    QVERIFY(f.messages.errors.isEmpty());
}

void TestUndo::menusOfferUndo()
{
    WindowFixture f;
    QAction *undo = f->undoHistory().undoAction();
    QVERIFY(!undo->isVisible());  // nothing to undo on a fresh store
    f.model().setSettings(3, {QStringLiteral("Tom & Jerry"), 60, false, {}});
    f->Kliknuti(f->buton_[3]);
    QVERIFY(undo->isVisible());
    // In an action's text a single & marks the shortcut letter, so the one in the boss's name has
    // to be doubled to be shown.
    QCOMPARE(undo->text(), QStringLiteral("Zpět: zabití „Tom && Jerry“"));
    QCOMPARE(undo->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Z));
    QStringList texts;
    for (const QAction *item : f->Menu->actions())
        texts.append(item->isSeparator() ? QStringLiteral("-") : item->text());
    QCOMPARE(texts, (QStringList{QStringLiteral("Upravit"), QStringLiteral("Uložit"), QStringLiteral("Původní"),
                                 QStringLiteral("-"), QStringLiteral("Zabit v…"), QStringLiteral("Historie…"),
                                 undo->text()}));
}

void TestUndo::historyWindow()
{
    WindowFixture f;
    f.model().setSettings(2, {QStringLiteral("<b>Osiris</b>"), 60, false, {}});
    f->Kliknuti(f->buton_[2]);                    // 12:00 kill
    f.clock.set(localMoment(12, 10));
    f->Kliknuti(f->buton_[4]);                    // 12:10 another boss
    f.clock.set(localMoment(12, 20));
    f->Kliknuti(f->buton_[2]);                    // 12:20 reset by mistake
    f.model().applyRemote(4, localMoment(12, 15), QStringLiteral("Honza"));

    f->Menu->setPopupComponent(f->buton_[2]);
    f->HistorieClick(f->Historie);
    auto *window = f->findChild<HistoryWindow *>();
    QVERIFY(window && window->isVisible());
    QVERIFY(!window->isModal());
    QCOMPARE(window->windowTitle(), QStringLiteral("Historie"));
    QCOMPARE(window->bossFilter()->currentText(), QStringLiteral("<b>Osiris</b>"));
    const auto shown = [&] {
        QStringList rows;
        for (int row = 0; row < window->filter()->rowCount(); ++row) {
            QStringList cells;
            for (int column = 0; column < HistoryModel::ColumnCount; ++column)
                cells.append(window->filter()->index(row, column).data().toString());
            rows.append(cells.join(QLatin1Char('|')));
        }
        return rows;
    };
    // Newest first, the boss's rows only, texts as they are; read off the
    // window's thread, so they arrive shortly after it opens.
    QTRY_COMPARE(shown(), (QStringList{
                          QStringLiteral("15. 12. 2026 12:20:00|<b>Osiris</b>|Vynulován||já"),
                          QStringLiteral("15. 12. 2026 12:00:00|<b>Osiris</b>|Zabit|15. 12. 2026 12:00:00|já"),
                      }));
    QCOMPARE(window->filter()->headerData(3, Qt::Horizontal).toString(), QStringLiteral("Zabit v"));

    window->bossFilter()->setCurrentIndex(0);
    QCOMPARE(window->bossFilter()->currentText(), QStringLiteral("Všichni"));
    QCOMPARE(shown().size(), 4);
    QVERIFY(shown().first().endsWith(QStringLiteral("|Zabit (cech)|15. 12. 2026 12:15:00|Honza")));

    // "Použít" on the kill row brings the kill time back.
    window->showSlot(2);
    QVERIFY(!window->useButton()->isEnabled());
    window->table()->setCurrentIndex(window->filter()->index(0, 0));
    QVERIFY(!window->useButton()->isEnabled());  // a reset row has no kill time
    window->table()->setCurrentIndex(window->filter()->index(1, 0));
    QVERIFY(window->useButton()->isEnabled());
    window->useButton()->click();
    QVERIFY(f.model().isRunning(2));
    QCOMPARE(f.storedKillTime(2), localMoment(12, 0));
    QTRY_COMPARE(shown().size(), 3);  // the window follows the history
    QVERIFY(shown().first().contains(QStringLiteral("|Použít z historie|")));

    // "Exportovat…": the shown rows as CSV, UTF-8, with a header.
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("historie.csv"));
    window->askExportPath = [path] { return path; };
    window->exportButton()->click();
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines.first(), QStringLiteral("Čas,Boss,Akce,Zabit v,Kdo"));
    QCOMPARE(lines.last(), QStringLiteral("15. 12. 2026 12:00:00,<b>Osiris</b>,Zabit,15. 12. 2026 12:00:00,já"));

    // The tray's entry: every boss, the same window.
    f->HistorieClick(nullptr);
    QCOMPARE(f->findChildren<HistoryWindow *>().size(), 1);
    QCOMPARE(window->bossFilter()->currentText(), QStringLiteral("Všichni"));
    QVERIFY(f.messages.errors.isEmpty());
}

// The .moc include is needed because the Q_OBJECT class is declared in this source file and not in
// a header.
QTEST_MAIN(TestUndo)
#include "tst_undo.moc"
