/*
 * Plants values in the fixture's store, or makes them through the window, then rebuilds or
 * restarts the window and checks what tiles, editors and model show. Planted values have to be in
 * place before the rebuild, because they are read at start-up. Labels and spawn times are worked
 * out from the fixture's clock, which stands at 12:00 unless a test sets it. Messages are
 * collected in f.messages, so a test can tell a quiet start from a reported one.
 */
#include "support/TestSupport.h"

#include "core/NextSpawns.h"
#include "core/SpokenTexts.h"
#include "store/StoreLayout.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

using namespace StoreLayout;

// Per-tile overrides and running kill times brought back at start-up.
class TestRestore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void storedOverrides_data();
    void storedOverrides();
    void longStoredTextsAreCutOnce_data();
    void longStoredTextsAreCutOnce();
    void savedEditsRoundTrip();
    void savingDefaultsStoresNothing();
    void killLongAgoComesBackBlinking();
    void killUsesRestoredRespawnAndFlag();
    void killTimesAfter2038();
    void halvingSurvivesRestart_data();
    void halvingSurvivesRestart();
    void wrongTypeAtStartupIsReportedAndSkipped();
};

// The first four columns describe one raw stored value, the others the whole state expected of a
// tile. A row that overrides one setting thereby also checks that the remaining ones keep their
// defaults.
void TestRestore::storedOverrides_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("slot");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("tooltip");
    QTest::addColumn<int>("respawn");
    QTest::addColumn<bool>("fixed");

    const QString amon = QStringLiteral("Large / Demi-Human / Earth 3 / 1 214 138 HP");
    const QString amonHint = amon + QStringLiteral(" // 60 minut");
    const int sz = int(RegType::Sz), dword = int(RegType::Dword);
    // The length is passed because the data includes the closing zero: 7 letters and the zero make
    // 8. A QByteArray built from the bare literal would stop before it.
    QTest::newRow("name differing only in case") << NameKey << "0" << sz << QByteArray("amon ra\0", 8) << 0
                                                 << "amon ra" << amonHint << 60 << false;
    // A stored empty name is an override too: the caption is empty and does not fall back to the
    // default.
    QTest::newRow("empty name") << NameKey << "0" << sz << QByteArray("\0", 1) << 0 << "" << amonHint << 60 << false;
    // The stored tooltip is shown as it is; the minutes are not added to it.
    QTest::newRow("tooltip without the suffix") << HintKey << "0" << sz << (amon.toUtf8() + '\0') << 0 << "Amon Ra"
                                                << amon << 60 << false;
    // Respawn is held within 1 to 1440 minutes. The tooltip still says 60, since it is not worked
    // out again from the overridden respawn.
    QTest::newRow("respawn 0 shows 1") << RespawnKey << "0" << dword << QByteArray("\0\0\0\0", 4) << 0
                                       << "Amon Ra" << amonHint << 1 << false;
    // The bytes are little-endian: d0 07 is 0x07d0, or 2000, which is cut to 1440.
    QTest::newRow("respawn 2000 shows 1440") << RespawnKey << "0" << dword << QByteArray("\xd0\x07\0\0", 4) << 0
                                             << "Amon Ra" << amonHint << 1440 << false;
    // Slot 52 is fixed by default, so a stored 0 has to count as an answer and not as a missing
    // value.
    QTest::newRow("pevny 0 on a fixed slot") << FixedKey << "52" << dword << QByteArray("\0\0\0\0", 4) << 52 << "GW"
                                             << "Když chcete přesně vědět, kdy GW skončí :-) // 60 minut" << 60
                                             << false;
    QTest::newRow("pevny 5 reads as fixed") << FixedKey << "0" << dword << QByteArray("\x05\0\0\0", 4) << 0
                                            << "Amon Ra" << amonHint << 60 << true;
    // Value names must match the slot number exactly as written, so slot 7 keeps its defaults
    // here.
    QTest::newRow("\"07\" is not slot 7") << NameKey << "07" << sz << QByteArray("X\0", 2) << 7
                                          << "Atroce ve_fild02"
                                          << "Large / Brute / Shadow 3 / 1 008 420 HP // 360 minut" << 360 << false;
    // Slot 55 is checked as the neighbour, to show that the extra value does not spill into it.
    QTest::newRow("slot 56 is never read") << NameKey << "56" << sz << QByteArray("X\0", 2) << 55 << "Pizza"
                                           << "... // 15 minut" << 15 << true;
}

