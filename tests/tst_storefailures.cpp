/*
 * Runs one user operation against a store that has stopped accepting writes and compares the
 * window before and after. The setup needs a working store, since it saves alarm settings and
 * starts a tile, so writes are refused only after it. The snapshots are plain text, taken for the
 * operated tile and for one other, and both must come out unchanged. One error message has to
 * reach the user.
 */
#include "support/TestSupport.h"
#include "ui/history/UndoHistory.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <sqlite3.h>

namespace {

// Everything a user can see of a tile and of the alarm panel, and the
// model's state behind it.
QString snapshot(WindowFixture &f, int slot)
{
    TForm1 &w = f.window();
    const SlotCountdown &info = w.slots[slot];
    const SlotSettings &settings = f.model().settings(slot);
    return QStringList{
        QString::number(info.running), QString::number(int(info.stage)), QString::number(info.killTime),
        settings.name, QString::number(settings.respawnMinutes), QString::number(settings.fixed), settings.hint,
        QString::number(f.model().isEditing(slot)), QString::number(w.panel_[slot]->colour()),
        QString::number(int(w.panel_[slot]->bevelInner())), QString::number(w.zabit_[slot]->isVisibleTo(w.panel_[slot])),
        w.zabit_[slot]->text(), w.spawn_[slot]->text(), w.zbyva_[slot]->text(), w.buton_[slot]->text(),
        w.buton_[slot]->hint(), QString::number(w.e_jmeno_[slot]->isVisibleTo(w.panel_[slot])),
        QString::number(w.budikbox->isChecked()), QString::number(w.minbox->isEnabled()),
    }.join(QLatin1Char('|'));
}

// With query_only set, SQLite answers reads but fails writes on this connection. It has to be the
// store's own connection, as the setting does not reach others to the same file.
void refuseWrites(WindowFixture &f)
{
    QVERIFY(sqlite3_exec(f.store().connection(), "PRAGMA query_only = 1", nullptr, nullptr, nullptr) == SQLITE_OK);
}

} // namespace

// A store that refuses writes: every user operation fails as a whole, the
// user is told, and the window stays exactly as it was.
class TestStoreFailures : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void operationLeavesNothingChanged_data();
    void operationLeavesNothingChanged();
};

// The slots match the setup in the test: 0 is idle, 1 is running and 2 is in edit mode with an
// unsaved name.
void TestStoreFailures::operationLeavesNothingChanged_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("slot");
    QTest::newRow("click on an idle tile") << "click" << 0;
    QTest::newRow("click on a running tile") << "reset" << 1;
    QTest::newRow("Po restartu") << "restart" << 1;
    QTest::newRow("Uložit") << "save" << 2;
    QTest::newRow("Původní on a running tile") << "defaults" << 1;
    QTest::newRow("Upravit on a running tile") << "edit" << 1;
    QTest::newRow("Budík switched off") << "alarmOff" << 0;
    QTest::newRow("Ulož") << "alarmSave" << 0;
    QTest::newRow("Vymazat registr") << "wipe" << 1;
    QTest::newRow("Zpět of a click") << "undo" << 1;
}

void TestStoreFailures::operationLeavesNothingChanged()
{
    QFETCH(QString, operation);
    QFETCH(int, slot);
    WindowFixture f;
    f.armAlarm(false, true, false);
    f->uloz_budikClick(nullptr);  // stored alarm settings, which "Budík" off deletes
    f->Kliknuti(f->buton_[1]);  // one running tile
    f->Menu->setPopupComponent(f->buton_[2]);
    f->Uprav(nullptr);  // one tile in edit mode, with an unsaved edit
    f->e_jmeno_[2]->setText(QStringLiteral("Nový"));
    // Time moves on after the kill, so a kill time or countdown taken anew by a failed operation
    // would differ from the snapshot.
    f.clock.advance(90);
    // Set again because the setup left the menu on slot 2; the menu operations below act on the
    // row's slot.
    f->Menu->setPopupComponent(f->buton_[slot]);

    const QString before = snapshot(f, slot);
    // A second tile is watched as well, in case an operation changes more than its own. It is slot
    // 0, or slot 3 when the row itself uses slot 0.
    const QString otherBefore = snapshot(f, 0 == slot ? 3 : 0);
    refuseWrites(f);
    // A direct call to a handler would let its error escape into the test. guarded() turns it into
    // the message that is counted below.
    const auto run = [&](auto handler) { f->guarded([&] { handler(); }); };
    // Both names make the same call; whether it starts or resets the tile depends on the state the
    // tile is in.
    if (operation == QLatin1String("click") || operation == QLatin1String("reset"))
        run([&] { f->Kliknuti(f->buton_[slot]); });
    else if (operation == QLatin1String("restart"))
        run([&] { f->porestartu_butClick(nullptr); });
    else if (operation == QLatin1String("save"))
        run([&] { f->Uloz(nullptr); });
    else if (operation == QLatin1String("defaults"))
        run([&] { f->Puvodni(nullptr); });
    else if (operation == QLatin1String("edit"))
        run([&] { f->Uprav(nullptr); });
    else if (operation == QLatin1String("alarmOff"))
        f->budikbox->setChecked(false);  // its handler runs guarded
    else if (operation == QLatin1String("alarmSave"))
        run([&] { f->uloz_budikClick(nullptr); });
    else if (operation == QLatin1String("wipe"))
        run([&] { f->vymazallClick(nullptr); });
    else if (operation == QLatin1String("undo"))
        f->undoHistory().undoAction()->trigger();  // its handler says the error

    // Exactly one: a silent failure and a failure told twice are both wrong.
    QCOMPARE(f.messages.errors.size(), 1);
    QVERIFY2(f.messages.errors.first().contains(QStringLiteral("registr.sqlite")), qPrintable(f.messages.errors.first()));
    QCOMPARE(snapshot(f, slot), before);
    QCOMPARE(snapshot(f, 0 == slot ? 3 : 0), otherBefore);
}

QTEST_MAIN(TestStoreFailures)
#include "tst_storefailures.moc"
