/*
 * Builds the main window through a WindowFixture and compares its widgets, timers and messages
 * with fixed expected values. The layout tests only read what the constructor set up, with the
 * _data functions giving one row per tile, control or stored version. The store tests first put
 * the store in a given state (wrong version, wiped, read-only, overwritten or locked), then start
 * the window or click a tile. They judge the outcome from three sides: what the tiles show, what
 * the store holds, and which errors reached f.messages. Each test makes its own fixture, and
 * rebuild() or restart() stands for the next run of the program on the same store.
 */
#include "store/HistoryStore.h"
#include "support/TestSupport.h"

#include "ui/alarm/OpenDialog.h"
#include "store/Registry.h"
#include "store/StoreLayout.h"
#include "ui/TileWidgets.h"
#include "ui/VclColor.h"

#include <QAccessible>
#include <QCheckBox>
#include <QFile>
#include <QStyle>
#include <QTemporaryDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QDir>
#include <QFileInfo>
#include <QTest>
#include <QSignalSpy>
#include <QTimer>

#include <sqlite3.h>

// The window as built at start-up: layout, tiles, timers, and the store's
// schema check.
class TestWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void windowFrame();
    void tiles_data();
    void tiles();
    void freeSlotShowsZeroUntilChanged();
    void respawnEditorLimits();
    void optionColumn_data();
    void optionColumn();
    void timers();
    void startupFinishedOnce();
    void accessibleTileButton();
    void schemaCheck_data();
    void schemaCheck();
    void wipe();
    void dataWrittenAfterWipeSurvives();
    void refusedWriteIsShown();
    void damagedStoreIsMovedAsideAndTold();
    void lockedStoreRefusesOneOperation();
};