void TestRestore::storedOverrides()
{
    QFETCH(QString, key);
    QFETCH(QString, name);
    QFETCH(int, type);
    QFETCH(QByteArray, data);
    QFETCH(int, slot);
    QFETCH(QString, caption);
    QFETCH(QString, tooltip);
    QFETCH(int, respawn);
    QFETCH(bool, fixed);
    WindowFixture f;
    f.plant(key, name, RegType(type), data);
    f.rebuild();
    QCOMPARE(f->buton_[slot]->text(), caption);
    QCOMPARE(f->e_jmeno_[slot]->text(), caption);
    QCOMPARE(f->buton_[slot]->hint(), tooltip);
    QCOMPARE(f->e_respawn_[slot]->Value(), respawn);
    QCOMPARE(f->e_box_[slot]->isChecked(), fixed);
    QVERIFY(f.messages.errors.isEmpty());
}

void TestRestore::longStoredTextsAreCutOnce_data()
{
    QTest::addColumn<QString>("storedName");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("storedHint");
    QTest::addColumn<QString>("hint");
    // The limits, 17 for a name and 150 for a tooltip, count UTF-16 code units, not visible
    // characters.
    const QString x17(17, u'x');
    const QString emoji = QStringLiteral("\U0001F409");  // two UTF-16 code units
    QTest::newRow("300 characters") << QString(300, u'N') << QString(17, u'N') << QString(300, u'h')
                                    << QString(150, u'h');
    QTest::newRow("exactly the lengths") << x17 << x17 << QString(150, u'h') << QString(150, u'h');
    // 16 letters and the pair make 18 units, and a cut at 17 would leave half a pair, so only 16
    // remain. In the tooltip 149 and 2 make 151, and the result is 149.
    QTest::newRow("a pair across the end is left out whole")
        << (QString(16, u'x') + emoji + u'y') << QString(16, u'x') << (QString(149, u'h') + emoji)
        << QString(149, u'h');
}

// A stored name longer than the caption holds is one name everywhere: the
// tile, the tray, the list on top, the speech (and the notifications and the
// guild, which read the same settings) show the 17 characters the editor
// would hold.
void TestRestore::longStoredTextsAreCutOnce()
{
    QFETCH(QString, storedName);
    QFETCH(QString, name);
    QFETCH(QString, storedHint);
    QFETCH(QString, hint);
    WindowFixture f;
    f.plantString(NameKey, QStringLiteral("1"), storedName);
    f.plantString(HintKey, QStringLiteral("1"), storedHint);
    f.rebuild();
    // The settings already hold the cut text, so whatever reads them gets the same name without
    // cutting it again.
    QCOMPARE(f.model().settings(1).name, name);
    QCOMPARE(f.model().settings(1).hint, hint);
    QCOMPARE(f->buton_[1]->text(), name);
    QCOMPARE(f->buton_[1]->hint(), hint);
    QCOMPARE(f->e_jmeno_[1]->text(), name);
    QCOMPARE(f->e_napoveda_[1]->text(), hint);

    // Only a running slot has a next spawn, so the tile is clicked before the lists and the speech
    // are checked.
    f->Kliknuti(f->buton_[1]);
    const qint64 now = f.clock.now();
    const QList<NextSpawn> spawns = nextSpawns(f.model(), now, -1);
    QCOMPARE(spawns.size(), 1);
    QCOMPARE(spawns.first().name, name);
    // The space after the name matters: the uncut name begins with the same 17 characters and
    // would pass without it.
    QVERIFY(trayToolTipLines(f.model(), now).first().startsWith(name + u' '));
    QCOMPARE(spokenText(f.model(), 1, RingBox::Average, now), name + QStringLiteral(", průměrná doba respawnu"));
    QVERIFY(f.messages.errors.isEmpty());
}

