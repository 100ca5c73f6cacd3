/*
 * Runs the tile popup commands against a real window and then compares three places that must
 * agree: the tile's widgets, the slot model and the values in the store. Each test builds its own
 * WindowFixture and names a tile with Menu->setPopupComponent before a command, because Uprav,
 * Uloz and Puvodni get nullptr here and take their tile from the menu. stateTable covers the state
 * and command pairs row by row; the other tests cover what outlasts one command, such as a
 * rebuild, a refused write or the tab order.
 */
#include "support/TestSupport.h"

#include "store/StoreLayout.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <sqlite3.h>

using namespace StoreLayout;

// The tile popup menu: Upravit, Uložit, Původní on Idle, Running and Editing
// tiles.
class TestEditMode : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void stateTable_data();
    void stateTable();
    void editingStopsTheTimerForGood();
    void freeSlotStoresRespawnOne();
    void commandsActOnTheTileThatOpenedTheMenu();
    void refusedWriteKeepsEditMode();
    void editorsAreMadeOnFirstEdit();
};

namespace {

enum State { Idle, Running, Editing };

// Expects a fresh, idle tile; Idle therefore needs no step. For Editing the caller must already
// have pointed the menu at the tile, since that branch does not use `slot`.
void bringTo(WindowFixture &f, int slot, State state)
{
    if (state == Running)
        f->Kliknuti(f->buton_[slot]);
    if (state == Editing)
        f->Uprav(nullptr);
}

bool editorsShown(WindowFixture &f, int slot)
{
    // isVisibleTo asks whether the editor would show if its panel did, so the answer does not
    // depend on the window being on screen. The name editor stands for the tile's other editors.
    return f->e_jmeno_[slot]->isVisibleTo(f->panel_[slot]);
}

// The next widget after `widget` in the focus chain that Tab may stop at.
QWidget *nextTabStop(QWidget *widget)
{
    // Steps before it tests, so the starting widget is not its own answer. The chain is a ring:
    // the loop ends only if some widget in it accepts Tab. Hidden or disabled widgets count too,
    // as only the focus policy is looked at.
    do
        widget = widget->nextInFocusChain();
    while (!(widget->focusPolicy() & Qt::TabFocus));
    return widget;
}

} // namespace

void TestEditMode::stateTable_data()
{
    QTest::addColumn<int>("before");
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("after");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("killStored");
    QTest::addColumn<bool>("nameStored");
    // The command clears a running tile here only: a reset of origin Editor,
    // which guild sharing does not pass on. No row records a shared action.
    QTest::addColumn<bool>("editorReset");

    // Every case starts with the name editor holding "Nový" (typed, unsaved)
    // and a saved name override "Starý" in the store.
    QTest::newRow("Idle, Upravit") << int(Idle) << "Upravit" << int(Editing) << "" << false << true << false;
    QTest::newRow("Idle, Uložit does nothing") << int(Idle) << "Uložit" << int(Idle) << "Amon Ra" << false << true << false;
    QTest::newRow("Idle, Původní") << int(Idle) << "Původní" << int(Idle) << "Amon Ra" << false << false << false;
    QTest::newRow("Running, Upravit") << int(Running) << "Upravit" << int(Editing) << "" << false << true << true;
    // The one row where a kill time must still be stored: saving outside edit mode may not disturb
    // a running timer.
    QTest::newRow("Running, Uložit does nothing") << int(Running) << "Uložit" << int(Running) << "Amon Ra" << true
                                                 << true << false;
    QTest::newRow("Running, Původní") << int(Running) << "Původní" << int(Idle) << "Amon Ra" << false << false << true;
    QTest::newRow("Editing, Upravit") << int(Editing) << "Upravit" << int(Editing) << "" << false << true << false;
    QTest::newRow("Editing, Uložit") << int(Editing) << "Uložit" << int(Idle) << "Nový" << false << true << false;
    QTest::newRow("Editing, Původní") << int(Editing) << "Původní" << int(Idle) << "Amon Ra" << false << false << false;
}