void TestWindow::windowFrame()
{
    WindowFixture f;
    // The height follows from the tile grid: 56 slots make 8 rows of 7, and the last row starts at
    // y 591 and is 83 high, so it ends at 674. Equal minimum and maximum sizes keep the window
    // from being resized.
    QCOMPARE(f->size(), QSize(1044, 674));
    QCOMPARE(f->minimumSize(), f->maximumSize());
    QCOMPARE(f->pos(), QPoint(256, 237));
    QVERIFY(!(f->windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(f->windowTitle().startsWith(QStringLiteral("Quorvantel verze 1.4b")));
    QCOMPARE(f->palette().color(QPalette::Window), QColor(200, 208, 208));
    QCOMPARE(f->slotCount, 56);
    // The tile arrays have room for SlotCapacity entries, but only the first slotCount have
    // widgets. Code that walks the tiles has to stop at slotCount, or it meets null panels.
    for (int slot = 56; slot < SlotCapacity; ++slot) {
        QVERIFY(f->panel_[slot] == nullptr);
        QVERIFY(f->model().defaults(slot).name.isEmpty());
    }
}

// Positions follow a grid of seven columns, 127 px apart from x 8, and rows 83 px apart from y 10.
// Slot 33 is row 4, column 5, so x is 8 + 5 * 127 = 643 and y is 10 + 4 * 83 = 342. A changed tile
// size or column count moves nearly every row here.
void TestWindow::tiles_data()
{
    QTest::addColumn<int>("slot");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("tooltip");
    QTest::addColumn<QPoint>("position");
    QTest::addColumn<bool>("fixed");
    QTest::newRow("0 top left") << 0 << "Amon Ra" << "Large / Demi-Human / Earth 3 / 1 214 138 HP // 60 minut"
                                << QPoint(8, 10) << false;
    QTest::newRow("6 top right") << 6 << "Atroce ve_fild01" << "Large / Brute / Shadow 3 / 1 008 420 HP // 300 minut"
                                 << QPoint(770, 10) << false;
    QTest::newRow("7 second row") << 7 << "Atroce ve_fild02"
                                  << "Large / Brute / Shadow 3 / 1 008 420 HP // 360 minut" << QPoint(8, 93) << false;
    QTest::newRow("12 lower-case medium") << 12 << "Doppelganger" << "medium / Demon / Shadow 3 / 249 000 HP // 120 minut"
                                          << QPoint(643, 93) << false;
    QTest::newRow("14 ungrouped 2400") << 14 << "Dragon fly" << "Small / Insect / Wind 1 / 2400 HP // 60 minut"
                                       << QPoint(8, 176) << false;
    QTest::newRow("33 longest respawn") << 33 << "Orc Hero 24h"
                                        << "Large / Demi-Human / Earth 2 / 585 700 HP // 1440 minut"
                                        << QPoint(643, 342) << false;
    // A slot with no description still gets the separator and the minutes, so its tooltip starts
    // with a space.
    QTest::newRow("46 free slot") << 46 << "volné" << " // 0 minut" << QPoint(516, 508) << false;
    QTest::newRow("52 GW") << 52 << "GW" << "Když chcete přesně vědět, kdy GW skončí :-) // 60 minut"
                           << QPoint(389, 591) << true;
    QTest::newRow("55 bottom right") << 55 << "Pizza" << "... // 15 minut" << QPoint(770, 591) << true;
}

void TestWindow::tiles()
{
    QFETCH(int, slot);
    QFETCH(QString, name);
    QFETCH(QString, tooltip);
    QFETCH(QPoint, position);
    QFETCH(bool, fixed);
    WindowFixture f;
    const QString n = QString::number(slot);

    QCOMPARE(f->panel_[slot]->geometry(), QRect(position, QSize(127, 83)));
    QCOMPARE(f->panel_[slot]->colour(), TileColor::ButtonFace);
    QCOMPARE(f->panel_[slot]->bevelInner(), TilePanel::Bevel::Raised);
    QCOMPARE(f->buton_[slot]->text(), name);
    QCOMPARE(f->buton_[slot]->hint(), tooltip);
    QCOMPARE(f->buton_[slot]->Tag, slot);
    // A margin of 4 px on each side fills the panel exactly: 4 + 119 + 4 = 127 and 4 + 75 + 4 =
    // 83.
    QCOMPARE(f->buton_[slot]->geometry(), QRect(4, 4, 119, 75));
    QCOMPARE(f->e_jmeno_[slot]->text(), name);
    QCOMPARE(f->e_napoveda_[slot]->text(), tooltip);
    QCOMPARE(f->e_box_[slot]->isChecked(), fixed);
    QCOMPARE(f->e_jmeno_[slot]->maxLength(), 17);
    QCOMPARE(f->e_napoveda_[slot]->maxLength(), 150);

    // Object names are the array's name plus the slot number, such as buton_5. The prefix is
    // paired with the widget so that one loop can check the name, the parent and the visibility of
    // all nine.
    const std::pair<QWidget *, const char *> members[] = {
        {f->panel_[slot], "panel_"}, {f->zabit_[slot], "zabit_"},     {f->spawn_[slot], "spawn_"},
        {f->zbyva_[slot], "zbyva_"}, {f->buton_[slot], "buton_"},     {f->e_jmeno_[slot], "e_jmeno_"},
        {f->e_napoveda_[slot], "e_napoveda_"}, {f->e_respawn_[slot], "e_respawn_"}, {f->e_box_[slot], "e_box_"},
    };
    for (const auto &[widget, prefix] : members) {
        QCOMPARE(widget->objectName(), QLatin1String(prefix) + n);
        if (widget != f->panel_[slot]) {
            QCOMPARE(widget->parentWidget(), f->panel_[slot]);
            // On an idle tile just the button shows; labels and editors are hidden. isVisibleTo
            // asks whether the widget would show if the panel did, so the answer does not depend
            // on the window being on screen.
            QCOMPARE(widget->isVisibleTo(f->panel_[slot]), widget == f->buton_[slot]);
        }
    }
    // The button lies above the labels and takes clicks anywhere on them.
    QCOMPARE(f->panel_[slot]->childAt(QPoint(40, 10)), f->buton_[slot]);
    QCOMPARE(f->zabit_[slot]->pos(), QPoint(36, 6));
    QCOMPARE(f->spawn_[slot]->pos(), QPoint(12, 20));
    QCOMPARE(f->zbyva_[slot]->pos(), QPoint(12, 56));
}

// Zero is a starting state only: the editor may show it for a free slot, but after the first
// change the range begins at 1 and stepping down cannot bring 0 back.
void TestWindow::freeSlotShowsZeroUntilChanged()
{
    WindowFixture f;
    RespawnSpinBox *editor = f->e_respawn_[46];
    QCOMPARE(editor->text(), QStringLiteral("0"));
    QCOMPARE(editor->Value(), 0);
    editor->stepBy(1);
    QCOMPARE(editor->Value(), 1);
    QCOMPARE(editor->minimum(), 1);
    editor->stepBy(-1);
    QCOMPARE(editor->Value(), 1);
}

void TestWindow::respawnEditorLimits()
{
    WindowFixture f;
    RespawnSpinBox *editor = f->e_respawn_[0];
    QCOMPARE(editor->Value(), 60);
    // Values out of range are clamped, not ignored: 2000 becomes 1440, which is 24 hours in
    // minutes, and 0 becomes 1. An ignored value would leave the 60 from before.
    editor->SetValue(2000);
    QCOMPARE(editor->Value(), 1440);
    editor->SetValue(0);
    QCOMPARE(editor->Value(), 1);
    // An emptied editor reads as 1 and shows it.
    editor->findChild<QLineEdit *>()->clear();
    // Clearing the inner line edit changes the text without passing through SetValue, so the
    // clamping has to hold when the value is read as well.
    QCOMPARE(editor->Value(), 1);
    QCOMPARE(editor->text(), QStringLiteral("1"));
}

// Geometry is relative to each control's parent widget, which is why x values near 10 and near 930
// stand side by side. The enabled column describes a window whose "Budík" is unchecked; the
// average box is already checked although it is disabled.
void TestWindow::optionColumn_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("checked");  // -1: not a check box
    QTest::newRow("Po restartu") << "porestartu_but" << QRect(932, 26, 75, 25) << "Po restartu" << true << -1;
    QTest::newRow("Vymazat registr") << "vymazall" << QRect(928, 64, 83, 25) << "Vymazat registr" << true << -1;
    QTest::newRow("Budík") << "budikbox" << QRect(926, 110, 51, 17) << "Budík" << true << 0;
    QTest::newRow("Vlastní zvuk") << "vlastnibox" << QRect(926, 136, 77, 17) << "Vlastní zvuk" << false << 0;
    QTest::newRow("Nahrát vlastní zvuk") << "cesta" << QRect(921, 160, 99, 25) << "Nahrát vlastní zvuk" << false
                                         << -1;
    QTest::newRow("Přehrát") << "prehrat" << QRect(932, 190, 73, 25) << "Přehrát" << false << -1;
    QTest::newRow("minimum") << "minbox" << QRect(10, 236, 97, 17) << "minimální doba" << false << 0;
    QTest::newRow("average") << "prubox" << QRect(10, 264, 97, 17) << "průměrná doba" << false << 1;
    QTest::newRow("maximum") << "maxbox" << QRect(10, 290, 97, 17) << "maximální doba" << false << 0;
    QTest::newRow("Ulož") << "uloz_budik" << QRect(40, 316, 37, 25) << "Ulož" << false << -1;
    QTest::newRow("Nápověda") << "napoveda" << QRect(934, 364, 75, 25) << "Nápověda" << true << -1;
}

void TestWindow::optionColumn()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, caption);
    QFETCH(bool, enabled);
    QFETCH(int, checked);
    WindowFixture f;
    // The lookup goes by object name through all descendants, so renaming a control in the window
    // breaks its row. QAbstractButton covers both the push buttons and the check boxes.
    auto *control = f->findChild<QAbstractButton *>(name);
    QVERIFY(control);
    QCOMPARE(control->geometry(), geometry);
    QCOMPARE(control->text(), caption);
    QCOMPARE(control->isEnabled(), enabled);
    if (checked >= 0)
        QCOMPARE(control->isChecked(), checked == 1);
    // Every caption fits its control at the design fonts and metrics.
    const QStyle *style = control->style();
    // A check box needs room for its indicator and the gap before the text, any other button for 4
    // px beside the text. "Ulož", 37 px wide, therefore leaves its caption at most 33 px.
    const int needed = control->fontMetrics().horizontalAdvance(caption)
                       + (qobject_cast<QCheckBox *>(control)
                              ? style->pixelMetric(QStyle::PM_IndicatorWidth)
                                    + style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing)
                              : 4);
    QVERIFY2(needed <= geometry.width(), qPrintable(caption));
}