void TestRestore::savedEditsRoundTrip()
{
    WindowFixture f;
    // The order follows the user: choose the tile, open its editor, change the fields, save. The
    // rebuild then has to bring the values back from the store.
    f->Menu->setPopupComponent(f->buton_[20]);
    f->Uprav(nullptr);
    f->e_jmeno_[20]->setText(QStringLiteral("Gloom"));
    f->e_respawn_[20]->SetValue(42);
    f->e_box_[20]->setChecked(true);
    f->e_napoveda_[20]->setText(QStringLiteral("Můj tip"));
    f->Uloz(nullptr);
    f.rebuild();
    QCOMPARE(f->buton_[20]->text(), QStringLiteral("Gloom"));
    QCOMPARE(f->buton_[20]->hint(), QStringLiteral("Můj tip"));
    QCOMPARE(f->e_respawn_[20]->Value(), 42);
    QVERIFY(f->e_box_[20]->isChecked());
    // isVisibleTo asks whether the field would show if its panel did, so the answer does not
    // depend on the window being on screen.
    QVERIFY(!f->e_jmeno_[20]->isVisibleTo(f->panel_[20]));
    QCOMPARE(f.model().isEditing(20), quint8(0));
}

void TestRestore::savingDefaultsStoresNothing()
{
    WindowFixture f;
    // Planted without a rebuild, only to give the save something to delete. An integer will do for
    // the text keys as well, because just the presence of the value is checked below.
    for (const QString &key : {NameKey, RespawnKey, FixedKey, HintKey})
        f.plantInteger(key, QStringLiteral("3"), 1);
    f->Menu->setPopupComponent(f->buton_[3]);
    f->Puvodni(nullptr);
    f->Uprav(nullptr);
    f->Uloz(nullptr);
    Registry registry(f.store());
    for (const QString &key : {NameKey, RespawnKey, FixedKey, HintKey}) {
        QVERIFY(registry.OpenKey(key, false));  // the keys stay, the values go
        QVERIFY(!registry.ValueExists(QStringLiteral("3")));
    }
}

void TestRestore::killLongAgoComesBackBlinking()
{
    WindowFixture f;
    // Slot 0 respawns after 60 to 90 minutes, so a kill at 10:00 had its window from 11:00 to
    // 11:30. At 12:00 both ends are past and the stage is Elapsed.
    f.plantInteger(KillTimeKey, QStringLiteral("0"), toStoredTime(localMoment(10, 0)));
    f.plantString(AlarmKey, AlarmFlagsValue, QStringLiteral("0234"));
    f.rebuild();
    QVERIFY(f->slots[0].running);
    QCOMPARE(f->slots[0].stage, Stage::Elapsed);
    QCOMPARE(f->panel_[0]->colour(), TileColor::MaximumReached);
    QCOMPARE(f->zabit_[0]->text(), QStringLiteral("zabit 10:00"));
    // Bringing back a kill whose times have already passed must not play a sound.
    QVERIFY(f.sound.plays.isEmpty());
    // One blink step, called directly so that the test need not wait for a timer.
    f->blikTimer(nullptr);
    QCOMPARE(f->panel_[0]->colour(), TileColor::ButtonFace);
    // Clicking a running tile resets it, which also removes the stored kill time.
    f->Kliknuti(f->buton_[0]);
    QVERIFY(!f->slots[0].running);
    QCOMPARE(f.storedKillTime(0), qint64(-1));
}

void TestRestore::killUsesRestoredRespawnAndFlag()
{
    WindowFixture f;
    f.plantInteger(RespawnKey, QStringLiteral("5"), 10);
    f.plantInteger(FixedKey, QStringLiteral("5"), 1);
    f.plantInteger(KillTimeKey, QStringLiteral("5"), toStoredTime(localMoment(11, 55)));
    f.rebuild();
    // 11:55 plus the restored 10 minutes is 12:05, 5 minutes from now. The restored fixed flag
    // gives a single time with seconds in place of a range.
    QCOMPARE(f->slots[5].spawnTime, localMoment(12, 5));
    QCOMPARE(f->zabit_[5]->text(), QStringLiteral("zabit 11:55:00"));
    QCOMPARE(f->zbyva_[5]->text(), QStringLiteral("zbývá 00:05:00"));
    QCOMPARE(f->zabit_[5]->x(), 30);
    // A kill stored for a slot without overrides uses the defaults.
    f.plantInteger(KillTimeKey, QStringLiteral("6"), toStoredTime(localMoment(11, 0)));
    f.rebuild();
    // The default respawn here is 300 minutes: 11:00 plus 5 hours is 16:00, and one and a half
    // times that, 7.5 hours, gives 18:30.
    QCOMPARE(f->spawn_[6]->text(), QStringLiteral("spawn 16:00 ~ 18:30"));
}

