/*
 * Clicks tiles on a real window, moves the fake clock and compares labels, colours, stages, sounds
 * and stored kill times. Kliknuti() starts or resets a countdown, tickAt() moves it on, and
 * blikTimer() drives the blinking of a finished tile. The fixture's clock starts at 12:00, which
 * the expected times build on. Random tiles run to a window of spawn time plus and minus a
 * tolerance of half the respawn; fixed tiles have one spawn time and show seconds.
 */
#include "support/TestSupport.h"

#include "ui/KillTimeDialog.h"
#include "ui/TileWidgets.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QTest>
#include <QTimer>

// Kill registration, the respawn window and the countdown stages on a real
// window with a fake clock and sound.
class TestKills : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sixtyMinuteBossThroughItsWindow();
    void fixedFiveMinuteTile();
    void oneMinuteTile_data();
    void oneMinuteTile();
    void freeSlotEndsAtOnce();
    void dayLongRespawn();
    void windowCrossesMidnight();
    void secondClickResets();
    void clickOnBlinkingTileResets();
    void clickInEditModeDoesNothing();
    void respawnComesFromTheSettings();
    void afterServerRestart();
    void killEnteredAfterwards_data();
    void killEnteredAfterwards();
    void killEnteredAfterwardsNotInEditMode();
    void killTimeDialogNamesTheBoss_data();
    void killTimeDialogNamesTheBoss();
    void screenReaderDescription();
};

namespace {

// One moment in a countdown and what the tile must show then. `plays` is cumulative, so an
// unchanged number also proves that no extra sound came.
struct Step
{
    int hour, minute, second;
    TColor colour;
    Stage stage;
    const char *label;
    int plays;  // sounds played so far
};

} // namespace

// A kill at 12:00 with 60 minutes' respawn has its minimum at 12:30, average at 13:00 and maximum
// at 13:30.
void TestKills::sixtyMinuteBossThroughItsWindow()
{
    WindowFixture f;
    f.armAlarm(true, true, true);
    f->Kliknuti(f->buton_[0]);

    QCOMPARE(f->panel_[0]->colour(), TileColor::Running);
    QCOMPARE(f->panel_[0]->bevelInner(), TilePanel::Bevel::Lowered);
    QVERIFY(f->zabit_[0]->isVisibleTo(f->panel_[0]));
    QCOMPARE(f->zabit_[0]->text(), QStringLiteral("zabit 12:00"));
    QCOMPARE(f->spawn_[0]->text(), QStringLiteral("spawn 13:00 ~ 13:30"));
    QCOMPARE(f->zbyva_[0]->text(), QStringLiteral("zbývá 01:00 ~ 01:30"));
    QCOMPARE(f.storedKillTime(0), localMoment(12, 0));
    QCOMPARE(f->zabit_[0]->pos(), QPoint(36, 6));  // random tiles keep their labels in place

    // A stage begins once less than a minute is left to its moment. At 12:29:00 exactly 60 seconds
    // remain to 12:30 and the tile still counts; at 12:29:01 the minimum is reached. After the
    // spawn time the label switches from "~" to "+-", with the time left to the maximum: 20
    // minutes at 13:10.
    const Step steps[] = {
        {12, 29, 0, TileColor::Running, Stage::Counting, "zbývá 00:31 ~ 01:01", 0},
        {12, 29, 1, TileColor::MinimumReached, Stage::MinimumReached, "zbývá 00:30 ~ 01:00", 1},
        {12, 45, 0, TileColor::MinimumReached, Stage::MinimumReached, "zbývá 00:15 ~ 00:45", 1},
        {12, 59, 1, TileColor::AverageReached, Stage::AverageReached, "zbývá 00:00 ~ 00:30", 2},
        {13, 10, 0, TileColor::AverageReached, Stage::AverageReached, "zbývá 00:00 +- 00:20", 2},
        {13, 29, 1, TileColor::MaximumReached, Stage::Elapsed, "zbývá 00:00 +- 00:00", 3},
    };
    for (const Step &step : steps) {
        f.releaseLatch();
        f.tickAt(localMoment(step.hour, step.minute, step.second));
        // Passed to the checks as their message, so a failure names the step of the table it
        // happened in.
        const QByteArray at = QTime(step.hour, step.minute, step.second).toString().toLatin1();
        QVERIFY2(f->panel_[0]->colour() == step.colour, at);
        QVERIFY2(f->slots[0].stage == step.stage, at);
        QVERIFY2(f->zbyva_[0]->text() == QString::fromUtf8(step.label), at);
        QVERIFY2(f.sound.plays.size() == step.plays, at);
    }
    // Past its maximum the tile blinks, starting with the button face.
    f->blikTimer(nullptr);
    QCOMPARE(f->panel_[0]->colour(), TileColor::ButtonFace);
    f->blikTimer(nullptr);
    QCOMPARE(f->panel_[0]->colour(), TileColor::MaximumReached);
    // A finished tile keeps running until it is clicked; only the blinking is new.
    QVERIFY(f->slots[0].running);
    QCOMPARE(f.storedKillTime(0), localMoment(12, 0));  // kept while it blinks
}