void TestWindow::timers()
{
    WindowFixture f;
    QCOMPARE(f->Timer1->interval(), 60000);
    QCOMPARE(f->Timer2->interval(), 1000);
    QCOMPARE(f->blik->interval(), 500);
    QCOMPARE(f->delay->interval(), 2000);
    // No tile runs: none of the tick timers wakes the program (tst_ticks).
    QVERIFY(!f->Timer1->isActive() && !f->Timer2->isActive() && !f->blik->isActive());
    // The alarm latch is set from the start and `delay` is already running; releasing the latch
    // has to stop the timer as well as clear the flag.
    QVERIFY(f->delay->isActive());
    QCOMPARE(f.model().alarmLatch(), true);
    f.releaseLatch();
    QVERIFY(!f->delay->isActive());
    QCOMPARE(f.model().alarmLatch(), false);
    QCOMPARE(f->OpenDialog1->Title, QStringLiteral("Vlastní zvuk"));
    QCOMPARE(f->OpenDialog1->Filter, QStringLiteral("Zvukové soubory wav (*.wav)"));
    QCOMPARE(f->Upravit->text(), QStringLiteral("Upravit"));
    QCOMPARE(f->Ulozit->text(), QStringLiteral("Uložit"));
    QCOMPARE(f->Default->text(), QStringLiteral("Původní"));
}