void TestEditMode::stateTable()
{
    QFETCH(int, before);
    QFETCH(QString, command);
    QFETCH(int, after);
    QFETCH(QString, caption);
    QFETCH(bool, killStored);
    QFETCH(bool, nameStored);
    QFETCH(bool, editorReset);
    WindowFixture f;
    // There is no rebuild after this, so the row only shows whether a command keeps or removes the
    // stored override; the caption is set by hand below.
    f.plantString(NameKey, QStringLiteral("0"), QStringLiteral("Starý"));
    f->Menu->setPopupComponent(f->buton_[0]);
    f->buton_[0]->setText(QStringLiteral("Amon Ra"));
    bringTo(f, 0, State(before));
    // Typed after bringTo, so that entering edit mode cannot replace the text.
    f->e_jmeno_[0]->setText(QStringLiteral("Nový"));
    // The spies start after bringTo, so its click on a Running row is not counted and zero kills
    // is right for every row.
    QSignalSpy kills(&f.model(), &SlotModel::killRecorded);
    QSignalSpy resets(&f.model(), &SlotModel::resetRecorded);

    // Text other than the first two falls through to Default, so a misspelt command in a row would
    // run Původní.
    QAction *action = command == QLatin1String("Upravit") ? f->Upravit
                      : command == QStringLiteral("Uložit") ? f->Ulozit
                                                           : f->Default;
    action->trigger();

    QCOMPARE(f->buton_[0]->text(), caption);
    QCOMPARE(f.model().isEditing(0), after == Editing);
    QCOMPARE(f->slots[0].running, after == Running);
    QCOMPARE(editorsShown(f, 0), after == Editing);
    QCOMPARE(f.storedKillTime(0) >= 0, killStored);
    QCOMPARE(kills.size(), 0);
    // Compared before the origin is read: a failed QCOMPARE leaves the function, so at(0) below
    // has an entry.
    QCOMPARE(resets.size(), editorReset ? 1 : 0);
    if (editorReset)
        QCOMPARE(resets.at(0).at(1).value<SlotModel::Origin>(), SlotModel::Origin::Editor);
    Registry registry(f.store());
    QCOMPARE(openValue(registry, NameKey, QStringLiteral("0")), nameStored);
    if (command == QStringLiteral("Původní"))
        QCOMPARE(f->e_jmeno_[0]->text(), QStringLiteral("Amon Ra"));
    QVERIFY(f.messages.errors.isEmpty());
}

void TestEditMode::editingStopsTheTimerForGood()
{
    WindowFixture f;
    f->Kliknuti(f->buton_[9]);
    f->Menu->setPopupComponent(f->buton_[9]);
    f->Uprav(nullptr);
    // -1 means no stored kill time. It is gone as soon as editing begins, before anything is
    // saved.
    QCOMPARE(f.storedKillTime(9), qint64(-1));
    QCOMPARE(f->buton_[9]->hint(), f->model().defaults(9).hint);  // keeps its tooltip until saved
    f->Kliknuti(f->buton_[9]);                             // ignored in edit mode
    f->porestartu_butClick(nullptr);                       // passed over too
    QVERIFY(!f->slots[9].running);
    f->Uloz(nullptr);
    // The new window reads the store again, which would bring the timer back if a kill time were
    // left there.
    f.rebuild();
    QVERIFY(!f->slots[9].running);
}

void TestEditMode::freeSlotStoresRespawnOne()
{
    WindowFixture f;
    f->Menu->setPopupComponent(f->buton_[47]);
    f->Puvodni(nullptr);
    QCOMPARE(f->e_respawn_[47]->Value(), 1);
    f->Uprav(nullptr);
    f->Uloz(nullptr);
    Registry registry(f.store());
    // openValue also leaves the key open, and ReadInteger then reads from it.
    QVERIFY(openValue(registry, RespawnKey, QStringLiteral("47")));
    QCOMPARE(registry.ReadInteger(QStringLiteral("47")), 1);
    // An emptied respawn editor is saved as 1 too.
    f->Menu->setPopupComponent(f->buton_[48]);
    f->Uprav(nullptr);
    // Clears the inner line edit, as an empty text is no number that could be set as a value.
    f->e_respawn_[48]->findChild<QLineEdit *>()->clear();
    f->Uloz(nullptr);
    QVERIFY(openValue(registry, RespawnKey, QStringLiteral("48")));
    QCOMPARE(registry.ReadInteger(QStringLiteral("48")), 1);
    QCOMPARE(f->e_respawn_[48]->text(), QStringLiteral("1"));
}