void TestKills::fixedFiveMinuteTile()
{
    WindowFixture f;
    // Only the middle flag is armed, yet the sound is expected at the end: a fixed tile rings
    // once, at its single spawn time.
    f.armAlarm(false, true, false);
    f->Kliknuti(f->buton_[53]);
    QCOMPARE(f->zabit_[53]->text(), QStringLiteral("zabit 12:00:00"));
    QCOMPARE(f->spawn_[53]->text(), QStringLiteral("spawn 12:05:00"));
    QCOMPARE(f->zbyva_[53]->text(), QStringLiteral("zbývá 00:05:00"));
    // Labels with seconds are wider, so a fixed tile moves all three to the left when it starts.
    QCOMPARE(f->zabit_[53]->x(), 30);
    QCOMPARE(f->spawn_[53]->x(), 25);
    QCOMPARE(f->zbyva_[53]->x(), 25);

    f.tickAt(localMoment(12, 2, 59));
    QCOMPARE(f->zbyva_[53]->text(), QStringLiteral("zbývá 00:02:01"));
    QCOMPARE(f->panel_[53]->colour(), TileColor::Running);
    // With two minutes left only the colour changes. The stage stays Counting and no sound plays,
    // so colour and stage must not be derived from each other for fixed tiles.
    f.tickAt(localMoment(12, 3, 0));
    QCOMPARE(f->panel_[53]->colour(), TileColor::AverageReached);
    QCOMPARE(f->slots[53].stage, Stage::Counting);
    QVERIFY(f.sound.plays.isEmpty());
    f.tickAt(localMoment(12, 5, 0));
    QCOMPARE(f->zbyva_[53]->text(), QStringLiteral("zbývá 00:00:00"));
    QCOMPARE(f->panel_[53]->colour(), TileColor::MaximumReached);
    QCOMPARE(f->slots[53].stage, Stage::Elapsed);
    QCOMPARE(f.sound.plays, QStringList{QStringLiteral("builtin")});

    // Reset: the kill-time label goes to 34, not back to 36.
    f->Kliknuti(f->buton_[53]);
    QCOMPARE(f->zabit_[53]->x(), 34);
    QCOMPARE(f->spawn_[53]->x(), 12);
    QCOMPARE(f->zbyva_[53]->x(), 12);
    QVERIFY(!f->zabit_[53]->isVisibleTo(f->panel_[53]));
    QCOMPARE(f->panel_[53]->colour(), TileColor::ButtonFace);
    // -1 is what the fixture returns when no kill time is stored.
    QCOMPARE(f.storedKillTime(53), qint64(-1));
}

// Spawn is 12:01:00 and the tolerance 30 seconds, so the maximum is 12:01:30. At 12:00:30 exactly
// 60 seconds are left to it, which is not yet below a minute; at 12:00:31 it is, and the tile is
// finished.
void TestKills::oneMinuteTile_data()
{
    QTest::addColumn<int>("tickAfter");
    QTest::addColumn<int>("stage");
    QTest::newRow("next tick 30 s after the click") << 30 << int(Stage::AverageReached);
    QTest::newRow("next tick 31 s after the click") << 31 << int(Stage::Elapsed);
}

