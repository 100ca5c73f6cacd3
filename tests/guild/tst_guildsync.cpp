// Members of a guild through a real mosquitto broker started for each test:
// kills and resets travel, conflicts converge, the outbox survives the
// broker and the member going away, hostile messages change nothing.

#include "GuildTestSupport.h"

#include "store/Registry.h"
#include "store/StoreLayout.h"

#include "core/Countdown.h"

#include <QScopeGuard>
#include <QSignalSpy>

#include <sqlite3.h>

#include <algorithm>

using namespace guildtest;

namespace {

// The QTRY macros return as soon as their condition holds, so a long limit costs time in a failing
// run only.
constexpr int Deadline = 30000;  // generous: reconnects back off up to several seconds

// Gives the first slot with this caption, or -1 when no tile has it. Several tiles can share a
// caption, such as "volné", and then the lowest slot is meant.
int slotOf(SlotModel &model, const QString &caption)
{
    for (int slot = 0; slot < model.count(); ++slot) {
        if (model.settings(slot).name == caption)
            return slot;
    }
    return -1;
}

// Everything a member keeps for each slot: kill time and last shared action.
QStringList snapshot(Member &member)
{
    QStringList lines;
    const StoredSettings stored = member.settings().load(member.model().count());
    for (int slot = 0; slot < member.model().count(); ++slot) {
        const auto action = member.guildStore().lastAction(slot);
        // There is one line per slot, so the index in the list is the slot number;
        // hostileMessagesChangeNothing() relies on this. A missing kill time or action is written
        // as -1 and a missing player as an empty string.
        lines.append(QStringLiteral("%1 %2 %3 %4 %5")
                         .arg(slot)
                         .arg(stored.slots[slot].killTime.value_or(-1))
                         .arg(action ? action->at : -1)
                         .arg(action ? action->player : QString())
                         .arg(member.model().isRunning(slot)));
    }
    return lines;
}

// The peak resident memory of this process, KiB; resetPeak() starts a new
// measurement.
qint64 peakKib()
{
    // The file exists on Linux only; elsewhere the result is -1.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // Files in /proc report a size of zero, so the text is read in one go and split, without
    // asking for the end of the file.
    for (const QByteArray &line : status.readAll().split('\n')) {
        // The line reads like "VmHWM:   51200 kB". Cutting 6 characters and trimming leaves "51200
        // kB", of which the first word is the number.
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Writing 5 to clear_refs sets the kernel's peak for this process back to what is resident now.
// The byte goes out at the latest when the file closes on return, so a peak read afterwards
// belongs to the new measurement.
bool resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

// A plain subscriber to everything the guild writes, counting messages.
struct Listener
{
    explicit Listener(quint16 port)
    {
        // Both handlers are connected before start(), so no signal is missed. Subscribing inside
        // the connected handler repeats the subscription after a reconnect.
        QObject::connect(&client, &MqttClient::connected, &client, [this] {
            client.subscribe(QStringLiteral("quorvantel/v2/%1/boss/#").arg(Guild), 1);
        });
        // The topic is added for each message, repeated or not, so the length of the list is the
        // number of messages.
        QObject::connect(&client, &MqttClient::messageReceived, &client,
                         [this](const QString &topic, const QByteArray &, bool) { topics.append(topic); });
        MqttClient::Options options;
        options.host = QStringLiteral("127.0.0.1");
        options.port = port;
        options.user = User;
        options.password = Password;
        client.start(options);
    }
    MqttClient client;
    QStringList topics;
};

} // namespace

class TestGuildSync : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Made anew by init() for each test and each data row; tls() replaces it once more by one with
    // TLS.
    std::unique_ptr<Broker> m_broker;
    // A clock for each member lets a test set their times apart. Members follow later changes of
    // their clock, so it can be moved while they run.
    TestClock m_clockA, m_clockB, m_clockC;
    int m_files = 0;

    // A new name each time gives each member an empty store; a test that restarts a member keeps
    // the name and passes it again.
    QString newStoreFile() { return m_dir.filePath(QStringLiteral("store%1.sqlite").arg(++m_files)); }

    // With connect false the member is built but stays offline, so that the test can change its
    // model or choose other connection options first.
    std::unique_ptr<Member> member(const QString &file, const QString &player, TestClock &clock, bool connect = true)
    {
        auto created = std::make_unique<Member>(file, player, clock);
        if (connect)
            created->connectTo(m_broker->port());
        return created;
    }

    static bool connected(Member &member) { return member.sync().status() == GuildSync::Status::Connected; }

private Q_SLOTS:
    // QtTest calls this before each test function and each data row, so retained messages of an
    // earlier one are gone.
    void init()
    {
        m_broker = std::make_unique<Broker>();
        QString error;
        QVERIFY2(m_broker->start(&error), qPrintable(error));
        // The three clocks start equal, so a difference between members comes only from what the
        // test does with them.
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        m_clockA.set(now);
        m_clockB.set(now);
        m_clockC.set(now);
    }

    // Runs after a failed test as well. The members are local to the test function, so they are
    // already destroyed when their broker goes.
    void cleanup() { m_broker.reset(); }

    void killAndResetTravel()
    {
        auto a = member(newStoreFile(), QStringLiteral("Alice"), m_clockA);
        auto b = member(newStoreFile(), QStringLiteral("Bob"), m_clockB);
        QTRY_VERIFY_WITH_TIMEOUT(connected(*a) && connected(*b), Deadline);
        // The shared login is said with each name: the server vouches for it only.
        QTRY_COMPARE_WITH_TIMEOUT(b->sync().members(), (QStringList{"Alice (clen)", "Bob (clen)"}), Deadline);

        const int baph = slotOf(a->model(), QStringLiteral("Baphomet"));
        const qint64 killed = m_clockA.now() - 120;
        QSignalSpy applied(&b->sync(), &GuildSync::remoteApplied);
        a->kill(baph, killed);
        QTRY_VERIFY_WITH_TIMEOUT(b->model().isRunning(baph), Deadline);
        QCOMPARE(b->model().countdown(baph).killTime, killed);
        QCOMPARE(b->model().killedBy(baph), QStringLiteral("Alice (clen)"));
        QCOMPARE(b->storedKill(baph), std::optional<qint64>(killed));
        QCOMPARE(applied.count(), 1);
        // The outbox empties once the server confirmed; the echo changed nothing in A.
        QTRY_VERIFY_WITH_TIMEOUT(a->guildStore().outbox().empty(), Deadline);
        QVERIFY(a->model().killedBy(baph).isEmpty());

        m_clockB.advance(5);
        b->reset(baph);
        QTRY_VERIFY_WITH_TIMEOUT(!a->model().isRunning(baph), Deadline);
        QCOMPARE(a->storedKill(baph), std::nullopt);

        // A free tile ("volné", a caption of several tiles) stays local.
        const int free = slotOf(a->model(), QStringLiteral("volné"));
        QVERIFY(free >= 0 && !a->sync().isShared(free));
        a->kill(free, m_clockA.now());
        QVERIFY(a->guildStore().outbox().empty());

        // A member leaving clears its presence.
        b.reset();
        QTRY_COMPARE_WITH_TIMEOUT(a->sync().members(), QStringList{"Alice (clen)"}, Deadline);
    }

    // Two members act on the same boss while the broker is away; once it is
    // back both end with the same winner whatever arrives first.
    void conflictConverges_data()
    {
        // The offsets are seconds added to a common base and give the time at which each member
        // acts.
        QTest::addColumn<int>("offsetA");
        QTest::addColumn<int>("offsetB");
        QTest::addColumn<QString>("winner");
        QTest::newRow("A later") << 10 << 5 << "Alice";
        QTest::newRow("B later") << 5 << 10 << "Bob";
        // With equal times the player names are compared, and "Bob" is larger than "Alice". Both
        // sides can decide this from the two actions alone.
        QTest::newRow("tie: larger name") << 7 << 7 << "Bob";
    }

    void conflictConverges()
    {
        QFETCH(int, offsetA);
        QFETCH(int, offsetB);
        QFETCH(QString, winner);
        auto a = member(newStoreFile(), QStringLiteral("Alice"), m_clockA);
        auto b = member(newStoreFile(), QStringLiteral("Bob"), m_clockB);
        QTRY_VERIFY_WITH_TIMEOUT(connected(*a) && connected(*b), Deadline);

        const int slot = slotOf(a->model(), QStringLiteral("Dark Lord"));
        m_broker->stop();
        QTRY_VERIFY_WITH_TIMEOUT(!connected(*a) && !connected(*b), Deadline);
        const qint64 base = m_clockA.now();
        m_clockA.set(base + offsetA);
        m_clockB.set(base + offsetB);
        a->kill(slot, base - 300);
        b->kill(slot, base - 100);
        QString error;
        QVERIFY2(m_broker->start(&error), qPrintable(error));

        const qint64 expected = winner == QLatin1String("Alice") ? base - 300 : base - 100;
        QTRY_COMPARE_WITH_TIMEOUT(a->model().countdown(slot).killTime, expected, Deadline);
        QTRY_COMPARE_WITH_TIMEOUT(b->model().countdown(slot).killTime, expected, Deadline);
        QTRY_VERIFY_WITH_TIMEOUT(a->guildStore().outbox().empty() && b->guildStore().outbox().empty(), Deadline);
        QCOMPARE(a->guildStore().lastAction(slot)->player, winner);
        QCOMPARE(b->guildStore().lastAction(slot)->player, winner);
        QCOMPARE(a->storedKill(slot), std::optional<qint64>(expected));
        QCOMPARE(b->storedKill(slot), std::optional<qint64>(expected));

        // A member joining now gets the winner from the retained message.
        auto c = member(newStoreFile(), QStringLiteral("Cyril"), m_clockC);
        m_clockC.set(base + 10);
        QTRY_COMPARE_WITH_TIMEOUT(c->model().countdown(slot).killTime, expected, Deadline);
        QCOMPARE(c->model().killedBy(slot), GuildPayload::writerName(winner, User));
    }

    void lateJoinerAndEditMode()
    {
        auto a = member(newStoreFile(), QStringLiteral("Alice"), m_clockA);
        QTRY_VERIFY_WITH_TIMEOUT(connected(*a), Deadline);
        const int eddga = slotOf(a->model(), QStringLiteral("Eddga"));
        const int drake = slotOf(a->model(), QStringLiteral("Drake"));
        a->kill(eddga, m_clockA.now() - 60);
        a->kill(drake, m_clockA.now() - 30);
        // An empty outbox means the broker has confirmed both kills, so they are there for Bob
        // when he subscribes.
        QTRY_VERIFY_WITH_TIMEOUT(a->guildStore().outbox().empty(), Deadline);

        // B joins later with Drake in edit mode: it takes Eddga only.
        auto b = member(newStoreFile(), QStringLiteral("Bob"), m_clockB, false);
        // Editing has to begin before the connection, because the retained kills arrive right
        // after subscribing. That is why Bob was created offline.
        b->model().setEditing(drake, true);
        b->connectTo(m_broker->port());
        QTRY_VERIFY_WITH_TIMEOUT(b->model().isRunning(eddga), Deadline);
        QCOMPARE(b->model().countdown(eddga).killTime, m_clockA.now() - 60);
        QVERIFY(!b->model().isRunning(drake));
        QCOMPARE(b->storedKill(drake), std::nullopt);
    }

    // Actions made while the broker is down arrive once it is back, also
    // from a member that was closed and started again meanwhile.
    void outboxSurvivesBrokerAndRestart()
    {
        // The file name is kept because the second Alice below has to open the same store.
        const QString fileA = newStoreFile();
        auto a = member(fileA, QStringLiteral("Alice"), m_clockA);
        auto b = member(newStoreFile(), QStringLiteral("Bob"), m_clockB);
        QTRY_VERIFY_WITH_TIMEOUT(connected(*a) && connected(*b), Deadline);
        const int ifrit = slotOf(a->model(), QStringLiteral("Ifrit"));
        const int hatii = slotOf(a->model(), QStringLiteral("Hatii"));
        const int drake = slotOf(a->model(), QStringLiteral("Drake"));

        m_broker->stop();
        QTRY_VERIFY_WITH_TIMEOUT(!connected(*a), Deadline);
        // One second between actions gives each its own time, so Hatii's reset is newer than its
        // kill and the order can be decided.
        m_clockA.advance(1);
        a->kill(ifrit, m_clockA.now() - 10);
        m_clockA.advance(1);
        a->kill(hatii, m_clockA.now() - 20);
        m_clockA.advance(1);
        a->reset(hatii);
        // The newest action per boss: Hatii's reset replaced its kill.
        QCOMPARE(a->guildStore().outbox().size(), size_t(2));

        // A closes and starts again, still offline: the outbox is kept.
        a.reset();
        // The broker is still down, so this connection attempt fails and the member has to keep
        // trying until the broker returns.
        a = member(fileA, QStringLiteral("Alice"), m_clockA);
        // The tile's kill comes back from the store as well, not just the entry waiting to be
        // sent.
        QVERIFY(a->model().isRunning(ifrit));
        QCOMPARE(a->guildStore().outbox().size(), size_t(2));
        m_clockA.advance(1);
        // A kill made after the restart has to join the two entries of the earlier run without
        // replacing them.
        a->kill(drake, m_clockA.now() - 5);

        QString error;
        QVERIFY2(m_broker->start(&error), qPrintable(error));
        QTRY_VERIFY_WITH_TIMEOUT(b->model().isRunning(ifrit) && b->model().isRunning(drake), Deadline);
        QCOMPARE(b->model().countdown(ifrit).killTime, a->model().countdown(ifrit).killTime);
        QCOMPARE(b->model().countdown(drake).killTime, a->model().countdown(drake).killTime);
        // Hatii was killed and reset: in order, it ends reset.
        QTRY_VERIFY_WITH_TIMEOUT(b->guildStore().lastAction(hatii).has_value(), Deadline);
        // Not running is also how Bob's tile began, so this means something only after the wait
        // above has seen that an action for Hatii arrived.
        QVERIFY(!b->model().isRunning(hatii));
        QTRY_VERIFY_WITH_TIMEOUT(a->guildStore().outbox().empty(), Deadline);
    }

    void hostileMessagesChangeNothing()
    {
        auto a = member(newStoreFile(), QStringLiteral("Alice"), m_clockA);
        auto b = member(newStoreFile(), QStringLiteral("Bob"), m_clockB);
        QTRY_VERIFY_WITH_TIMEOUT(connected(*a) && connected(*b), Deadline);
        const int baph = slotOf(a->model(), QStringLiteral("Baphomet"));
        a->kill(baph, m_clockA.now() - 100);
        QTRY_VERIFY_WITH_TIMEOUT(b->model().isRunning(baph), Deadline);
        // The snapshots are taken once Alice has nothing left to send, so that no confirmation or
        // echo of her own kill can change them later.
        QTRY_VERIFY_WITH_TIMEOUT(a->guildStore().outbox().empty(), Deadline);
        const QStringList beforeA = snapshot(*a);
        const QStringList beforeB = snapshot(*b);

        const QString root = QStringLiteral("quorvantel/v1/%1/").arg(Guild);
        const QString baphTopic = root + QStringLiteral("boss/baphomet");
        const qint64 now = m_clockA.now();
        // Builds a well-formed payload, so the entries that use it are wrong in one thing alone,
        // such as the boss, a time, the name or the topic.
        const auto valid = [&](const QString &boss, qint64 kill, qint64 at, const QString &player) {
            return GuildPayload::encode(GuildAction{boss, kill, at, player});
        };
        // A time of now + 5 is later than Alice's kill, so such a message would win over it if it
        // were accepted. The faults range from broken JSON and a wrong type to an unknown boss, a
        // topic that disagrees with the payload, a kill 30 days old, an action an hour ahead and
        // overlong values.
        const QList<QPair<QString, QByteArray>> hostile{
            {baphTopic, "not json at all"},
            {baphTopic, "{\"v\":1,"},
            {baphTopic, QByteArray(4096, '{')},
            {baphTopic, "{\"v\":1,\"boss\":\"Baphomet\",\"kill\":\"soon\",\"at\":1,\"player\":\"X\"}"},
            {baphTopic, "{\"v\":2,\"boss\":\"Baphomet\",\"kill\":null,\"at\":1,\"player\":\"X\"}"},
            {root + QStringLiteral("boss/pikachu"), valid(QStringLiteral("Pikachu"), now, now + 5, QStringLiteral("Zed"))},
            {root + QStringLiteral("boss/dark%20lord"), valid(QStringLiteral("Baphomet"), now, now + 5, QStringLiteral("Zed"))},
            {baphTopic, valid(QStringLiteral("Baphomet"), now - 30 * 86400, now + 5, QStringLiteral("Zed"))},
            {baphTopic, valid(QStringLiteral("Baphomet"), now, now + 3600, QStringLiteral("Zed"))},
            {baphTopic, valid(QStringLiteral("Baphomet"), now, now + 5, QString(100, u'Z'))},
            {root + QStringLiteral("boss/baphomet/extra"), valid(QStringLiteral("Baphomet"), now, now + 5, QStringLiteral("Zed"))},
            {root + QStringLiteral("presence/x"), QByteArray(5000, 'x')},
        };
        for (const auto &[topic, payload] : hostile) {
            QString error;
            QVERIFY2(m_broker->publish({QStringLiteral("-t"), topic, QStringLiteral("-m"), QString::fromUtf8(payload)}, &error),
                     qPrintable(error));
        }
        // A flood of 10 000 bad messages from one connection.
        QByteArray lines;
        // Even numbers give plain text such as "flood 0", odd ones give JSON that parses but
        // carries an action time of 0, so both kinds of refusal are put under load.
        for (int i = 0; i < 10000; ++i)
            lines += (i % 2 ? QByteArray("{\"v\":1,\"boss\":\"Baphomet\",\"kill\":null,\"at\":0,\"player\":\"F\"}")
                            : QByteArray("flood ") + QByteArray::number(i)) + '\n';
        QVERIFY(writeText(m_dir.filePath(QStringLiteral("flood.txt")), lines));
        QString error;
        // With -l the publisher sends each line of its input as one message, here from the file,
        // so the whole flood uses a single connection.
        QVERIFY2(m_broker->publish({QStringLiteral("-t"), baphTopic, QStringLiteral("-l")}, &error,
                                   m_dir.filePath(QStringLiteral("flood.txt"))),
                 qPrintable(error));

        // Then one good message on another boss: once it is applied, all
        // before it were read.
        const int drake = slotOf(a->model(), QStringLiteral("Drake"));
        // The action time is now and the kill a second earlier, which is an ordinary action from a
        // member not otherwise present.
        QVERIFY(m_broker->publish({QStringLiteral("-t"), root + QStringLiteral("boss/drake"), QStringLiteral("-m"),
                                   QString::fromUtf8(valid(QStringLiteral("Drake"), now - 1, now, QStringLiteral("Sentinel")))}));
        // The limit is longer than Deadline because both members have to work through the 10 000
        // messages first.
        QTRY_VERIFY_WITH_TIMEOUT(a->model().isRunning(drake) && b->model().isRunning(drake), 120000);
        // The flood alone accounts for 10 000 refusals; the single messages before it can add to
        // that, so the count is a lower bound.
        QVERIFY(a->sync().rejectedCount() >= 10000);
        QVERIFY(b->sync().rejectedCount() >= 10000);
        QVERIFY(!a->sync().members().contains(QString(5000, u'x')));

        QStringList afterA = snapshot(*a);
        QStringList afterB = snapshot(*b);
        // The last message was meant to change Drake, so that one line is set back and every other
        // slot has to match exactly.
        afterA[drake] = beforeA[drake];
        afterB[drake] = beforeB[drake];
        QCOMPARE(afterA, beforeA);
        QCOMPARE(afterB, beforeB);
        // Bad messages must not cost a member its connection either.
        QVERIFY(connected(*a) && connected(*b));
    }

    // TLS with verification: the test's CA given as CA file connects; the
    // system's CAs do not know it, which the status says.
    void tls_data()
    {
        QTest::addColumn<bool>("ownCa");
        QTest::newRow("CA file") << true;
        QTest::newRow("system CAs") << false;
    }

    void tls()
    {
        QFETCH(bool, ownCa);
        // init() has already started a broker without TLS. The assignment destroys it, and TLS is
        // switched on before the new one starts.
        m_broker = std::make_unique<Broker>();
        QString error;
        QVERIFY2(m_broker->enableTls(&error), qPrintable(error));
        QVERIFY2(m_broker->start(&error), qPrintable(error));
        // Both are created offline because the helper's own connectTo() would pass the port alone,
        // without the TLS options.
        auto a = member(newStoreFile(), QStringLiteral("Alice"), m_clockA, false);
        auto b = member(newStoreFile(), QStringLiteral("Bob"), m_clockB, false);
        a->connectTo(m_broker->port(), Password, true, ownCa ? m_broker->caFile() : QString());
        // Bob is given the CA file in both rows, so just Alice's choice differs between them.
        b->connectTo(m_broker->port(), Password, true, m_broker->caFile());
        if (!ownCa) {
            QTRY_VERIFY_WITH_TIMEOUT(a->sync().statusText().startsWith(QStringLiteral("Chyba TLS: ")), Deadline);
            // The reason after the prefix is not compared, only required to be there, so the text
            // must say more than that TLS failed.
            QVERIFY(a->sync().statusText().size() > QStringLiteral("Chyba TLS: ").size());
            // Without a connection there is nothing to share, so this row ends here.
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(connected(*a) && connected(*b), Deadline);
        const int slot = slotOf(a->model(), QStringLiteral("Eddga"));
        // The kill shows that messages pass over the encrypted connection, beyond the connection
        // being made.
        a->kill(slot, m_clockA.now() - 7);
        QTRY_COMPARE_WITH_TIMEOUT(b->model().countdown(slot).killTime, m_clockA.now() - 7, Deadline);
    }

    void connectionFailures_data()
    {
        QTest::addColumn<bool>("wrongPassword");
        QTest::addColumn<QString>("status");
        QTest::newRow("wrong password") << true << QStringLiteral("Nesprávné jméno nebo heslo");
        QTest::newRow("unreachable") << false << QStringLiteral("Server je nedostupný");
    }

    void connectionFailures()
    {
        QFETCH(bool, wrongPassword);
        QFETCH(QString, status);
        Member a(newStoreFile(), QStringLiteral("Alice"), m_clockA);
        QSignalSpy changes(&a.sync(), &GuildSync::statusChanged);
        // A wrong password reaches the running broker and is refused there. The other row needs a
        // port where nobody listens, so that the connection itself fails.
        if (wrongPassword)
            a.connectTo(m_broker->port(), QStringLiteral("spatne"));
        else
            a.connectTo(freePort());
        QTRY_COMPARE_WITH_TIMEOUT(a.sync().statusText(), status, Deadline);
        // Both failures give the same status value; the text is what tells them apart.
        QCOMPARE(a.sync().status(), GuildSync::Status::Disconnected);
        // Still sharing offline: a kill goes to the outbox, and the model runs.
        const int slot = slotOf(a.model(), QStringLiteral("Eddga"));
        a.kill(slot, m_clockA.now());
        QVERIFY(a.model().isRunning(slot));
        // The kill is kept for later although this member has not been connected at all.
        QCOMPARE(a.guildStore().outbox().size(), size_t(1));
        // Stopping is a state of its own: Off means no sharing, while Disconnected means sharing
        // goes on and waits for the server.
        a.sync().stop();
        QCOMPARE(a.sync().status(), GuildSync::Status::Off);
    }

    // A store that refuses writes is said in the status on either side: an
    // action received that cannot be kept, and an own action that cannot be
    // shared. The connection stays. What was refused is applied once writes
    // work again: after an own action, or at the next periodic try (writes
    // of the window do not pass through guild sharing).
    void storeFailuresShowInTheStatus_data()
    {
        QTest::addColumn<bool>("ownAction");
        QTest::newRow("after an own action") << true;
        QTest::newRow("periodic try") << false;
    }

    void storeFailuresShowInTheStatus()
    {
        QFETCH(bool, ownAction);
        auto a = member(newStoreFile(), QStringLiteral("Alice"), m_clockA);
        auto b = member(newStoreFile(), QStringLiteral("Bob"), m_clockB);
        QTRY_VERIFY_WITH_TIMEOUT(connected(*a) && connected(*b), Deadline);
        const auto refuseWrites = [](Member &m) {
            QCOMPARE(sqlite3_exec(m.database().connection(), "PRAGMA query_only = 1", nullptr, nullptr, nullptr),
                     SQLITE_OK);
        };

        const int baph = slotOf(a->model(), QStringLiteral("Baphomet"));
        refuseWrites(*b);
        a->kill(baph, m_clockA.now() - 100);
        QTRY_VERIFY_WITH_TIMEOUT(b->sync().statusText().contains(QStringLiteral("sdílené akce nelze uložit")),
                                 Deadline);
        QVERIFY(!b->model().isRunning(baph));
        QCOMPARE(b->sync().status(), GuildSync::Status::Connected);

        // A second refused action is kept too, and not said again.
        QSignalSpy said(&b->sync(), &GuildSync::statusChanged);
        const int eddga = slotOf(a->model(), QStringLiteral("Eddga"));
        m_clockA.advance(1);
        a->kill(eddga, m_clockA.now() - 50);
        QTRY_COMPARE_WITH_TIMEOUT(b->sync().refusedCount(), 2, Deadline);
        QVERIFY(!b->model().isRunning(eddga));
        // Space comes back: the next write that succeeds (an own kill here)
        // brings both in, stored.
        QCOMPARE(sqlite3_exec(b->database().connection(), "PRAGMA query_only = 0", nullptr, nullptr, nullptr),
                 SQLITE_OK);
        if (ownAction)
            b->kill(slotOf(b->model(), QStringLiteral("Hatii")), m_clockB.now() - 5);
        QTRY_VERIFY_WITH_TIMEOUT(b->model().isRunning(baph) && b->model().isRunning(eddga),
                                 ownAction ? Deadline : GuildSync::StoreRetryMs + Deadline);
        QCOMPARE(b->storedKill(baph), std::optional<qint64>(m_clockA.now() - 101));
        QCOMPARE(b->storedKill(eddga), std::optional<qint64>(m_clockA.now() - 50));
        QCOMPARE(b->guildStore().lastAction(eddga)->player, QStringLiteral("Alice"));
        QCOMPARE(b->sync().refusedCount(), 0);
        QVERIFY(!b->sync().statusText().contains(QStringLiteral("nelze uložit")));
        for (const QList<QVariant> &change : std::as_const(said))
            QVERIFY(!change.at(1).toString().contains(QStringLiteral("nelze uložit")));

        refuseWrites(*a);
        const int drake = slotOf(a->model(), QStringLiteral("Drake"));
        a->model().kill(drake, m_clockA.now());
        QVERIFY(a->sync().statusText().contains(QStringLiteral("akci nelze sdílet")));
        QCOMPARE(a->sync().status(), GuildSync::Status::Connected);
    }

    // "Po restartu" goes out as one halved kill per tile, and the other
    // member shows the same windows.
    void restartSharedWithItsHalving()
    {
        auto a = member(newStoreFile(), QStringLiteral("Alice"), m_clockA);
        auto b = member(newStoreFile(), QStringLiteral("Bob"), m_clockB);
        // A third client sees each message on the way, which the two members' final states cannot
        // show.
        Listener listener(m_broker->port());
        QTRY_VERIFY_WITH_TIMEOUT(connected(*a) && connected(*b) && listener.client.isConnected(), Deadline);
        const int baph = slotOf(a->model(), QStringLiteral("Baphomet"));
        a->kill(baph, m_clockA.now() - 600);  // running before: replaced, not reset first
        QTRY_VERIFY_WITH_TIMEOUT(b->model().isRunning(baph), Deadline);
        // The first kill may reach the listener after it reached Bob. Clearing the list before it
        // arrives would count it among the messages of the restart.
        QTRY_VERIFY_WITH_TIMEOUT(!listener.topics.isEmpty(), Deadline);
        listener.topics.clear();

        // Both clocks move together: the restart becomes newer than the kill before it, and both
        // members work out their windows from the same present time.
        m_clockA.advance(30);
        m_clockB.advance(30);
        a->restart();
        QList<int> shared;
        // A restart also covers tiles that are not shared; those change on Alice's side alone and
        // give no message.
        for (const int slot : a->model().restartableSlots()) {
            if (a->sync().isShared(slot))
                shared.append(slot);
        }
        // A tile that was already running takes part in the restart too.
        QVERIFY(shared.contains(baph));
        // A reset sent ahead of the new kill would give Baphomet two messages.
        QTRY_COMPARE_WITH_TIMEOUT(listener.topics.size(), shared.size(), Deadline);
        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(shared.cbegin(), shared.cend(), [&](int slot) {
            return b->model().countdown(slot).killTime == m_clockA.now();
        }), Deadline);
        // The same kill time would give different windows if the halving were lost on the way, so
        // the label and the spawn time are compared as well.
        for (const int slot : std::as_const(shared)) {
            QCOMPARE(b->model().look(slot).windowLabel, a->model().look(slot).windowLabel);
            QCOMPARE(b->model().countdown(slot).spawnTime, a->model().countdown(slot).spawnTime);
        }
        // Every tile had exactly one message.
        listener.topics.removeDuplicates();
        // As many different topics as messages means that no tile was sent twice and none was left
        // out.
        QCOMPARE(listener.topics.size(), shared.size());
    }

    // A kill with "halved": true on a fixed boss runs, and is stored, at the
    // full respawn: a fixed respawn is never halved.
    void halvedKillOfFixedBossRunsFull()
    {
        auto b = member(newStoreFile(), QStringLiteral("Bob"), m_clockB);
        QTRY_VERIFY_WITH_TIMEOUT(connected(*b), Deadline);
        const int gw = slotOf(b->model(), QStringLiteral("GW"));
        QVERIFY(b->model().settings(gw).fixed);
        const qint64 now = m_clockB.now();
        GuildAction action{QStringLiteral("GW"), now - 60, now, QStringLiteral("Mallory")};
        action.halved = true;
        const QString topic = QStringLiteral("quorvantel/v1/%1/boss/gw").arg(Guild);
        QVERIFY(m_broker->publish({QStringLiteral("-t"), topic, QStringLiteral("-m"),
                                   QString::fromUtf8(GuildPayload::encode(action))}));
        QTRY_VERIFY_WITH_TIMEOUT(b->model().isRunning(gw), Deadline);
        QVERIFY(!b->model().isHalved(gw));
        QCOMPARE(b->model().countdown(gw).spawnTime, now - 60 + qint64(b->model().settings(gw).respawnMinutes) * 60);
        QVERIFY(!b->settings().load(b->model().count()).slots[gw].halved);
    }

    // "Upravit" and "Původní" clear a tile here only; a kill made while the
    // other member edits that tile is there once editing ends.
    void editingStaysLocalAndKeepsRemoteKills()
    {
        auto a = member(newStoreFile(), QStringLiteral("Alice"), m_clockA);
        auto b = member(newStoreFile(), QStringLiteral("Bob"), m_clockB);
        QTRY_VERIFY_WITH_TIMEOUT(connected(*a) && connected(*b), Deadline);
        const int baph = slotOf(a->model(), QStringLiteral("Baphomet"));
        const int drake = slotOf(a->model(), QStringLiteral("Drake"));
        const int eddga = slotOf(a->model(), QStringLiteral("Eddga"));
        const qint64 killed = m_clockA.now() - 100;
        a->kill(baph, killed);
        QTRY_VERIFY_WITH_TIMEOUT(b->model().isRunning(baph), Deadline);
        // The kill leaves A's outbox when the broker acknowledges it, which
        // may come after B has it.
        QTRY_VERIFY_WITH_TIMEOUT(a->guildStore().outbox().empty(), Deadline);

        // This ends with Alice's tile cleared, which in the model looks like a reset; the empty
        // outbox below shows it was not shared as one.
        a->editThenOriginal(baph);
        QVERIFY(!a->model().isRunning(baph));
        QVERIFY(a->guildStore().outbox().empty());
        // B edits Eddga while A kills it, then A kills Drake: once Drake is
        // on B, everything before it was read.
        b->model().setEditing(eddga, true);
        // The clock moves before each kill, so the kills of Eddga and Drake have different action
        // times.
        m_clockA.advance(1);
        a->kill(eddga, m_clockA.now() - 20);
        m_clockA.advance(1);
        a->kill(drake, m_clockA.now() - 10);
        QTRY_VERIFY_WITH_TIMEOUT(b->model().isRunning(drake), Deadline);
        // Bob keeps the kill with its first time, since Alice clearing her own tile is no action
        // for the guild.
        QVERIFY(b->model().isRunning(baph));
        QCOMPARE(b->model().countdown(baph).killTime, killed);
        // Eddga's kill has been read by now but is held back as long as Bob edits that tile.
        QVERIFY(!b->model().isRunning(eddga));

        // "Uložit": editing ends and the kill is applied, stored as well.
        b->model().setEditing(eddga, false);
        // Alice sends nothing more, so the kill has to come from what Bob kept while editing.
        QTRY_VERIFY_WITH_TIMEOUT(b->model().isRunning(eddga), Deadline);
        // Eddga was killed 20 seconds before the clock's time then, and the clock has moved on by
        // one second since, hence 21.
        QCOMPARE(b->model().countdown(eddga).killTime, m_clockA.now() - 21);
        QCOMPARE(b->storedKill(eddga), std::optional<qint64>(m_clockA.now() - 21));
    }

    // A retained message far over the size limit is never delivered: the
    // server drops it, so it never reaches memory here.
    void oversizedRetainedNeverInMemory()
    {
        const QString big = m_dir.filePath(QStringLiteral("big.bin"));
        // The 40 MiB are five times the growth allowed below, so even one copy of the message in
        // memory would be noticed.
        QVERIFY(writeText(big, QByteArray(qsizetype(40) * 1024 * 1024, 'x')));
        const QString root = QStringLiteral("quorvantel/v1/%1/").arg(Guild);
        QString error;
        // With -r the broker is asked to retain the message, and -f takes the whole file as one
        // payload.
        QVERIFY2(m_broker->publish({QStringLiteral("-r"), QStringLiteral("-t"), root + QStringLiteral("boss/baphomet"),
                                    QStringLiteral("-f"), big}, &error),
                 qPrintable(error));
        const qint64 now = m_clockA.now();
        // A small retained message on another boss shows when the member is receiving what the
        // broker kept.
        QVERIFY(m_broker->publish({QStringLiteral("-r"), QStringLiteral("-t"), root + QStringLiteral("boss/drake"),
                                   QStringLiteral("-m"),
                                   QString::fromUtf8(GuildPayload::encode(GuildAction{QStringLiteral("Drake"), now - 5, now, QStringLiteral("Old")}))}));

        // The file's content was held in this process a moment ago and is part of the peak so far.
        // Without the reset a second 40 MiB could hide below that peak.
        QVERIFY(resetPeak());
        const qint64 before = peakKib();
        auto a = member(newStoreFile(), QStringLiteral("Alice"), m_clockA);
        const int drake = slotOf(a->model(), QStringLiteral("Drake"));
        QTRY_VERIFY_WITH_TIMEOUT(a->model().isRunning(drake), Deadline);
        // The peak is compared, not the present use, so a message that was received and freed
        // again still counts.
        const qint64 grown = peakKib() - before;
        // Both numbers are in KiB, so the limit is 8 MiB; it leaves room for what the member
        // itself needs.
        QVERIFY2(grown < qint64(8) * 1024, qPrintable(QStringLiteral("peak grew by %1 KiB").arg(grown)));
        QVERIFY(connected(*a));
    }

    // 5000 messages on one boss: the burst comes down to its winner, stored
    // and applied a few times, not 5000.
    void floodCoalesces()
    {
        auto a = member(newStoreFile(), QStringLiteral("Alice"), m_clockA);
        QTRY_VERIFY_WITH_TIMEOUT(connected(*a), Deadline);
        const int baph = slotOf(a->model(), QStringLiteral("Baphomet"));
        const int drake = slotOf(a->model(), QStringLiteral("Drake"));
        QSignalSpy applied(&a->sync(), &GuildSync::remoteApplied);
        const qint64 now = m_clockA.now();
        constexpr int Messages = 5000;
        QByteArray lines;
        for (int i = 0; i < Messages; ++i) {
            // Each message is one second newer than the one before, from now - 5000 to now - 1, so
            // the last one wins and none lies in the future. The kill time grows by a second every
            // two messages.
            GuildAction action{QStringLiteral("Baphomet"), now - 3000 + i / 2, now - Messages + i, QStringLiteral("Flood")};
            lines += GuildPayload::encode(action) + '\n';
        }
        QVERIFY(writeText(m_dir.filePath(QStringLiteral("flood.txt")), lines));
        // The topic is made from the same player name that the payload carries, so the messages
        // count as that player's own.
        const QString topic = GuildPayload::bossTopic(Guild, QStringLiteral("Baphomet"), User, QStringLiteral("Flood"));
        QString error;
        QVERIFY2(m_broker->publish({QStringLiteral("-t"), topic, QStringLiteral("-l")}, &error,
                                   m_dir.filePath(QStringLiteral("flood.txt"))),
                 qPrintable(error));
        // Published once the flood has been handed over, so that Drake on the tile marks the end
        // of the wait.
        QVERIFY(m_broker->publish({QStringLiteral("-t"), GuildPayload::bossTopic(Guild, QStringLiteral("Drake"), User, QStringLiteral("Flood")),
                                   QStringLiteral("-m"),
                                   QString::fromUtf8(GuildPayload::encode(GuildAction{QStringLiteral("Drake"), now - 1, now, QStringLiteral("Flood")}))}));
        QTRY_VERIFY_WITH_TIMEOUT(a->model().isRunning(drake), 120000);
        // The last message has i = 4999, and 4999 / 2 is 2499 in whole numbers, so the winning
        // kill is at now - 501.
        QCOMPARE(a->model().countdown(baph).killTime, now - 3000 + (Messages - 1) / 2);
        QCOMPARE(a->guildStore().lastAction(baph)->at, now - 1);
        // The limit is 500 signals, counted over all slots, so Drake's kill is among them.
        QVERIFY2(applied.size() < Messages / 10, qPrintable(QString::number(applied.size())));
    }

    // A damaged or hostile outbox: counters at their top, an entry a month
    // old, one for a boss nobody has. It connects, sends nothing stale and
    // ends empty.
    void hostileOutbox()
    {
        const QString file = newStoreFile();
        const qint64 now = m_clockA.now();
        {
            // The block closes the database before the member opens the same file, so the member
            // meets these entries as if left by an earlier run.
            StoreDatabase database(file);
            SettingsStore settings(database);
            settings.checkVersion(nullptr);
            Registry registry(database);
            const QString old = StoreLayout::RootKey + QStringLiteral("\\cech\\fronta");
            QVERIFY(StoreLayout::openForWrite(registry, old));
            registry.WriteInteger(QStringLiteral("prvni"), 0);
            // The counters cover nearly the whole 32-bit range, so connecting must not depend on
            // walking through it.
            registry.WriteInteger(QStringLiteral("dalsi"), qint32(0xFFFFFFFFu));
            // The name is five below the upper counter: 4294967295 - 5. Its action and kill are 40
            // days old, too old to be shared now.
            registry.WriteString(QStringLiteral("4294967290"),
                                 QStringLiteral("quorvantel/v1/draci/boss/baphomet\n")
                                     + QString::fromUtf8(GuildPayload::encode(GuildAction{QStringLiteral("Baphomet"), now - qint64(40) * 86400, now - qint64(40) * 86400, QStringLiteral("Alice")})));
            const QString outbox = StoreLayout::RootKey + QStringLiteral("\\cech\\odchozi");
            QVERIFY(StoreLayout::openForWrite(registry, outbox));
            // The payload is well formed and recent; what is wrong is the boss, which no tile has.
            registry.WriteString(QStringLiteral("3"), QStringLiteral("x\n")
                                     + QString::fromUtf8(GuildPayload::encode(GuildAction{QStringLiteral("Pikachu"), now, now, QStringLiteral("Alice")})));
            // The payload is fine but the stored topic is not one of the guild's, so arrival at
            // Bob shows that the stored topic is not used for sending.
            registry.WriteString(QStringLiteral("4"), QStringLiteral("anything/at/all\n")
                                     + QString::fromUtf8(GuildPayload::encode(GuildAction{QStringLiteral("Drake"), now - 9, now - 2, QStringLiteral("Alice")})));
        }
        auto b = member(newStoreFile(), QStringLiteral("Bob"), m_clockB);
        auto a = member(file, QStringLiteral("Alice"), m_clockA);
        QTRY_VERIFY_WITH_TIMEOUT(connected(*a) && connected(*b), Deadline);
        // The valid entry goes out on A's own topic; the others are dropped.
        const int drake = slotOf(b->model(), QStringLiteral("Drake"));
        QTRY_VERIFY_WITH_TIMEOUT(b->model().isRunning(drake), Deadline);
        // The kill time comes from the entry as it was stored, not from the moment it was sent.
        QCOMPARE(b->model().countdown(drake).killTime, now - 9);
        QTRY_VERIFY_WITH_TIMEOUT(a->guildStore().outbox().empty(), Deadline);
        // Checked when Alice's outbox is empty, so the old kill was dropped and is not still
        // waiting to be sent.
        QVERIFY(!b->model().isRunning(slotOf(b->model(), QStringLiteral("Baphomet"))));
    }

    // A member writing under its own login with another member's player
    // name is shown with its login, in what is applied and in the list.
    void anotherLoginIsShownWithTheName()
    {
        auto a = std::make_unique<Member>(newStoreFile(), QStringLiteral("Alice"), m_clockA, QStringLiteral("alice"));
        auto m = std::make_unique<Member>(newStoreFile(), QStringLiteral("Alice"), m_clockB, QStringLiteral("bob"));
        a->connectTo(m_broker->port());
        m->connectTo(m_broker->port());
        QTRY_VERIFY_WITH_TIMEOUT(connected(*a) && connected(*m), Deadline);
        QTRY_COMPARE_WITH_TIMEOUT(a->sync().members(), (QStringList{"Alice", "Alice (bob)"}), Deadline);
        QSignalSpy applied(&a->sync(), &GuildSync::remoteApplied);
        QSignalSpy modelApplied(&a->model(), &SlotModel::remoteActionApplied);
        const int drake = slotOf(a->model(), QStringLiteral("Drake"));
        m->kill(drake, m_clockB.now() - 7);
        QTRY_VERIFY_WITH_TIMEOUT(a->model().isRunning(drake), Deadline);
        QCOMPARE(a->model().killedBy(drake), QStringLiteral("Alice (bob)"));
        QCOMPARE(applied.size(), 1);
        QCOMPARE(applied.at(0).at(1).toString(), QStringLiteral("Alice (bob)"));
        QCOMPARE(modelApplied.size(), 1);
        QCOMPARE(modelApplied.at(0).at(1).toString(), QStringLiteral("Alice (bob)"));
        // The order of actions still goes by the player name itself.
        QCOMPARE(a->guildStore().lastAction(drake)->player, QStringLiteral("Alice"));
    }

    // 1000 retained presence names under one login: that login keeps a few,
    // the newest, and members who join later are listed.
    void presenceFloodIsBoundedPerLogin()
    {
        MqttClient flooder;
        int confirmed = 0;
        QObject::connect(&flooder, &MqttClient::published, &flooder, [&](int) { ++confirmed; });
        MqttClient::Options options;
        options.host = QStringLiteral("127.0.0.1");
        options.port = m_broker->port();
        options.user = QStringLiteral("bob");
        options.password = Password;
        flooder.start(options);
        QTRY_VERIFY_WITH_TIMEOUT(flooder.isConnected(), Deadline);
        constexpr int Names = 1000;
        for (int i = 0; i < Names; ++i) {
            const QString name = QStringLiteral("Fake%1").arg(i, 4, 10, QLatin1Char('0'));
            QVERIFY(flooder.publish(GuildPayload::presenceTopic(Guild, QStringLiteral("bob"), name), name.toUtf8(), 1,
                                    true) >= 0);
        }
        QTRY_COMPARE_WITH_TIMEOUT(confirmed, Names, 120000);
        flooder.stop();

        auto a = std::make_unique<Member>(newStoreFile(), QStringLiteral("Alice"), m_clockA, QStringLiteral("alice"));
        a->connectTo(m_broker->port());
        QTRY_VERIFY_WITH_TIMEOUT(a->sync().members().contains(QStringLiteral("Alice")), Deadline);
        auto c = member(newStoreFile(), QStringLiteral("Cyril"), m_clockC);
        QTRY_VERIFY_WITH_TIMEOUT(a->sync().members().contains(QStringLiteral("Cyril (clen)")), Deadline);
        const QStringList members = a->sync().members();
        const auto flood = std::count_if(members.cbegin(), members.cend(),
                                         [](const QString &name) { return name.endsWith(QStringLiteral(" (bob)")); });
        QCOMPARE(flood, qsizetype(GuildSync::MaxPresencePerLogin));
        // A name of that login arriving now is listed too (the newest kept).
        QString error;
        QVERIFY2(m_broker->publish({QStringLiteral("-r"), QStringLiteral("-t"),
                                    GuildPayload::presenceTopic(Guild, QStringLiteral("bob"), QStringLiteral("Bob")),
                                    QStringLiteral("-m"), QStringLiteral("Bob")}, &error, {}, QStringLiteral("bob")),
                 qPrintable(error));
        QTRY_VERIFY_WITH_TIMEOUT(a->sync().members().contains(QStringLiteral("Bob")), Deadline);
        QVERIFY(a->sync().members().size() <= GuildSync::MaxPresencePerLogin + 2);
    }

    // "halved" on a fixed tile changes nothing: it runs its full time; a
    // random tile takes the halving.
    void halvedOnlyForRandomTiles_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("fixed");
        QTest::newRow("fixed GW") << "GW" << true;
        QTest::newRow("random Baphomet") << "Baphomet" << false;
    }

