// The tray icon's menu and tooltip on a real window with a fake clock: the
// nearest spawns, the window's "Budík", the stored desktop settings (also
// when the store refuses them) and the window's visibility. The icon itself
// is not shown: the test platform has no tray.

#include "support/TestSupport.h"

#include "core/NextSpawns.h"
#include "notify/DesktopNotifier.h"
#include "store/DesktopSettings.h"
#include "store/StoreError.h"
#include "ui/tray/TrayIcon.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDBusConnection>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>

#include <sqlite3.h>

#include <memory>

namespace {

int rejectCommit(void *)
{
    return 1;  // turns the COMMIT into a ROLLBACK
}

QAction *actionNamed(QMenu *menu, const QString &text)
{
    for (QAction *action : menu->actions()) {
        if (action->text() == text)
            return action;
        if (action->menu())
            if (QAction *inner = actionNamed(action->menu(), text))
                return inner;
    }
    return nullptr;
}

QStringList texts(QMenu *menu)
{
    QStringList out;
    for (QAction *action : menu->actions()) {
        if (action->isVisible())
            out.append(action->isSeparator() ? QStringLiteral("--") : action->text());
    }
    return out;
}

} // namespace

class TestTray : public QObject
{
    Q_OBJECT

private:
    // A window, its desktop settings and a notifier with no bus behind it.
    struct Tray
    {
        WindowFixture fixture;
        DesktopSettingsStore settings{fixture.store()};
        DesktopNotifier notifier{fixture.model(), QDBusConnection(QStringLiteral("none"))};
        TrayIcon tray{fixture.window(), fixture.model(), settings, notifier, fixture.messages};
    };

    static std::optional<qint32> stored(StoreDatabase &db, const QString &name)
    {
        Registry registry(db);
        if (!StoreLayout::openValue(registry, DesktopLayout::Key, name))
            return std::nullopt;
        return registry.ReadInteger(name);
    }

private Q_SLOTS:
    void menuListsTheNearestSpawns()
    {
        Tray t;
        SlotModel &model = t.fixture.model();
        // Slot 1 is "Angeling" (60 minutes): inside its window at 12:00.
        model.kill(1, localMoment(11, 10), SlotModel::KillOptions::restored());
        t.tray.refreshMenu();
        QCOMPARE(texts(t.tray.menu()),
                 (QStringList{"Nejbližší spawny (min ~ max)", "Angeling  11:40 ~ 12:40  zbývá 00:40", "--",
                              "Zobrazit okno", "Budík", "Oznámení na ploše", "Upozornit předem", "--", "Historie…",
                              "--", "Ukončit"}));
        QVERIFY(!t.tray.menu()->actions().at(0)->isEnabled());
        QVERIFY(!t.tray.menu()->actions().at(1)->isEnabled());

        // At most ten entries, nearest first.
        for (int slot = 10; slot < 22; ++slot)
            model.kill(slot, localMoment(12, 0), SlotModel::KillOptions::restored());
        t.tray.refreshMenu();
        const QStringList all = texts(t.tray.menu());
        QCOMPARE(all.size(), 1 + TrayIcon::MenuEntries + 9);
        QCOMPARE(all.at(1), QStringLiteral("Angeling  11:40 ~ 12:40  zbývá 00:40"));
        const QList<NextSpawn> nearest = nextSpawns(model, t.fixture.clock.now(), TrayIcon::MenuEntries);
        for (int i = 0; i < TrayIcon::MenuEntries; ++i)
            QVERIFY2(all.at(1 + i).startsWith(nearest.at(i).name + QStringLiteral("  ")), qPrintable(all.at(1 + i)));

        // Reset tiles leave the menu when it opens next.
        for (int slot = 10; slot < 22; ++slot)
            model.reset(slot);
        model.reset(1);
        Q_EMIT t.tray.menu()->aboutToShow();
        QCOMPARE(texts(t.tray.menu()).mid(0, 3),
                 (QStringList{"Nejbližší spawny (min ~ max)", "--", "Zobrazit okno"}));

        // The window's undo is there too once there is something to undo.
        t.fixture->Kliknuti(t.fixture->buton_[3]);
        QAction *undo = actionNamed(t.tray.menu(), QStringLiteral("Zpět: zabití „%1“").arg(model.settings(3).name));
        QVERIFY(undo && undo->isVisible());
        undo->trigger();
        QVERIFY(!model.isRunning(3));
    }