void TestKills::oneMinuteTile()
{
    QFETCH(int, tickAfter);
    QFETCH(int, stage);
    WindowFixture f;
    f.armAlarm(true, false, false);
    // One minute, random: the minimum lies at 12:00:30, so it is under a minute away from the very
    // first tick.
    f.setRespawn(0, 1, false);
    f->Kliknuti(f->buton_[0]);
    // The tick inside the click already finds the minimum 30 s away.
    QCOMPARE(f->slots[0].stage, Stage::MinimumReached);
    QCOMPARE(f->panel_[0]->colour(), TileColor::MinimumReached);
    QCOMPARE(f.sound.plays.size(), 1);
    f.tickAt(localMoment(12, 0, tickAfter));
    QCOMPARE(f->slots[0].stage, Stage(stage));
}

// Slot 46 has a respawn of 0, so its window is 12:00 to 12:00. The click alone takes it to the
// last stage and rings once, without a further tick.
void TestKills::freeSlotEndsAtOnce()
{
    WindowFixture f;
    f.armAlarm(false, false, true);
    f->Kliknuti(f->buton_[46]);
    QCOMPARE(f->spawn_[46]->text(), QStringLiteral("spawn 12:00 ~ 12:00"));
    QCOMPARE(f->zbyva_[46]->text(), QStringLiteral("zbývá 00:00"));
    QCOMPARE(f->slots[46].stage, Stage::Elapsed);
    QCOMPARE(f->panel_[46]->colour(), TileColor::MaximumReached);
    QCOMPARE(f.sound.plays.size(), 1);
}

void TestKills::dayLongRespawn()
{
    WindowFixture f;
    f->Kliknuti(f->buton_[33]);
    // Remaining time is a duration and does not wrap at 24 hours: 24 hours plus 12 of tolerance is
    // 36:00. The spawn label below shows times of day, which do wrap.
    QCOMPARE(f->zbyva_[33]->text(), QStringLiteral("zbývá 24:00 ~ 36:00"));
    QCOMPARE(f->spawn_[33]->text(), QStringLiteral("spawn 12:00 ~ 00:00"));
    // A fixed tile of a day starts at 24:00:00.
    f.setRespawn(32, 1440, true);
    f->Kliknuti(f->buton_[32]);
    QCOMPARE(f->zbyva_[32]->text(), QStringLiteral("zbývá 24:00:00"));
}

// Killed at 23:50, the window of 00:50 to 01:20 lies on the next day; the labels carry no date.
void TestKills::windowCrossesMidnight()
{
    WindowFixture f;
    f.clock.set(localMoment(23, 50));
    f->Kliknuti(f->buton_[0]);
    QCOMPARE(f->zabit_[0]->text(), QStringLiteral("zabit 23:50"));
    QCOMPARE(f->spawn_[0]->text(), QStringLiteral("spawn 00:50 ~ 01:20"));
}

void TestKills::secondClickResets()
{
    WindowFixture f;
    f->Kliknuti(f->buton_[8]);
    QVERIFY(f->slots[8].running);
    f.tickAt(localMoment(12, 5));
    f->Kliknuti(f->buton_[8]);
    QVERIFY(!f->slots[8].running);
    // An idle tile has the same stage as a finished one, so `running` has to be checked to tell
    // them apart.
    QCOMPARE(f->slots[8].stage, Stage::Elapsed);
    QCOMPARE(f->panel_[8]->colour(), TileColor::ButtonFace);
    QCOMPARE(f->panel_[8]->bevelInner(), TilePanel::Bevel::Raised);
    for (QLabel *label : {f->zabit_[8], f->spawn_[8], f->zbyva_[8]})
        QVERIFY(!label->isVisibleTo(f->panel_[8]));
    QCOMPARE(f.storedKillTime(8), qint64(-1));
    // An idle tile is left alone by the timers.
    f.tickAt(localMoment(15, 0));
    f->blikTimer(nullptr);
    QCOMPARE(f->panel_[8]->colour(), TileColor::ButtonFace);
}

// Slot 46 is finished on the first click, so one blink step already puts it in the blinking state.
// After the reset a further step must not colour it again.
void TestKills::clickOnBlinkingTileResets()
{
    WindowFixture f;
    f->Kliknuti(f->buton_[46]);
    f->blikTimer(nullptr);
    f->Kliknuti(f->buton_[46]);
    QVERIFY(!f->slots[46].running);
    QCOMPARE(f->panel_[46]->colour(), TileColor::ButtonFace);
    f->blikTimer(nullptr);
    QCOMPARE(f->panel_[46]->colour(), TileColor::ButtonFace);
    QCOMPARE(f.storedKillTime(46), qint64(-1));
}

