/*
 * Checks the Czech sentence made for a slot and a ring moment, and which moments are spoken at
 * all. For a sentence, a fresh model on a clock at noon has its slot looked up by the built-in
 * name, perhaps renamed, and then killed here or by a guild member. The text is asked for at a
 * moment passed in, so no tick runs and the clock stays at noon. The second table sets alarm flags
 * and warning minutes and needs no kill.
 */
#include "core/SlotModel.h"
#include "core/SpokenTexts.h"
#include "support/FakeClock.h"

#include <QTest>

namespace {

const qint64 Noon = localMomentOn(QDate(2026, 12, 15), 12, 0);

// Compares the current names and returns the first match, or -1 when there is none. The lookup has
// to come before a rename, since afterwards the built-in name is no longer found.
int slotNamed(const SlotModel &model, const QString &name)
{
    for (int slot = 0; slot < model.count(); ++slot) {
        if (model.settings(slot).name == name)
            return slot;
    }
    return -1;
}

} // namespace

// The sentences spoken at ring moments, and which moments are spoken.
class TestSpokenTexts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { qRegisterMetaType<RingBox>(); }
    void texts_data();
    void texts();
    void wanted_data();
    void wanted();
};

void TestSpokenTexts::texts_data()
{
    QTest::addColumn<QString>("boss");
    QTest::addColumn<QString>("player");   // a guild member's kill; empty: killed here
    QTest::addColumn<QString>("rename");   // the tile's caption after an edit; empty: as built in
    QTest::addColumn<RingBox>("moment");
    QTest::addColumn<int>("secondsAfterKill");
    QTest::addColumn<QString>("expected");

    const QString none;
    // Angeling: 60 minutes random, window 12:30 ~ 13:30 after a kill at noon.
    QTest::newRow("minimum") << "Angeling" << none << none << RingBox::Minimum << 30 * 60
                             << "Angeling, minimální doba respawnu";
    QTest::newRow("average") << "Angeling" << none << none << RingBox::Average << 60 * 60
                             << "Angeling, průměrná doba respawnu";
    QTest::newRow("maximum") << "Angeling" << none << none << RingBox::Maximum << 90 * 60
                             << "Angeling, maximální doba respawnu";
    QTest::newRow("fixed zero") << "Guardian Stone 1" << none << none << RingBox::Any << 5 * 60
                                << "Guardian Stone 1, konec";
    // With no moment the whole text is empty; not even the boss's name is spoken.
    QTest::newRow("no moment") << "Angeling" << none << none << RingBox::None << 0 << "";
    // Warnings count whole minutes up to the minimum (random) or zero (fixed).
    QTest::newRow("warning 5 minutes before the minimum") << "Angeling" << none << none << RingBox::Ahead
                                                          << 25 * 60 << "Angeling za 5 minut";
    // 270 s to the minimum are 4.5 minutes, rounded up to 5. In the same way the last 10 s, two
    // rows down, read as 1 minute and not as 0.
    QTest::newRow("warning 4:30 before rounds up") << "Angeling" << none << none << RingBox::Ahead
                                                   << 25 * 60 + 30 << "Angeling za 5 minut";
    // Czech uses "minutu" for 1, "minuty" for 2 to 4 and "minut" from 5 up; the rows with 1, 2, 3,
    // 5 and 10 minutes touch all three forms.
    QTest::newRow("warning 2 minutes") << "Angeling" << none << none << RingBox::Ahead << 28 * 60
                                       << "Angeling za 2 minuty";
    QTest::newRow("warning under a minute") << "Angeling" << none << none << RingBox::Ahead << 29 * 60 + 50
                                            << "Angeling za 1 minutu";
    // A fixed timer has no window, so the count runs to its zero: 15 - 5 = 10 minutes.
    QTest::newRow("warning before a fixed zero") << "Pizza" << none << none << RingBox::Ahead << 5 * 60
                                                 << "Pizza za 10 minut";
    // A guild member's kill names the player after every kind of moment.
    QTest::newRow("guild kill, minimum") << "Angeling" << "Karel" << none << RingBox::Minimum << 30 * 60
                                         << "Angeling, minimální doba respawnu, zabil Karel";
    QTest::newRow("guild kill, fixed zero") << "Guardian Stone 1" << "Šárka" << none << RingBox::Any << 5 * 60
                                            << "Guardian Stone 1, konec, zabil Šárka";
    QTest::newRow("guild kill, warning") << "Angeling" << "Karel" << none << RingBox::Ahead << 27 * 60
                                         << "Angeling za 3 minuty, zabil Karel";
    // The caption the user gave the tile is what is spoken.
    QTest::newRow("renamed tile") << "Angeling" << none << "Žlutý drak" << RingBox::Maximum << 90 * 60
                                  << "Žlutý drak, maximální doba respawnu";
}