void TestEditMode::commandsActOnTheTileThatOpenedTheMenu()
{
    WindowFixture f;
    for (int slot : {10, 11}) {
        f->Menu->setPopupComponent(f->buton_[slot]);
        f->Uprav(nullptr);
    }
    f->e_jmeno_[10]->setText(QStringLiteral("Deset"));
    f->e_jmeno_[11]->setText(QStringLiteral("Jedenáct"));
    // Tile 11 was edited last, yet the save must go to tile 10, which the menu now names.
    f->Menu->setPopupComponent(f->buton_[10]);
    f->Uloz(nullptr);
    QCOMPARE(f->buton_[10]->text(), QStringLiteral("Deset"));
    QVERIFY(f.model().isEditing(11));
    QCOMPARE(f->buton_[11]->text(), QString());
    // The menu opens on a right click with the clicked tile remembered.
    f->buton_[12]->show();
    Q_EMIT f->buton_[12]->popupRequested(f->buton_[12], QPoint(0, 0));
    QCOMPARE(f->Menu->PopupComponent(), f->buton_[12]);
    f->Menu->hide();
}

void TestEditMode::refusedWriteKeepsEditMode()
{
    WindowFixture f;
    f->Menu->setPopupComponent(f->buton_[0]);
    f->Uprav(nullptr);
    f->e_jmeno_[0]->setText(QStringLiteral("Jiný"));
    // query_only makes SQLite refuse writes on this connection while reads go on, so it has to be
    // set on the store's own connection.
    sqlite3_exec(f.store().connection(), "PRAGMA query_only=1", nullptr, nullptr, nullptr);
    f->Ulozit->trigger();
    QCOMPARE(f.messages.errors.size(), 1);
    QVERIFY(f.model().isEditing(0));
    QVERIFY(editorsShown(f, 0));
    QCOMPARE(f->buton_[0]->text(), QString());
    // Once the store takes writes again, saving again works.
    sqlite3_exec(f.store().connection(), "PRAGMA query_only=0", nullptr, nullptr, nullptr);
    // Nothing is typed again: the second save works only if the refused one left "Jiný" in the
    // editor.
    f->Ulozit->trigger();
    QVERIFY(!f.model().isEditing(0));
    QCOMPARE(f->buton_[0]->text(), QStringLiteral("Jiný"));
}

// The class lives in this .cpp, so its moc output is included here. That needs only the
// declaration, which is why a test body may follow.
QTEST_MAIN(TestEditMode)
#include "tst_editmode.moc"

// A tile's editors exist from its first edit on: before, the caption shows
// what the name editor would hold; then they join the tab order after
// their tile's button.
void TestEditMode::editorsAreMadeOnFirstEdit()
{
    WindowFixture f;
    const QString longName = QStringLiteral("Dvacetiznakové jméno");  // 20 characters
    f.plantString(NameKey, QStringLiteral("3"), longName);
    f.rebuild();
    // 17 of the 20 characters remain: "Dvacetiznakové jm".
    QCOMPARE(f->buton_[3]->text(), longName.left(17));
    // Has to come before e_jmeno_[3] is touched, because asking for an editor creates it.
    QVERIFY(f->panel_[3]->findChildren<QLineEdit *>().isEmpty());

    for (int slot : {2, 5}) {
        f->Menu->setPopupComponent(f->buton_[slot]);
        f->Uprav(nullptr);
        QVERIFY(editorsShown(f, slot));
    }
    QCOMPARE(nextTabStop(f->buton_[2]), static_cast<QWidget *>(f->e_jmeno_[2]));
    // Tile 2's last editor leads on to the next tile's button, so the new editors sit between the
    // two buttons.
    QCOMPARE(nextTabStop(f->e_napoveda_[2]), static_cast<QWidget *>(f->buton_[3]));
    QCOMPARE(nextTabStop(f->e_napoveda_[5]), static_cast<QWidget *>(f->buton_[6]));
    QCOMPARE(f->e_jmeno_[3]->text(), longName.left(17));  // made on asking, holding the settings
    QVERIFY(!editorsShown(f, 3));
}