// In edit mode the click must neither start the countdown nor write to the store.
void TestKills::clickInEditModeDoesNothing()
{
    WindowFixture f;
    f.model().setEditing(4, true);
    f->Kliknuti(f->buton_[4]);
    QVERIFY(!f->slots[4].running);
    QCOMPARE(f.storedKillTime(4), qint64(-1));
}

void TestKills::respawnComesFromTheSettings()
{
    WindowFixture f;
    f.setRespawn(0, 10, true);
    f->Kliknuti(f->buton_[0]);
    QCOMPARE(f->slots[0].spawnTime, localMoment(12, 10));
    QCOMPARE(f->zbyva_[0]->text(), QStringLiteral("zbývá 00:10:00"));
    // Fixed tiles are ticked every second, not every minute.
    f.clock.set(localMoment(12, 1, 1));
    // The minute timer must skip this tile, so its label stays at the old value although the clock
    // has moved 61 seconds.
    f->Timer1Timer(nullptr);
    QCOMPARE(f->zbyva_[0]->text(), QStringLiteral("zbývá 00:10:00"));
    // From 12:01:01 to 12:10:00 there are 8 minutes and 59 seconds left.
    f->Timer2Timer(nullptr);
    QCOMPARE(f->zbyva_[0]->text(), QStringLiteral("zbývá 00:08:59"));
}

// A server restart starts the random tiles anew at the present time with half their respawn,
// leaving fixed tiles and tiles in edit mode alone. The kills at 11:00 make a restarted tile and
// an untouched one distinguishable.
void TestKills::afterServerRestart()
{
    WindowFixture f;
    f.clock.set(localMoment(11, 0));
    f->Kliknuti(f->buton_[1]);   // running random
    f->Kliknuti(f->buton_[52]);  // running fixed
    f.model().setEditing(2, true);           // in edit mode
    f.clock.set(localMoment(12, 0));
    f->porestartu_butClick(nullptr);

    QVERIFY(f->slots[0].running);  // an idle random tile starts too
    QCOMPARE(f->slots[0].spawnTime, localMoment(12, 30));
    // The tolerance is halved along with the respawn: 30 minutes' respawn gives 15 minutes, 900
    // seconds.
    QCOMPARE(f->slots[0].tolerance, qint64(900));
    QCOMPARE(f->spawn_[0]->text(), QStringLiteral("spawn 12:30 ~ 12:45"));
    QCOMPARE(f->slots[1].killTime, localMoment(12, 0));
    QCOMPARE(f.storedKillTime(1), localMoment(12, 0));
    QCOMPARE(f->slots[52].killTime, localMoment(11, 0));
    QVERIFY(!f->slots[2].running);
    QVERIFY(f->slots[46].running);  // free slots too
    QCOMPARE(f->slots[46].stage, Stage::Elapsed);

    // The halving is stored with the kill time: a restart keeps it.
    f.rebuild();
    QCOMPARE(f->slots[0].spawnTime, localMoment(12, 30));
    // Killed at 11:00 with its full 60 minutes, hence 12:00.
    QCOMPARE(f->slots[52].spawnTime, localMoment(12, 0));  // the fixed tile was not restarted
}