void TestWindow::startupFinishedOnce()
{
    WindowFixture f;
    QSignalSpy finished(&f.window(), &TForm1::startupFinished);
    bool latchReleased = false;
    // The latch is read inside the signal's handler, not after the wait, so this proves that it is
    // cleared before startupFinished is emitted. A listener may rely on that order.
    connect(&f.window(), &TForm1::startupFinished, this, [&] { latchReleased = !f.model().alarmLatch(); });
    // Restarting with 1 ms replaces the 2000 ms interval, so the test need not sit out the real
    // delay; 5000 ms is just the upper limit of the wait.
    f->delay->start(1);
    QVERIFY(finished.wait(5000));
    QVERIFY(latchReleased);
    // `delay` fires again after a ring: that ends no start-up.
    QSignalSpy delayFired(f->delay, &QTimer::timeout);
    f->delay->start(1);
    QVERIFY(delayFired.wait(5000));
    QCOMPARE(finished.count(), 1);
}

void TestWindow::accessibleTileButton()
{
    WindowFixture f;
    // Assistive technology gets the boss's name as the button's name and the tile's hint as its
    // description.
    QAccessibleInterface *button = QAccessible::queryAccessibleInterface(f->buton_[32]);
    QVERIFY(button);
    QCOMPARE(button->role(), QAccessible::Button);
    QCOMPARE(button->text(QAccessible::Name), QStringLiteral("Orc Hero"));
    QCOMPARE(button->text(QAccessible::Description), f->buton_[32]->hint());
}