    // The tooltip follows the model after the changes of a tick are in.
    void toolTipFollowsTheModel()
    {
        Tray t;
        QCOMPARE(t.tray.icon()->toolTip(), QStringLiteral("Quorvantel"));
        SlotModel &model = t.fixture.model();
        model.kill(1, localMoment(11, 10), SlotModel::KillOptions::restored());
        model.kill(2, localMoment(11, 50), SlotModel::KillOptions::restored());
        // A heading says what the times are: the window's minimum ~ maximum,
        // where the tile shows its average ~ maximum.
        const QString heading = QStringLiteral("Nejbližší spawny (min ~ max)\n");
        QTRY_COMPARE(t.tray.icon()->toolTip(),
                     heading + QStringLiteral("Angeling 11:40 ~ 12:40\nArc Angeling 12:20 ~ 13:20"));
        QCOMPARE(t.fixture->spawn_[1]->text(), QStringLiteral("spawn 12:10 ~ 12:40"));
        model.reset(1);
        QTRY_COMPARE(t.tray.icon()->toolTip(), heading + QStringLiteral("Arc Angeling 12:20 ~ 13:20"));

        // A tick that moves a tile into its window reorders the list.
        model.kill(1, localMoment(11, 10), SlotModel::KillOptions::restored());
        t.fixture.setRespawn(46, 20, false);
        model.kill(46, localMoment(12, 0), SlotModel::KillOptions::restored());
        const QString freeSlot = model.settings(46).name;
        QTRY_COMPARE(t.tray.icon()->toolTip(), heading + QStringLiteral("Angeling 11:40 ~ 12:40\n") + freeSlot
                                                   + QStringLiteral(" 12:10 ~ 12:30\nArc Angeling 12:20 ~ 13:20"));
        t.fixture.clock.set(localMoment(12, 9, 30));
        model.tickRandom();
        QTRY_COMPARE(t.tray.icon()->toolTip(),
                     heading + freeSlot + QStringLiteral(" 12:10 ~ 12:30\nAngeling 11:40 ~ 12:40\n")
                         + QStringLiteral("Arc Angeling 12:20 ~ 13:20"));
    }

    // "Budík" in the menu is the window's box: each follows the other.
    void alarmMirrorsTheWindow()
    {
        Tray t;
        QAction *alarm = actionNamed(t.tray.menu(), QStringLiteral("Budík"));
        QVERIFY(alarm);
        QVERIFY(!alarm->isChecked());
        alarm->trigger();
        QVERIFY(t.fixture->budikbox->isChecked());
        QVERIFY(t.fixture.model().alarmFlags().alarmOn);
        QVERIFY(t.fixture->prehrat->isEnabled());  // the window's own handler ran
        t.fixture->budikbox->setChecked(false);
        Q_EMIT t.tray.menu()->aboutToShow();
        QVERIFY(!alarm->isChecked());
    }