void TestSpokenTexts::texts()
{
    QFETCH(QString, boss);
    QFETCH(QString, player);
    QFETCH(QString, rename);
    QFETCH(RingBox, moment);
    QFETCH(int, secondsAfterKill);
    QFETCH(QString, expected);

    FakeClock clock;
    clock.set(Noon);
    SlotModel model(clock);
    const int slot = slotNamed(model, boss);
    // Ends the row and prints the boss's name when the lookup gave -1, which must not be used as a
    // slot below.
    QVERIFY2(slot >= 0, qPrintable(boss));
    if (!rename.isEmpty()) {
        // The settings are copied, changed in one field and written back whole, so the respawn
        // minutes stay as built in and the expected times still hold.
        SlotSettings settings = model.settings(slot);
        settings.name = rename;
        model.setSettings(slot, settings);
    }
    // An empty player means a kill made here, whose sentence names nobody; remote() passes on the
    // name that ends the sentence.
    if (player.isEmpty())
        model.kill(slot, Noon);
    else
        model.kill(slot, Noon, SlotModel::KillOptions::remote(player));
    QCOMPARE(spokenText(model, slot, moment, Noon + secondsAfterKill), expected);
}

void TestSpokenTexts::wanted_data()
{
    QTest::addColumn<QString>("alarmFlags");  // as stored: "0" alarm on, "2" min, "3" avg, "4" max
    QTest::addColumn<int>("warningMinutes");
    QTest::addColumn<RingBox>("moment");
    QTest::addColumn<bool>("spoken");

    QTest::newRow("alarm off, minimum checked") << "2" << 0 << RingBox::Minimum << false;
    QTest::newRow("alarm on, minimum checked") << "02" << 0 << RingBox::Minimum << true;
    // A moment of the window needs its own box: with minimum and maximum checked, the average
    // still stays unspoken.
    QTest::newRow("alarm on, average not checked") << "024" << 0 << RingBox::Average << false;
    QTest::newRow("alarm on, maximum checked") << "04" << 0 << RingBox::Maximum << true;
    // The zero of a fixed timer has no box of its own, so the average box is enough here, while
    // the next row has none and stays silent.
    QTest::newRow("fixed zero, any box") << "03" << 0 << RingBox::Any << true;
    QTest::newRow("fixed zero, no box") << "0" << 0 << RingBox::Any << false;
    // Speech differs from the ring here: ringWanted refuses a warning while the alarm is off, but
    // a spoken warning needs just its minutes above 0.
    QTest::newRow("warning without the alarm") << "" << 5 << RingBox::Ahead << true;
    QTest::newRow("warning switched off") << "0234" << 0 << RingBox::Ahead << false;
}

void TestSpokenTexts::wanted()
{
    QFETCH(QString, alarmFlags);
    QFETCH(int, warningMinutes);
    QFETCH(RingBox, moment);
    QFETCH(bool, spoken);

    FakeClock clock;
    SlotModel model(clock);
    model.setAlarmFlags(decodeAlarmFlags(alarmFlags));
    model.setWarningMinutes(warningMinutes);
    QCOMPARE(spokenWanted(model, moment), spoken);
}

// No GUI is needed, as the checks end at the text and the yes or no, before anything is spoken.
QTEST_GUILESS_MAIN(TestSpokenTexts)
#include "tst_spokentexts.moc"