// Only a Dword of 14 keeps the data. An older number or no version discards it without a message,
// while a version of the wrong type counts as damage: the file is set aside and the user is told.
// The byte arrays are given explicit lengths because they contain zero bytes, at which a plain C
// string would end; the Dword is stored low byte first, so 0e 00 00 00 is 14.
void TestWindow::schemaCheck_data()
{
    QTest::addColumn<int>("versionType");  // -1: no version value
    QTest::addColumn<QByteArray>("version");
    QTest::addColumn<bool>("dataKept");
    QTest::addColumn<bool>("movedAside");  // kept as a damaged file, and said once
    QTest::newRow("current") << int(RegType::Dword) << QByteArray("\x0e\0\0\0", 4) << true << false;
    QTest::newRow("13 with data") << int(RegType::Dword) << QByteArray("\x0d\0\0\0", 4) << false << false;
    QTest::newRow("no version") << -1 << QByteArray() << false << false;
    QTest::newRow("version as text") << int(RegType::Sz) << QByteArray("14\0", 3) << false << true;
}

void TestWindow::schemaCheck()
{
    QFETCH(int, versionType);
    QFETCH(QByteArray, version);
    QFETCH(bool, dataKept);
    QFETCH(bool, movedAside);
    WindowFixture f;
    // The window goes first, so that the store can be rewritten as an earlier run might have left
    // it, and the check then runs in the restarted window.
    f.destroyWindow();
    {
        Registry reg(f.store());
        reg.DeleteKey(StoreLayout::RootKey);
        QVERIFY(reg.OpenKey(StoreLayout::RootKey, true));
        if (versionType >= 0)
            reg.WriteRaw(StoreLayout::VersionValue, RegType(versionType), version);
        QVERIFY(reg.OpenKey(StoreLayout::NameKey, true));
        // Slot 0's stored name is the marker: if the data survives the check, tile 0 shows it
        // instead of its default "Amon Ra".
        reg.WriteString(QStringLiteral("0"), QStringLiteral("Můj boss"));
    }
    f.restart();
    QCoreApplication::processEvents();  // the start-up's messages come once the window is up
    QCOMPARE(f->buton_[0]->text(), dataKept ? QStringLiteral("Můj boss") : QStringLiteral("Amon Ra"));
    Registry reg(f.store());
    QVERIFY(reg.OpenKey(StoreLayout::RootKey, false));
    // Whatever was found, the store carries the current version after the start, so the next start
    // accepts it.
    QCOMPARE(reg.ReadInteger(StoreLayout::VersionValue), 14);
    QCOMPARE(reg.KeyExists(StoreLayout::NameKey), dataKept);
    const QFileInfo store(f.storePath());
    QStringList aside = store.dir().entryList({store.fileName() + QStringLiteral(".poskozeno-*")});
    // SQLite's side files begin with the database's own name, so the pattern matches them too.
    // Without them one store set aside counts as one.
    aside.removeIf([](const QString &name) { return name.endsWith(QLatin1String("-wal")) || name.endsWith(QLatin1String("-shm")); });
    QCOMPARE(aside.size(), movedAside ? 1 : 0);
    QCOMPARE(f.messages.errors.size(), movedAside ? 1 : 0);
    if (movedAside)
        QVERIFY2(f.messages.errors.first().contains(aside.first()), qPrintable(f.messages.errors.first()));
}

void TestWindow::wipe()
{
    WindowFixture f;
    {
        Registry reg(f.store());
        QVERIFY(reg.KeyExists(StoreLayout::RootKey));  // a fresh store holds only "verze"
        QVERIFY(!reg.KeyExists(StoreLayout::KillTimeKey));
    }
    f->Kliknuti(f->buton_[0]);
    f->vymazallClick(nullptr);
    // Everything is gone, the version, the history and the undo steps too.
    Registry reg(f.store());
    for (const QString &key : {StoreLayout::KillTimeKey, StoreLayout::HistoryKey, StoreLayout::UndoKey,
                               StoreLayout::RootKey})
        QVERIFY(!reg.KeyExists(key));
    QVERIFY(f->slots[0].running);  // the screen is left as it was
    // The running tile lived on in memory alone; the new window reads the wiped store and finds no
    // kill time.
    f.rebuild();
    QVERIFY(!f->slots[0].running);  // a restart finds nothing running
    // No store at all: nothing to wipe, nothing happens.
    QVERIFY(reg.DeleteKey(StoreLayout::RootKey));
    // The rebuilt window had written the version again, hence the deletion by hand. Wiping an
    // absent store must not create the root key as a side effect.
    f->vymazallClick(nullptr);
    QVERIFY(!reg.KeyExists(StoreLayout::RootKey));
}

