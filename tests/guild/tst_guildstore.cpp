// What guild sharing keeps in the store: settings without the password,
// the last action per slot, the outbox; damaged values read as defaults.

#include "store/GuildStore.h"
#include "store/Registry.h"
#include "store/SettingsStore.h"
#include "store/StoreDatabase.h"
#include "store/StoreLayout.h"

#include <QTemporaryDir>
#include <QTest>

// Checks how the guild's part of the store is written, read, replaced and erased. Each test opens
// a new SQLite file, so no test depends on what another left behind. Ordinary values go in through
// GuildStore; old and damaged ones are written through Registry on the same database, and
// GuildStore then has to cope with them. The two table-driven tests run once per row of their
// _data function, again with a new file for each row.
class TestGuildStore : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // QtTest runs all tests on one object, so the counter carries on between them: the first file
    // is s1.sqlite, the next s2.sqlite.
    int m_files = 0;
    QString newFile() { return m_dir.filePath(QStringLiteral("s%1.sqlite").arg(++m_files)); }

private Q_SLOTS:
    void settingsRoundTripAndWipe()
    {
        StoreDatabase database(newFile());
        SettingsStore settings(database);
        settings.checkVersion(nullptr);
        GuildStore guild(database);
        // A store without any guild values has to read as default settings, and those do not count
        // as complete.
        QCOMPARE(guild.settings(), GuildStore::Settings{});
        QVERIFY(!guild.settings().isComplete());

        const GuildStore::Settings wanted{QStringLiteral("mqtts://h:8883"), QStringLiteral("draci"),
                                          QStringLiteral("honza"), QStringLiteral("Honza"), QStringLiteral("/ca.pem"),
                                          true};
        guild.writeSettings(wanted);
        QCOMPARE(guild.settings(), wanted);
        // An action and an outbox entry are written too, so that the wipe has all three kinds of
        // guild data to erase.
        guild.writeLastAction(3, {100, QStringLiteral("A;b"), 90});
        guild.enqueue(3, QStringLiteral("t"), "p");

        // The wipe is asked of SettingsStore, not of GuildStore: erasing the program's settings
        // must take the guild's data along. The same GuildStore object then has to see the empty
        // store, so it may not answer from remembered values.
        settings.wipe();
        QCOMPARE(guild.settings(), GuildStore::Settings{});
        QCOMPARE(guild.lastAction(3), std::nullopt);
        QVERIFY(guild.outbox().empty());
    }

    void lastAction()
    {
        StoreDatabase database(newFile());
        GuildStore guild(database);
        QCOMPARE(guild.lastAction(0), std::nullopt);
        // The fields are the time of the action, the player and the kill time, here 1000 seconds
        // before the action. The name holds a semicolon, a space and letters outside ASCII and has
        // to come back unchanged.
        const GuildStore::Action kill{1'800'000'000, QStringLiteral("Zdeněk; Čáp"), 1'799'999'000};
        // A reset has no kill time; the missing value must stay apart from a time of zero.
        const GuildStore::Action reset{1'800'000'100, QStringLiteral("Bob"), std::nullopt};
        guild.writeLastAction(0, kill);
        guild.writeLastAction(55, reset);
        QCOMPARE(guild.lastAction(0), std::optional(kill));
        QCOMPARE(guild.lastAction(55), std::optional(reset));
    }

    // One entry per boss: a newer action replaces the one before, and a
    // late confirmation of the older one leaves the newer in place.
    void outboxKeepsNewestPerBoss()
    {
        StoreDatabase database(newFile());
        GuildStore guild(database);
        guild.enqueue(7, QStringLiteral("t/7"), "kill");
        guild.enqueue(2, QStringLiteral("t/2"), "two");
        // The second entry for boss 7 takes the place of "kill", so two entries remain from three
        // calls.
        guild.enqueue(7, QStringLiteral("t/7"), "reset");
        auto entries = guild.outbox();
        QCOMPARE(entries.size(), size_t(2));
        QCOMPARE(entries[0].payload, QByteArray("two"));
        QCOMPARE(entries[1].payload, QByteArray("reset"));
        // remove() takes the payload as well as the name. The entry now holds "reset", so a
        // confirmation for "kill" does not match and both entries stay.
        guild.remove(entries[1].name, "kill");  // the older one's confirmation
        QCOMPARE(guild.outbox().size(), size_t(2));
        guild.remove(entries[1].name, "reset");
        guild.remove(entries[0].name, "two");
        // Removing an entry that is already gone has to pass quietly, since a confirmation can
        // come twice.
        guild.remove(entries[0].name, "two");
        QVERIFY(guild.outbox().empty());
    }

    // Entries of the earlier numbered layout are still read and removed, but
    // counters of a damaged or hostile store cost no more than a few reads.
    void oldOutboxLayout_data()
    {
        QTest::addColumn<quint32>("first");
        QTest::addColumn<quint32>("next");
        QTest::addColumn<QList<quint32>>("numbers");  // entries present
        QTest::addColumn<int>("expected");
        // The range runs from first up to but not including next: 3, 4 and 5. Number 4 is absent
        // and is skipped, which leaves 2 entries.
        QTest::newRow("ordinary") << 3u << 6u << QList<quint32>{3, 5} << 2;
        // The counters span over four billion numbers. One of the two entries is expected, so a
        // reader that walked the whole range and found both would fail.
        QTest::newRow("counters at the top") << 0u << 0xFFFFFFFFu << QList<quint32>{0xFFFFFFFEu, 7} << 1;
        // With first above next the range is empty, so the entry that is present is not returned.
        QTest::newRow("first after next") << 0xFFFFFFF0u << 5u << QList<quint32>{1} << 0;
    }

    void oldOutboxLayout()
    {
        QFETCH(quint32, first);
        QFETCH(quint32, next);
        QFETCH(QList<quint32>, numbers);
        QFETCH(int, expected);
        StoreDatabase database(newFile());
        GuildStore guild(database);
        {
            // The entries are written after GuildStore was constructed, so outbox() has to read
            // the database when it is called.
            Registry registry(database);
            QVERIFY(StoreLayout::openForWrite(registry, StoreLayout::RootKey + QStringLiteral("\\cech\\fronta")));
            // The cast keeps the 32 bits: 0xFFFFFFFF is written as -1 and has to be understood as
            // unsigned again on reading.
            registry.WriteInteger(QStringLiteral("prvni"), qint32(first));
            registry.WriteInteger(QStringLiteral("dalsi"), qint32(next));
            // An entry's name is its number, and its text is the topic, a newline and the payload,
            // as in "t/3", newline, "old".
            for (const quint32 number : numbers)
                registry.WriteString(QString::number(number), QStringLiteral("t/%1\nold").arg(number));
        }
        const auto entries = guild.outbox();
        QCOMPARE(int(entries.size()), expected);
        // Entries of the old layout are removed with the same name and payload pair that outbox()
        // returned for them.
        for (const auto &entry : entries)
            guild.remove(entry.name, entry.payload);
        QVERIFY(guild.outbox().empty());
    }

    // Values of another type or shape read as defaults, without throwing.
    void damagedValues_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("type");
        QTest::addColumn<QByteArray>("data");
        const QString guildKey = StoreLayout::RootKey + QStringLiteral("\\cech");
        // Four bytes are a well-formed DWORD, so it is the type that is wrong here and not the
        // size.
        QTest::newRow("server as DWORD") << guildKey << "server" << int(RegType::Dword) << QByteArray(4, '\1');
        // The explicit length keeps the closing zero in the data; without it QByteArray would stop
        // before that zero.
        QTest::newRow("switch as text") << guildKey << "zapnuto" << int(RegType::Sz) << QByteArray("ano\0", 4);
        QTest::newRow("action as DWORD") << guildKey + "\\stav" << "0" << int(RegType::Dword) << QByteArray(4, '\1');
        QTest::newRow("action without fields") << guildKey + "\\stav" << "0" << int(RegType::Sz) << QByteArray("x\0", 2);
        // "1x" begins with a digit, so a parser that stops at the first bad character would accept
        // it as 1.
        QTest::newRow("action with bad number") << guildKey + "\\stav" << "0" << int(RegType::Sz) << QByteArray("1x;;A\0", 6);
        QTest::newRow("outbox counter as text") << guildKey + "\\fronta" << "dalsi" << int(RegType::Sz) << QByteArray("9\0", 2);
        QTest::newRow("outbox entry as DWORD") << guildKey + "\\odchozi" << "3" << int(RegType::Dword) << QByteArray(4, '\1');
        QTest::newRow("outbox entry without topic") << guildKey + "\\odchozi" << "3" << int(RegType::Sz) << QByteArray("x\0", 2);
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
            Registry registry(database);
            QVERIFY(StoreLayout::openForWrite(registry, key));
            // WriteRaw() stores type and bytes as given, which the typed write methods would not
            // allow.
            registry.WriteRaw(name, RegType(type), data);
        }
        // The damaged value is the one thing in the store, so the same checks fit every row:
        // whatever it is, all of it must read as absent.
        const GuildStore::Settings settings = guild.settings();
        QVERIFY(!settings.enabled);
        QVERIFY(settings.server.isEmpty() && settings.player.isEmpty());
        QCOMPARE(guild.lastAction(0), std::nullopt);
        QVERIFY(guild.outbox().empty());
        // Writing over them works.
        guild.writeLastAction(0, {5, QStringLiteral("A"), std::nullopt});
        // Slot 0 is the one the damaged action rows use, so in those rows this shows that a new
        // action replaces the bad value.
        QCOMPARE(guild.lastAction(0)->at, 5);
    }
};

// The guiless main sets up a QCoreApplication, so the tests run without a display.
QTEST_GUILESS_MAIN(TestGuildStore)
#include "tst_guildstore.moc"