    void halvedOnlyForRandomTiles()
    {
        QFETCH(QString, caption);
        QFETCH(bool, fixed);
        auto a = member(newStoreFile(), QStringLiteral("Alice"), m_clockA);
        QTRY_VERIFY_WITH_TIMEOUT(connected(*a), Deadline);
        const int slot = slotOf(a->model(), caption);
        QCOMPARE(a->model().settings(slot).fixed, fixed);
        const qint64 now = m_clockA.now();
        GuildAction action{caption, now - 60, now, QStringLiteral("Zed")};
        action.halved = true;
        QString error;
        QVERIFY2(m_broker->publish({QStringLiteral("-t"), GuildPayload::bossTopic(Guild, caption, User, QStringLiteral("Zed")),
                                    QStringLiteral("-m"), QString::fromUtf8(GuildPayload::encode(action))}, &error),
                 qPrintable(error));
        QTRY_VERIFY_WITH_TIMEOUT(a->model().isRunning(slot), Deadline);
        const qint32 minutes = a->model().settings(slot).respawnMinutes;
        QCOMPARE(a->model().countdown(slot).spawnTime, respawnWindow(now - 60, minutes, fixed, !fixed).spawnTime);
        QCOMPARE(a->model().isHalved(slot), !fixed);
    }

    // Past the senders logged one by one, rejects are counted per reason
    // and said in one line a minute, never dropped silently.
    void rejectsPastTheLoggedSendersAreCounted()
    {
        auto a = member(newStoreFile(), QStringLiteral("Alice"), m_clockA);
        QTRY_VERIFY_WITH_TIMEOUT(connected(*a), Deadline);
        static QStringList *lines = nullptr;
        QStringList captured;
        lines = &captured;
        static QtMessageHandler previous = nullptr;
        previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &text) {
            if (lines && text.startsWith(QStringLiteral("guild: ")))
                lines->append(text);
            else if (previous)
                previous(type, context, text);
        });
        const auto restore = qScopeGuard([] {
            qInstallMessageHandler(previous);
            lines = nullptr;
        });

        // Distinct senders, each with a moment long past.
        constexpr int Senders = GuildSync::MaxWarnedSenders + 44;
        QByteArray flood;
        for (int i = 0; i < Senders; ++i)
            flood += GuildPayload::encode(GuildAction{QStringLiteral("Baphomet"), std::nullopt, 0,
                                                      QStringLiteral("F%1").arg(i)}) + '\n';
        QVERIFY(writeText(m_dir.filePath(QStringLiteral("senders.txt")), flood));
        const QString baphTopic = QStringLiteral("quorvantel/v1/%1/boss/baphomet").arg(Guild);
        QString error;
        QVERIFY2(m_broker->publish({QStringLiteral("-t"), baphTopic, QStringLiteral("-l")}, &error,
                                   m_dir.filePath(QStringLiteral("senders.txt"))),
                 qPrintable(error));
        const qint64 now = m_clockA.now();
        const int drake = slotOf(a->model(), QStringLiteral("Drake"));
        QVERIFY(m_broker->publish({QStringLiteral("-t"), QStringLiteral("quorvantel/v1/%1/boss/drake").arg(Guild),
                                   QStringLiteral("-m"),
                                   QString::fromUtf8(GuildPayload::encode(GuildAction{QStringLiteral("Drake"), now - 1, now, QStringLiteral("Sentinel")}))}));
        QTRY_VERIFY_WITH_TIMEOUT(a->model().isRunning(drake), Deadline);
        QCOMPARE(a->sync().rejectedCount(), Senders);
        const auto oneByOne = std::count_if(captured.cbegin(), captured.cend(), [](const QString &line) {
            return line.startsWith(QStringLiteral("guild: ignored a message"));
        });
        QCOMPARE(oneByOne, qsizetype(GuildSync::MaxWarnedSenders));

        // A minute later the next reject brings the count of the minute.
        m_clockA.advance(GuildSync::RejectSummarySeconds);
        QVERIFY(m_broker->publish({QStringLiteral("-t"), baphTopic, QStringLiteral("-m"), QStringLiteral("not json")}));
        QTRY_VERIFY_WITH_TIMEOUT(std::any_of(captured.cbegin(), captured.cend(), [](const QString &line) {
            return line == QStringLiteral("guild: ignored 45 more messages in the last minute: "
                                          "1 not a JSON object, 44 moment out of range");
        }), Deadline);
    }

    // The broker loses its retained messages (restarted without its
    // persistence file): once reconnected, a member publishes its own newest
    // action of each boss again, so a member joining later still gets it.
    void retainedLostAreSentAgain()
    {
        auto a = member(newStoreFile(), QStringLiteral("Alice"), m_clockA);
        QTRY_VERIFY_WITH_TIMEOUT(connected(*a), Deadline);
        const int baph = slotOf(a->model(), QStringLiteral("Baphomet"));
        const int drake = slotOf(a->model(), QStringLiteral("Drake"));
        a->kill(drake, m_clockA.now() - 300);
        m_clockA.advance(1);
        a->restart();  // halved kills on every random tile, Baphomet among them
        QVERIFY(a->model().isHalved(baph));
        QTRY_VERIFY_WITH_TIMEOUT(a->guildStore().outbox().empty(), Deadline);
        // Another login's kill under Alice's player name is not Alice's to
        // send again.
        const int eddga = slotOf(a->model(), QStringLiteral("Eddga"));
        {
            Member other(newStoreFile(), QStringLiteral("Alice"), m_clockB, QStringLiteral("bob"));
            other.connectTo(m_broker->port());
            QTRY_VERIFY_WITH_TIMEOUT(connected(other), Deadline);
            m_clockB.set(m_clockA.now() + 1);
            other.kill(eddga, m_clockB.now() - 30);
            QTRY_COMPARE_WITH_TIMEOUT(a->model().killedBy(eddga), QStringLiteral("Alice (bob)"), Deadline);
        }

        m_broker->stop();
        QVERIFY(QDir(m_broker->path(QStringLiteral("data"))).removeRecursively());
        QVERIFY(QDir().mkpath(m_broker->path(QStringLiteral("data"))));
        QString error;
        QVERIFY2(m_broker->start(&error), qPrintable(error));
        QTRY_VERIFY_WITH_TIMEOUT(connected(*a), Deadline);

        auto c = member(newStoreFile(), QStringLiteral("Cyril"), m_clockC);
        m_clockC.set(m_clockA.now());
        QTRY_VERIFY_WITH_TIMEOUT(c->model().isRunning(baph) && c->model().isRunning(drake), Deadline);
        QCOMPARE(c->model().countdown(drake).killTime, a->model().countdown(drake).killTime);
        QCOMPARE(c->model().countdown(baph).killTime, a->model().countdown(baph).killTime);
        QCOMPARE(c->model().countdown(baph).spawnTime, a->model().countdown(baph).spawnTime);
        QCOMPARE(c->model().killedBy(baph), QStringLiteral("Alice (clen)"));
        QVERIFY(!c->model().isRunning(eddga));
    }

    // With a login per member, the server's ACL keeps each to its own
    // topics: Bob cannot kill as Alice nor clear her presence, and a
    // payload that names Alice on Bob's topic is refused.
    void memberCannotWriteAsAnother()
    {
        // Built directly because the member() helper takes no login; here each member needs its
        // own for the ACL to tell them apart.
        auto a = std::make_unique<Member>(newStoreFile(), QStringLiteral("Alice"), m_clockA, QStringLiteral("alice"));
        auto b = std::make_unique<Member>(newStoreFile(), QStringLiteral("Bob"), m_clockB, QStringLiteral("bob"));
        a->connectTo(m_broker->port());
        b->connectTo(m_broker->port());
        QTRY_VERIFY_WITH_TIMEOUT(connected(*a) && connected(*b), Deadline);
        // Both presences must be there first, or the attempt to clear Alice's would have nothing
        // to clear.
        QTRY_COMPARE_WITH_TIMEOUT(a->sync().members(), (QStringList{"Alice", "Bob"}), Deadline);
        const int baph = slotOf(a->model(), QStringLiteral("Baphomet"));
        const int drake = slotOf(a->model(), QStringLiteral("Drake"));
        const qint64 now = m_clockA.now();
        // The action is valid and recent, so whether it is refused depends only on who sends it
        // and on which topic.
        const QByteArray asAlice = GuildPayload::encode(GuildAction{QStringLiteral("Baphomet"), now - 5, now, QStringLiteral("Alice")});
        const QString bob = QStringLiteral("bob");
        QString error;
        // Published with Bob's login on Alice's topic. The call itself is expected to succeed; the
        // refusal shows in that the kill arrives nowhere.
        QVERIFY2(m_broker->publish({QStringLiteral("-r"), QStringLiteral("-t"),
                                    GuildPayload::bossTopic(Guild, QStringLiteral("Baphomet"), QStringLiteral("alice"), QStringLiteral("Alice")),
                                    QStringLiteral("-m"), QString::fromUtf8(asAlice)}, &error, {}, bob),
                 qPrintable(error));
        // With -r and -n this is an empty retained message, which in MQTT deletes the one the
        // broker keeps for the topic.
        QVERIFY(m_broker->publish({QStringLiteral("-r"), QStringLiteral("-t"),
                                   GuildPayload::presenceTopic(Guild, QStringLiteral("alice"), QStringLiteral("Alice")),
                                   QStringLiteral("-n")}, &error, {}, bob));
        // Bob may write to this topic, so the broker passes the message on and the receiving
        // member has to notice that the player does not fit the topic.
        QVERIFY(m_broker->publish({QStringLiteral("-t"),
                                   GuildPayload::bossTopic(Guild, QStringLiteral("Baphomet"), bob, QStringLiteral("Bob")),
                                   QStringLiteral("-m"), QString::fromUtf8(asAlice)}, &error, {}, bob));
        // Then Bob's honest kill: once it is in, all before it were read.
        b->kill(drake, now - 7);
        QTRY_VERIFY_WITH_TIMEOUT(a->model().isRunning(drake), Deadline);
        // With the matching name on his own topic Bob's kill is accepted, so the rule does not
        // shut out honest messages.
        QCOMPARE(a->model().killedBy(drake), QStringLiteral("Bob"));
        QVERIFY(!a->model().isRunning(baph));
        QVERIFY(!b->model().isRunning(baph));
        // Alice is still listed, so the empty message did not remove her presence.
        QCOMPARE(b->sync().members(), (QStringList{"Alice", "Bob"}));
        // What the broker refuses does not reach Alice, so the refusal counted here is the payload
        // with her name on Bob's topic.
        QVERIFY(a->sync().rejectedCount() >= 1);
    }
};

// The clients and the QTRY waits need an event loop, which the QCoreApplication made here provides
// without a display.
QTEST_GUILESS_MAIN(TestGuildSync)
#include "tst_guildsync.moc"