// The wipe removes the version too, and a start that finds no version discards the data, as the
// "no version" row shows. The first write after a wipe must therefore leave a store that the next
// start accepts, or the kill would be lost.
void TestWindow::dataWrittenAfterWipeSurvives()
{
    WindowFixture f;
    f->vymazallClick(nullptr);
    f->Kliknuti(f->buton_[3]);
    f.rebuild();
    QVERIFY(f->slots[3].running);
    QCOMPARE(f->slots[3].killTime, f.clock.now());
}

void TestWindow::refusedWriteIsShown()
{
    WindowFixture f;
    sqlite3_exec(f.store().connection(), "PRAGMA query_only=1", nullptr, nullptr, nullptr);
    // Through the button's signal, as a user's click arrives.
    Q_EMIT f->buton_[5]->clicked();
    QCOMPARE(f.messages.errors.size(), 1);
    QVERIFY(f.messages.errors.first().contains(QStringLiteral("registr.sqlite")));
}

void TestWindow::damagedStoreIsMovedAsideAndTold()
{
    WindowFixture f;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("registr.sqlite"));
    // The file is overwritten after this object is constructed but before the settings and the
    // window that use it. A block of one repeated byte has no SQLite header, so it cannot be read
    // as a database.
    StoreDatabase damaged(path);
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray(8192, '\x5a'));
    }
    SettingsStore settings(damaged);
    SlotModel model(f.clock);
    // A second window on the damaged store, sharing the fixture's clock, sound and messages; the
    // single error counted below thus also shows that the fixture's own window reported none.
    // Being declared last, it is destroyed before the model, settings and database it works on.
    TForm1 window(Services{f.clock, f.sound, model, settings, f.messages});
    QCoreApplication::processEvents();
    QCOMPARE(f.messages.errors.size(), 1);
    QVERIFY2(f.messages.errors.first().contains(QStringLiteral("registr.sqlite.poskozeno-")),
             qPrintable(f.messages.errors.first()));
    window.Kliknuti(window.buton_[1]);  // and it takes writes again
    Registry registry(damaged);
    QVERIFY(StoreLayout::openValue(registry, StoreLayout::KillTimeKey, QStringLiteral("1")));
}

void TestWindow::lockedStoreRefusesOneOperation()
{
    // Another program holds the store's write lock: the window comes up with
    // what is stored, a click waits at most the busy timeout, fails with the
    // store's message and leaves the tile idle; once the lock is gone it works.
    WindowFixture f;
    // This kill is stored before the lock is taken, so that the rebuilt window has something to
    // show.
    f->Kliknuti(f->buton_[5]);
    sqlite3 *other = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(f.storePath()).constData(), &other), SQLITE_OK);
    // IMMEDIATE takes the write lock at once; a plain BEGIN would take none until its first write.
    // Other connections can still read.
    QCOMPARE(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    f.rebuild();
    QVERIFY(f->slots[5].running);
    f->guarded([&] { f->Kliknuti(f->buton_[1]); });
    // One error in all covers the start as well: had the rebuilt window run into the lock, there
    // would be a second message.
    QCOMPARE(f.messages.errors.size(), 1);
    QVERIFY2(f.messages.errors.first().contains(QStringLiteral("registr.sqlite")), qPrintable(f.messages.errors.first()));
    // A kill that could not be stored must not start the tile, or the screen would show a run that
    // the next start does not know.
    QVERIFY(!f->slots[1].running);
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    // The same click again, on the same window: the earlier refusal must not leave the store
    // connection or the tile unusable.
    f->guarded([&] { f->Kliknuti(f->buton_[1]); });
    QVERIFY(f->slots[1].running);
    QCOMPARE(f.storedKillTime(1), f.clock.now());
}

QTEST_MAIN(TestWindow)
#include "tst_window.moc"
