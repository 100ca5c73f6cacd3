// What guild sharing keeps in the store: settings without the password,
// the last action per slot, the outbox; damaged values read as defaults.

#include "store/GuildStore.h"
#include "store/Registry.h"
#include "store/SettingsStore.h"
#include "store/StoreDatabase.h"
#include "store/StoreLayout.h"

#include <QTemporaryDir>
#include <QTest>

// Each test opens a database of its own and reads back through GuildStore what it wrote. The
// damage test goes below that class and writes raw registry values, to check that reading
// tolerates them.
class TestGuildStore : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Raised before use, so the files are s1.sqlite, s2.sqlite and so on; each data row also gets
    // a new name and starts with an empty store.
    int m_files = 0;
    QString newFile() { return m_dir.filePath(QStringLiteral("s%1.sqlite").arg(++m_files)); }

private Q_SLOTS:
    void settingsRoundTripAndWipe()
    {
        StoreDatabase database(newFile());
        SettingsStore settings(database);
        settings.checkVersion(nullptr);
        GuildStore guild(database);
        // An empty store must read the same as default-constructed settings, which do not count as
        // complete.
        QCOMPARE(guild.settings(), GuildStore::Settings{});
        QVERIFY(!guild.settings().isComplete());

        const GuildStore::Settings wanted{QStringLiteral("mqtts://h:8883"), QStringLiteral("draci"),
                                          QStringLiteral("honza"), QStringLiteral("Honza"), QStringLiteral("/ca.pem"),
                                          true};
        guild.writeSettings(wanted);
        QCOMPARE(guild.settings(), wanted);
        // An action and an outbox entry join the settings, so the wipe has all three kinds of data
        // to clear.
        guild.writeLastAction(3, {100, QStringLiteral("A;b"), 90});
        guild.enqueue(QStringLiteral("t"), "p");

        settings.wipe();
        // The wipe went through SettingsStore, yet the GuildStore opened earlier must see it: both
        // work on the same database.
        QCOMPARE(guild.settings(), GuildStore::Settings{});
        QCOMPARE(guild.lastAction(3), std::nullopt);
        QVERIFY(guild.outbox().empty());
    }

    void lastAction()
    {
        StoreDatabase database(newFile());
        GuildStore guild(database);
        QCOMPARE(guild.lastAction(0), std::nullopt);
        // The name holds a semicolon, a space and accented letters, so it must survive whatever
        // separates the stored fields. The reset below has no third value, which must come back as
        // absent, not as zero.
        const GuildStore::Action kill{1'800'000'000, QStringLiteral("Zdeněk; Čáp"), 1'799'999'000};
        const GuildStore::Action reset{1'800'000'100, QStringLiteral("Bob"), std::nullopt};
        guild.writeLastAction(0, kill);
        guild.writeLastAction(55, reset);
        QCOMPARE(guild.lastAction(0), std::optional(kill));
        QCOMPARE(guild.lastAction(55), std::optional(reset));
    }

    void outboxKeepsOrder()
    {
        StoreDatabase database(newFile());
        GuildStore guild(database);
        const qint64 first = guild.enqueue(QStringLiteral("t/1"), "one");
        const qint64 second = guild.enqueue(QStringLiteral("t/2"), "two");
        const qint64 third = guild.enqueue(QStringLiteral("t/3"), "three");
        // Confirmations may come in any order; numbers are never reused.
        guild.remove(second);
        // With the second entry gone, the first and third remain in the order they were queued.
        auto entries = guild.outbox();
        QCOMPARE(entries.size(), size_t(2));
        QCOMPARE(entries[0].payload, QByteArray("one"));
        QCOMPARE(entries[1].topic, QStringLiteral("t/3"));
        guild.remove(first);
        // Removing a number that is already gone must do nothing.
        guild.remove(first);
        guild.remove(third);
        QVERIFY(guild.outbox().empty());
        // The outbox is empty here, so the next number cannot be derived from the entries left. If
        // the numbers so far were 1, 2 and 3, starting again at 1 would fail the check below.
        const qint64 fourth = guild.enqueue(QStringLiteral("t/4"), "four");
        QVERIFY(fourth > third);
        // Had the fourth entry been given the third's number, this would delete a message that was
        // never confirmed.
        guild.remove(third);  // a late duplicate confirmation
        QCOMPARE(guild.outbox().size(), size_t(1));
    }

    // Values of another type or shape read as defaults, without throwing.
    void damagedValues_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("name");
        // The type travels as a plain int and is cast back to RegType when the value is written.
        QTest::addColumn<int>("type");
        QTest::addColumn<QByteArray>("data");
        const QString guildKey = StoreLayout::RootKey + QStringLiteral("\\cech");
        QTest::newRow("server as DWORD") << guildKey << "server" << int(RegType::Dword) << QByteArray(4, '\1');
        // The explicit length of 4 keeps the closing NUL in the data; without it the array would
        // end at the text.
        QTest::newRow("switch as text") << guildKey << "zapnuto" << int(RegType::Sz) << QByteArray("ano\0", 4);
        QTest::newRow("action as DWORD") << guildKey + "\\stav" << "0" << int(RegType::Dword) << QByteArray(4, '\1');
        QTest::newRow("action without fields") << guildKey + "\\stav" << "0" << int(RegType::Sz) << QByteArray("x\0", 2);
        // Has the separators of an action, but its first field, "1x", is not a whole number, so
        // the entire action must read as absent.
        QTest::newRow("action with bad number") << guildKey + "\\stav" << "0" << int(RegType::Sz) << QByteArray("1x;;A\0", 6);
        QTest::newRow("outbox counter as text") << guildKey + "\\fronta" << "dalsi" << int(RegType::Sz) << QByteArray("9\0", 2);
        QTest::newRow("huge value") << guildKey << "hrac" << int(RegType::Sz) << QByteArray(100000, 'a');
    }

    void damagedValues()
    {
        QFETCH(QString, key);
        QFETCH(QString, name);
        QFETCH(int, type);
        QFETCH(QByteArray, data);
        StoreDatabase database(newFile());
        GuildStore guild(database);
        {
            // The block closes the registry before GuildStore reads the planted value.
            Registry registry(database);
            QVERIFY(StoreLayout::openForWrite(registry, key));
            registry.WriteRaw(name, RegType(type), data);
        }
        const GuildStore::Settings settings = guild.settings();
        // The same checks run for every row: the one damaged value must read as its default, and
        // the others were never written.
        QVERIFY(!settings.enabled);
        QVERIFY(settings.server.isEmpty() && settings.player.isEmpty());
        QCOMPARE(guild.lastAction(0), std::nullopt);
        QVERIFY(guild.outbox().empty());
        // Writing over them works.
        guild.writeLastAction(0, {5, QStringLiteral("A"), std::nullopt});
        // In the rows that damage slot 0, this shows that a valid action replaces the bad value,
        // even one stored as a DWORD.
        QCOMPARE(guild.lastAction(0)->at, 5);
    }
};

// Runs on a QCoreApplication, so these tests need no display.
QTEST_GUILESS_MAIN(TestGuildStore)
#include "tst_guildstore.moc"