    void settingsAreStored_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("stored");
        QTest::newRow("notifications off") << "Oznámení na ploše" << false << "oznameni" << 0;
        QTest::newRow("notifications off, refused") << "Oznámení na ploše" << true << "oznameni" << -1;
        QTest::newRow("1 minuta") << "1 minuta" << false << "predem" << 1;
        QTest::newRow("2 minuty") << "2 minuty" << false << "predem" << 2;
        QTest::newRow("5 minut") << "5 minut" << false << "predem" << 5;
        QTest::newRow("10 minut") << "10 minut" << false << "predem" << 10;
        QTest::newRow("10 minut, refused") << "10 minut" << true << "predem" << -1;
    }

    // A menu entry writes the store first; only then does the setting change.
    // A refused write shows the error and leaves everything as it was.
    void settingsAreStored()
    {
        QFETCH(QString, entry);
        QFETCH(bool, refused);
        QFETCH(QString, value);
        QFETCH(int, stored);

        Tray t;
        QAction *action = actionNamed(t.tray.menu(), entry);
        QVERIFY(action);
        if (refused)
            sqlite3_commit_hook(t.fixture.store().connection(), rejectCommit, nullptr);
        action->trigger();
        sqlite3_commit_hook(t.fixture.store().connection(), nullptr, nullptr);
        Q_EMIT t.tray.menu()->aboutToShow();

        QCOMPARE(t.fixture.messages.errors.size(), refused ? 1 : 0);
        QCOMPARE(this->stored(t.fixture.store(), value), stored < 0 ? std::nullopt : std::optional<qint32>(stored));
        const bool notifications = value == QStringLiteral("oznameni");
        QCOMPARE(t.notifier.isEnabled(), !notifications || refused);
        const int minutes = notifications || refused ? 0 : stored;
        QCOMPARE(t.fixture.model().warningMinutes(), minutes);
        // The menu shows the state in force.
        QCOMPARE(actionNamed(t.tray.menu(), QStringLiteral("Oznámení na ploše"))->isChecked(),
                 t.notifier.isEnabled());
        QVERIFY(actionNamed(t.tray.menu(), minutes == 0 ? QStringLiteral("Vypnuto") : entry)->isChecked());
    }

    void showAndHideTheWindow()
    {
        Tray t;
        QAction *showHide = t.tray.menu()->actions().at(2);
        QVERIFY(!t.fixture->isVisible());
        QCOMPARE(showHide->text(), QStringLiteral("Zobrazit okno"));
        showHide->trigger();
        QVERIFY(t.fixture->isVisible());
        Q_EMIT t.tray.menu()->aboutToShow();
        QCOMPARE(showHide->text(), QStringLiteral("Skrýt okno"));
        // A left click on the icon does the same; hiding is not closing, so
        // the program goes on.
        QSignalSpy lastClosed(qApp, &QGuiApplication::lastWindowClosed);
        Q_EMIT t.tray.icon()->activated(QSystemTrayIcon::Trigger);
        QVERIFY(!t.fixture->isVisible());
        QCoreApplication::processEvents();
        QCOMPARE(lastClosed.size(), 0);
        Q_EMIT t.tray.menu()->aboutToShow();
        QCOMPARE(showHide->text(), QStringLiteral("Zobrazit okno"));
        // A right click only opens the menu.
        Q_EMIT t.tray.icon()->activated(QSystemTrayIcon::Context);
        QVERIFY(!t.fixture->isVisible());
    }

    // Guild sharing adds its entry before "Ukončit", and it survives rebuilds.
    void guildEntry()
    {
        Tray t;
        QAction guild(QStringLiteral("Sdílení s cechem…"));
        t.tray.addGuildAction(&guild);
        t.fixture.model().kill(1, localMoment(11, 10), SlotModel::KillOptions::restored());
        Q_EMIT t.tray.menu()->aboutToShow();
        const QStringList all = texts(t.tray.menu());
        QCOMPARE(all.mid(all.size() - 3), (QStringList{"--", "Sdílení s cechem…", "Ukončit"}));

        // Its status and the members online show in the menu and the tooltip.
        t.tray.setGuildStatus(QStringLiteral("Připojeno k cechu „draci“"), {QStringLiteral("Eva"), QStringLiteral("Karel")});
        const QStringList connected = texts(t.tray.menu());
        QCOMPARE(connected.mid(connected.size() - 4),
                 (QStringList{"Cech: Připojeno k cechu „draci“", "Online: Eva, Karel", "Sdílení s cechem…", "Ukončit"}));
        QVERIFY(t.tray.icon()->toolTip().endsWith(QStringLiteral("\nCech: Připojeno k cechu „draci“")));
        t.tray.setGuildStatus(QStringLiteral("Server je nedostupný"), {});
        QVERIFY(texts(t.tray.menu()).contains(QStringLiteral("Cech: Server je nedostupný")));
        QVERIFY(!texts(t.tray.menu()).contains(QStringLiteral("Online: ")));
        t.tray.setGuildStatus(QString(), {});  // sharing off: nothing about it
        QCOMPARE(texts(t.tray.menu()).mid(texts(t.tray.menu()).size() - 3),
                 (QStringList{"--", "Sdílení s cechem…", "Ukončit"}));
    }
};

QTEST_MAIN(TestTray)
#include "tst_tray.moc"