// `moment` is the date and time the entered time of day must resolve to. The fixture's day is 15
// December 2026, so `yesterday` is the 14th.
void TestKills::killEnteredAfterwards_data()
{
    QTest::addColumn<int>("slot");
    QTest::addColumn<qint64>("now");
    QTest::addColumn<QTime>("entered");
    QTest::addColumn<bool>("runningBefore");
    QTest::addColumn<qint64>("moment");
    QTest::addColumn<QString>("kill");
    QTest::addColumn<QString>("window");
    QTest::addColumn<int>("stage");
    QTest::addColumn<int>("rings");

    const QDate yesterday(2026, 12, 14);
    // Killed at 11:20, the minimum was at 11:50, so the tile lands directly in that stage. Its
    // sound is not made up for.
    QTest::newRow("40 min ago: inside the window, no ring")
        << 1 << localMoment(12, 0) << QTime(11, 20) << false << localMoment(11, 20) << "zabit 11:20"
        << "spawn 12:20 ~ 12:50" << int(Stage::MinimumReached) << 0;
    // 12:30 has not come yet today, so it means yesterday, and that window closed long ago.
    QTest::newRow("later than now: yesterday, blinking")
        << 1 << localMoment(12, 0) << QTime(12, 30) << false << localMomentOn(yesterday, 12, 30) << "zabit 12:30"
        << "spawn 13:30 ~ 14:00" << int(Stage::Elapsed) << 0;
    // The minimum is at 00:20, ten minutes ahead, so the countdown goes on as usual across the
    // change of date.
    QTest::newRow("across midnight: 23:50 entered at 00:10")
        << 0 << localMomentOn(QDate(2026, 12, 15), 0, 10) << QTime(23, 50) << false
        << localMomentOn(yesterday, 23, 50) << "zabit 23:50" << "spawn 00:50 ~ 01:20" << int(Stage::Counting) << 0;
    // Slot 55 is fixed at 15 minutes: 11:50:30 becomes 12:05:30, with the entered seconds kept.
    QTest::newRow("fixed tile with seconds")
        << 55 << localMoment(12, 0) << QTime(11, 50, 30) << false << localMoment(11, 50, 30) << "zabit 11:50:30"
        << "spawn 12:05:30" << int(Stage::Counting) << 0;
    QTest::newRow("replaces a running kill")
        << 1 << localMoment(12, 0) << QTime(11, 58) << true << localMoment(11, 58) << "zabit 11:58"
        << "spawn 12:58 ~ 13:28" << int(Stage::Counting) << 0;
}

// The clock first stands a minute before `now`, so a kill started by click differs from the
// entered one that replaces it.
void TestKills::killEnteredAfterwards()
{
    QFETCH(int, slot);
    QFETCH(qint64, now);
    QFETCH(QTime, entered);
    QFETCH(bool, runningBefore);
    QFETCH(qint64, moment);
    QFETCH(QString, kill);
    QFETCH(QString, window);
    QFETCH(int, stage);
    QFETCH(int, rings);
    WindowFixture f;
    // Everything is armed, so the expected zero rings come from the late entry and not from a
    // silent alarm.
    f.armAlarm(true, true, true);
    f.clock.set(now - 60);
    if (runningBefore)
        f->Kliknuti(f->buton_[slot]);
    f.clock.set(now);
    bool withSecondsAsked = false;
    QString bossAsked;
    // Replaces the question to the user, so no modal dialog opens; the stub records what it was
    // asked and answers with the row's time.
    TForm1TestAccess::askKillTime(f.window()) = [&](const QString &boss, QTime, bool withSeconds) {
        bossAsked = boss;
        withSecondsAsked = withSeconds;
        return std::optional<QTime>(entered);
    };
    // The menu's popup component tells ZabitVClick() which tile is meant, so it has to be set
    // before the call.
    f->Menu->setPopupComponent(f->buton_[slot]);
    f->ZabitVClick(nullptr);
    QCOMPARE(withSecondsAsked, f.model().settings(slot).fixed);
    QCOMPARE(bossAsked, f.model().settings(slot).name);
    QCOMPARE(f.storedKillTime(slot), moment);
    QCOMPARE(f->slots[slot].killTime, moment);
    QCOMPARE(f->zabit_[slot]->text(), kill);
    QCOMPARE(f->spawn_[slot]->text(), window);
    QCOMPARE(f->slots[slot].stage, Stage(stage));
    QCOMPARE(f.sound.plays.size(), rings);
}

void TestKills::killEnteredAfterwardsNotInEditMode()
{
    WindowFixture f;
    f->Menu->setPopupComponent(f->buton_[3]);
    f->Uprav(nullptr);
    // Emitting the signal updates the menu's actions as opening it would, without showing a menu.
    Q_EMIT f->Menu->aboutToShow();
    QVERIFY(!f->ZabitV->isEnabled());
    bool asked = false;
    TForm1TestAccess::askKillTime(f.window()) = [&](const QString &, QTime, bool) {
        asked = true;
        return std::optional<QTime>(QTime(11, 0));
    };
    // Called although the action is disabled: the handler has to refuse by itself, before it asks
    // for a time.
    f->ZabitVClick(nullptr);
    QVERIFY(!asked);
    QVERIFY(!f->slots[3].running);
    f->Menu->setPopupComponent(f->buton_[4]);
    Q_EMIT f->Menu->aboutToShow();
    QVERIFY(f->ZabitV->isEnabled());
    // No value means cancelled: nothing starts and nothing is stored.
    TForm1TestAccess::askKillTime(f.window()) = [](const QString &, QTime, bool) { return std::nullopt; };  // "Zrušit"
    f->ZabitVClick(nullptr);
    QVERIFY(!f->slots[4].running);
    QCOMPARE(f.storedKillTime(4), qint64(-1));
}

