// The list of next spawns of the tray menu and tooltip, on a board of
// running, waiting, elapsed and idle tiles of both kinds.

#include "NotifyTestSupport.h"

#include "core/NextSpawns.h"

#include <QTest>

using namespace notifytest;

class TestNextSpawns : public QObject
{
    Q_OBJECT

private:
    // The board at 12:00, every kill restored (no ring moments).
    void plantBoard(SlotModel &model, ManualClock &clock)
    {
        clock.set(at(12, 0));
        struct Tile { int slot; const char *name; int minutes; bool fixed; qint64 killed; };
        const Tile tiles[] = {
            {0, "Angeling", 60, false, at(11, 10)},   // inside its window 11:40 ~ 12:40
            {1, "Baphomet", 60, false, at(11, 50)},   // window 12:20 ~ 13:20 ahead
            {2, "Drake", 30, true, at(11, 45)},       // fixed, 12:15:00
            {3, "Orc Hero", 120, false, at(11, 0)},   // minimum exactly now: inside 12:00 ~ 14:00
            {4, "Blinker", 10, false, at(10, 0)},     // elapsed: blinking
            {5, "Stone", 5, true, at(11, 0)},         // fixed, elapsed
            {7, "Eddga", 60, true, at(11, 25)},       // fixed, 12:25:00
            {8, "Mistress", 60, false, at(10, 55)},   // past its average, window ends 12:25
            {9, "Pharaoh", 60, false, at(11, 55)},    // minimum 12:25, as Eddga's zero: slot order
        };
        for (const Tile &tile : tiles) {
            setTile(model, tile.slot, QString::fromUtf8(tile.name), tile.minutes, tile.fixed);
            model.kill(tile.slot, tile.killed, SlotModel::KillOptions::restored());
        }
        setTile(model, 6, QStringLiteral("Idle"), 60, false);  // never killed
    }

    static QStringList describe(const QList<NextSpawn> &entries)
    {
        QStringList out;
        for (const NextSpawn &e : entries)
            out.append(QStringLiteral("%1|%2|%3|%4|%5")
                           .arg(e.slot)
                           .arg(e.name, e.window, e.left, e.inWindow ? QStringLiteral("in") : QStringLiteral("-")));
        return out;
    }

private Q_SLOTS:
    void list_data()
    {
        QTest::addColumn<int>("limit");
        QTest::addColumn<qint64>("later");  // seconds after 12:00 the list is asked for
        QTest::addColumn<QStringList>("expected");

        const QStringList all{
            // Inside the window first, by the end of the window.
            "8|Mistress|11:25 ~ 12:25|00:25|in",
            "0|Angeling|11:40 ~ 12:40|00:40|in",
            "3|Orc Hero|12:00 ~ 14:00|02:00|in",
            // Then by time to the minimum or the zero, fixed and random mixed.
            "2|Drake|12:15:00|00:15:00|-",
            "1|Baphomet|12:20 ~ 13:20|00:20|-",
            "7|Eddga|12:25:00|00:25:00|-",
            "9|Pharaoh|12:25 ~ 13:25|00:25|-",
        };
        QTest::newRow("whole board") << -1 << qint64(0) << all;
        QTest::newRow("limited") << 4 << qint64(0) << all.mid(0, 4);
        QTest::newRow("limit above the count") << 10 << qint64(0) << all;
        QTest::newRow("limit zero") << 0 << qint64(0) << QStringList();
        // Time passes without a tick: the stages stay, the times left shrink
        // and never go below zero.
        QTest::newRow("later, before ticks")
            << 3 << qint64(30 * 60)
            << QStringList{"8|Mistress|11:25 ~ 12:25|00:00|in", "0|Angeling|11:40 ~ 12:40|00:10|in",
                           "3|Orc Hero|12:00 ~ 14:00|01:30|in"};
    }

    void list()
    {
        QFETCH(int, limit);
        QFETCH(qint64, later);
        QFETCH(QStringList, expected);
        ManualClock clock;
        SlotModel model(clock);
        plantBoard(model, clock);
        QCOMPARE(describe(nextSpawns(model, at(12, 0) + later, limit)), expected);
    }

    // Ticks move tiles between the groups: Baphomet enters its window, the
    // fixed Drake reaches zero and drops out.
    void ticksReorder()
    {
        ManualClock clock;
        SlotModel model(clock);
        plantBoard(model, clock);
        clock.set(at(12, 19, 30));
        model.tickRandom();
        model.tickFixed();
        QCOMPARE(describe(nextSpawns(model, clock.now(), -1)),
                 (QStringList{"8|Mistress|11:25 ~ 12:25|00:05|in", "0|Angeling|11:40 ~ 12:40|00:20|in",
                              "1|Baphomet|12:20 ~ 13:20|01:00|in", "3|Orc Hero|12:00 ~ 14:00|01:40|in",
                              "7|Eddga|12:25:00|00:05:30|-", "9|Pharaoh|12:25 ~ 13:25|00:05|-"}));
    }

    void emptyBoard()
    {
        ManualClock clock;
        clock.set(at(12, 0));
        SlotModel model(clock);
        QVERIFY(nextSpawns(model, clock.now(), -1).isEmpty());
        QVERIFY(trayToolTipLines(model, clock.now()).isEmpty());
    }

    void toolTipLines()
    {
        ManualClock clock;
        SlotModel model(clock);
        plantBoard(model, clock);
        QCOMPARE(trayToolTipLines(model, clock.now()),
                 (QStringList{"Mistress 11:25 ~ 12:25", "Angeling 11:40 ~ 12:40", "Orc Hero 12:00 ~ 14:00"}));
        // A renamed tile shows its new caption; a reset one leaves the list.
        SlotSettings renamed = model.settings(0);
        renamed.name = QStringLiteral("Anděl Ščepán");
        model.setSettings(0, renamed);
        model.reset(8);
        QCOMPARE(trayToolTipLines(model, clock.now(), 2),
                 (QStringList{"Anděl Ščepán 11:40 ~ 12:40", "Orc Hero 12:00 ~ 14:00"}));
    }
};

QTEST_GUILESS_MAIN(TestNextSpawns)
#include "tst_nextspawns.moc"