void TestRestore::killTimesAfter2038()
{
    WindowFixture f;
    // A signed 32-bit count of seconds ends in January 2038, so a narrower type anywhere between
    // clock, store and label would break this moment.
    const qint64 in2040 = QDateTime(QDate(2040, 6, 1), QTime(12, 0)).toSecsSinceEpoch();
    f.clock.set(in2040);
    f->Kliknuti(f->buton_[0]);
    QCOMPARE(f.storedKillTime(0), in2040);
    f.rebuild();
    QCOMPARE(f->slots[0].killTime, in2040);
    QCOMPARE(f->zbyva_[0]->text(), QStringLiteral("zbývá 01:00 ~ 01:30"));
}

void TestRestore::wrongTypeAtStartupIsReportedAndSkipped()
{
    WindowFixture f;
    // The types are swapped on purpose: numbers where text belongs and text where numbers belong.
    // Such a value must be passed over without stopping the start.
    f.plantInteger(NameKey, QStringLiteral("0"), 7);
    f.plantString(KillTimeKey, QStringLiteral("1"), QStringLiteral("dnes"));
    f.plantInteger(AlarmKey, AlarmFlagsValue, 3);
    f.plantString(RespawnKey, QStringLiteral("2"), QStringLiteral("60"));
    f.rebuild();
    QCOMPARE(f->buton_[0]->text(), QStringLiteral("Amon Ra"));
    QVERIFY(!f->slots[1].running);
    QVERIFY(!f->budikbox->isChecked());
    QCOMPARE(f->e_respawn_[2]->Value(), 60);
    QVERIFY(f.messages.errors.isEmpty());  // reported once the event loop runs
    QCoreApplication::processEvents();
    // The skipped values are gathered into one message, so the user is not shown a box for each of
    // them.
    QCOMPARE(f.messages.errors.size(), 1);
    const QString report = f.messages.errors.first();
    for (const char *part : {"jmeno", "zabit", "budik", "respawn", "checkboxy"})
        QVERIFY2(report.contains(QLatin1String(part)), qPrintable(report));
}

void TestRestore::halvingSurvivesRestart_data()
{
    QTest::addColumn<QString>("how");
    // The second column of text picks the branch in the test; anything but "button" takes the path
    // that plants the halving.
    QTest::newRow("Po restartu") << "button";
    QTest::newRow("stored halving of a fixed tile") << "plantedFixed";
}

// A "Po restartu" run comes back at half its respawn after a restart; a
// halving stored for a fixed tile is ignored.
void TestRestore::halvingSurvivesRestart()
{
    QFETCH(QString, how);
    WindowFixture f;
    const qint64 now = f.clock.now();
    const int random = 1;  // Angeling, 60 minutes
    const int fixed = 52;  // GW, 60 minutes, fixed
    if (how == QLatin1String("button")) {
        f->porestartu_butClick(nullptr);
        // Half of 60 minutes is 1800 seconds.
        QCOMPARE(f.model().countdown(random).spawnTime, now + 1800);
        // A click records a kill only on an idle tile, so this relies on the button having left
        // the fixed tile alone; on a running one it would be a reset.
        f->Kliknuti(f->buton_[fixed]);
    } else {
        // Writes the kill with its halving flag straight into the settings, to see whether
        // start-up ignores the flag on a fixed tile.
        f.settings().writeKillTime(fixed, now, true);
    }
    f.restart();
    if (how == QLatin1String("button")) {
        QVERIFY(f.model().isHalved(random));
        QCOMPARE(f.model().countdown(random).spawnTime, now + 1800);
        // The full window of 60 to 90 minutes is halved at both ends, to 30 and 45 minutes after
        // 12:00.
        QCOMPARE(f.model().look(random).windowLabel, QStringLiteral("spawn 12:30 ~ 12:45"));
    }
    QVERIFY(!f.model().isHalved(fixed));
    // Both rows end here with the fixed tile at its full 3600 seconds.
    QCOMPARE(f.model().countdown(fixed).spawnTime, now + 3600);
    if (how != QLatin1String("button"))
        return;
    // A reset deletes the halving with the kill time: a later plain kill
    // comes back at full time.
    f->Kliknuti(f->buton_[random]);
    // The click above reset the running tile; this one, on the idle tile, is the plain kill. The
    // clock has not moved, so its spawn is a full hour from the same moment.
    f->Kliknuti(f->buton_[random]);
    f.restart();
    QVERIFY(!f.model().isHalved(random));
    QCOMPARE(f.model().countdown(random).spawnTime, now + 3600);
}

QTEST_MAIN(TestRestore)
#include "tst_restore.moc"