void TestKills::killTimeDialogNamesTheBoss_data()
{
    QTest::addColumn<QString>("name");
    // An empty name leaves the tile's own name from the table in place.
    QTest::newRow("a boss of the table") << "";
    QTest::newRow("markup is text") << "<b>Baphomet</b>";
    QTest::newRow("an ampersand is no mnemonic") << "Tom & Jerry";
}

// "Zabit v…" asks for the time in a dialog that names the tile's boss, in its
// title and on a label, as plain text.
void TestKills::killTimeDialogNamesTheBoss()
{
    QFETCH(QString, name);
    WindowFixture f;
    constexpr int slot = 1;
    if (!name.isEmpty()) {
        SlotSettings settings = f.model().settings(slot);
        settings.name = name;
        f.model().setSettings(slot, settings);
    }
    const QString boss = f.model().settings(slot).name;
    QString title;
    QString label;
    // Starts with a value other than the expected one, so the final check also fails if the dialog
    // was never inspected.
    Qt::TextFormat format = Qt::AutoText;
    // Queued before the call that opens the dialog, because that call blocks until the dialog
    // closes. The timer fires inside the dialog's own event loop, copies what is needed and
    // rejects it, which lets the call return.
    QTimer::singleShot(0, &f.window(), [&] {
        auto *dialog = qobject_cast<KillTimeDialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        title = dialog->windowTitle();
        auto *shown = dialog->findChild<QLabel *>(QStringLiteral("boss"));
        QVERIFY(shown);
        label = shown->text();
        format = shown->textFormat();
        dialog->reject();
    });
    f->Menu->setPopupComponent(f->buton_[slot]);
    f->ZabitVClick(nullptr);
    QCOMPARE(title, QStringLiteral("Čas zabití – ") + boss);
    QCOMPARE(label, boss);
    QCOMPARE(format, Qt::PlainText);
    QVERIFY(!f->slots[slot].running);  // "Zrušit"
}

// The description is the hint alone while the tile is idle, and the hint, the stage in words and
// the three labels while it runs.
void TestKills::screenReaderDescription()
{
    WindowFixture f;
    const QString hint = f.model().settings(1).hint;
    QCOMPARE(f->buton_[1]->accessibleDescription(), hint);
    f->Kliknuti(f->buton_[1]);
    QCOMPARE(f->buton_[1]->accessibleDescription(),
             hint + QStringLiteral(". před minimem, zabit 12:00, spawn 13:00 ~ 13:30, zbývá 01:00 ~ 01:30"));
    f.tickAt(localMoment(12, 10));
    QVERIFY(f->buton_[1]->accessibleDescription().endsWith(QStringLiteral("zbývá 00:50 ~ 01:20")));
    // The stage in words, not only in the tile's colour.
    const std::pair<int, const char *> stages[] = {
        {29, "minimum dosaženo"}, {59, "průměr dosažen"}, {89, "maximum dosaženo"}, {91, "po maximu"}};
    // The offsets are minutes after 12:00, with 30 seconds added: 29 gives 12:29:30, half a minute
    // before the minimum and so already inside that stage. 91 gives 13:31:30, after the maximum of
    // 13:30.
    for (const auto &[minutes, stage] : stages) {
        f.tickAt(localMoment(12, 0) + qint64(minutes) * 60 + 30);
        if (f->slots[1].stage == Stage::Elapsed)
            f->blikTimer(nullptr);  // an elapsed tile moves on with its blink steps
        QVERIFY2(f->buton_[1]->accessibleDescription().startsWith(hint + QStringLiteral(". ") + QString::fromUtf8(stage)),
                 qPrintable(f->buton_[1]->accessibleDescription()));
    }
    f->Kliknuti(f->buton_[1]);
    QCOMPARE(f->buton_[1]->accessibleDescription(), hint);
}

QTEST_MAIN(TestKills)
#include "tst_kills.moc"
