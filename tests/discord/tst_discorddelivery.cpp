// Posting to Discord against a local stand-in of the webhook (a loopback HTTP
// server answering as Discord does) with the real parts: the model, an SQLite
// store file, the channel and its worker thread; guild members talk through
// a real mosquitto broker.

#include "GuildTestSupport.h"
#include "WebhookStandIn.h"

#include "discord/DiscordChannel.h"
#include "discord/DiscordStore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

using namespace guildtest;
using namespace discordtest;

namespace {

// Milliseconds. An upper bound only: the QTRY macros return as soon as their condition holds, so a
// passing run doesn't wait this long.
constexpr int Deadline = 30000;

// Finds the first slot whose name equals the caption exactly, or gives -1.
int slotOf(SlotModel &model, const QString &caption)
{
    for (int slot = 0; slot < model.count(); ++slot) {
        if (model.settings(slot).name == caption)
            return slot;
    }
    return -1;
}

// A body that isn't a JSON object gives an empty object, so contentOf() returns an empty string
// and the comparison fails instead of crashing.
QJsonObject bodyOf(const Request &request)
{
    return QJsonDocument::fromJson(request.body).object();
}

QString contentOf(const Request &request)
{
    return bodyOf(request).value(QLatin1String("content")).toString();
}

// Reads the settings, changes the player and writes them all back, so the other guild settings
// keep their values.
void nameOwnPlayer(Member &member, const QString &player)
{
    GuildStore::Settings settings = member.guildStore().settings();
    settings.player = player;
    member.guildStore().writeSettings(settings);
}

} // namespace

// Each test builds its own server, store file and member, then the channel last. Locals are
// destroyed in reverse, so the channel goes before the member whose model and stores it was given,
// and before the server it posts to. Only the directory, the clock, the file counter and the
// problem list are shared between tests.
class TestDiscordDelivery : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    TestClock m_clock;
    // Not reset in init(), so a file name never comes back within a run and no test finds
    // another's stored messages.
    int m_files = 0;
    // Lines the channel reports through its callback. Tests count them to check that a failure is
    // told once, or not at all.
    QStringList m_problems;

    QString newStoreFile() { return m_dir.filePath(QStringLiteral("store%1.sqlite").arg(++m_files)); }

    // Builds a channel with default limits that is ready to post to the given webhook. Problems
    // land in m_problems, so the channel must not outlive this object.
    std::unique_ptr<DiscordChannel> channelOf(Member &member, const QString &url)
    {
        auto channel = std::make_unique<DiscordChannel>(member.model(), member.database(), member.guildStore(),
                                                        [this](const QString &text) { m_problems.append(text); });
        channel->setWebhook(DiscordWebhook::parse(url).url);
        return channel;
    }

private Q_SLOTS:
    void init()
    {
        // Qt Test runs init() before every test function and every data row, so problems from one
        // row don't count in the next.
        m_problems.clear();
        m_clock.set(QDateTime::currentSecsSinceEpoch());
    }

    // A kill posts one message naming the boss, its time and window, and the
    // player, soon; nothing more follows.
    void killPostsOneMessage()
    {
        WebhookStandIn server;
        QVERIFY(server.isListening());
        Member member(newStoreFile(), QStringLiteral("Karel"), m_clock);
        nameOwnPlayer(member, QStringLiteral("Karel"));
        const auto channel = channelOf(member, server.url());
        const int slot = slotOf(member.model(), QStringLiteral("Baphomet"));
        QVERIFY(slot >= 0);
        member.kill(slot, m_clock.now());
        // 2 seconds rather than Deadline, because this test also requires the post to come soon.
        QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), 1, 2000);
        const Request &request = server.requests().first();
        QCOMPARE(request.path, QByteArray("/api/webhooks/123456/tok-EN_x"));
        const SlotLook &look = member.model().look(slot);
        // The expected text takes its labels from the model itself, so it holds whatever the time
        // of the run.
        QCOMPARE(contentOf(request),
                 QStringLiteral("Baphomet %1 (Karel) · %2").arg(look.killLabel, look.windowLabel));
        // Absence can only be shown by waiting: a repeated post would arrive in this time and
        // raise the count.
        QTest::qWait(2500);
        QCOMPARE(server.requests().size(), 1);
        // A second store object on the same database sees what the channel left there; a delivered
        // message must be gone from the outbox.
        QVERIFY(DiscordStore(member.database()).outbox().empty());
        QVERIFY(m_problems.isEmpty());
    }

    // Several actions close together go as one post; a reset is posted as
    // one too.
    void closeActionsJoin()
    {
        WebhookStandIn server;
        Member member(newStoreFile(), QStringLiteral("Karel"), m_clock);
        const auto channel = channelOf(member, server.url());
        const int baphomet = slotOf(member.model(), QStringLiteral("Baphomet"));
        const int drake = slotOf(member.model(), QStringLiteral("Drake"));
        // The three calls follow each other without returning to the event loop, so they fall well
        // within one post.
        member.kill(baphomet, m_clock.now());
        member.kill(drake, m_clock.now());
        member.reset(baphomet);
        QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), 1, Deadline);
        const QStringList lines = contentOf(server.requests().first()).split(u'\n');
        // One line per action, in the order they were made. The reset adds a third line and
        // doesn't take back the kill of the same boss in the first.
        QCOMPARE(lines.size(), 3);
        QVERIFY(lines[0].startsWith(QStringLiteral("Baphomet zabit")));
        QVERIFY(lines[1].startsWith(QStringLiteral("Drake zabit")));
        QCOMPARE(lines[2], QStringLiteral("Baphomet zrušen"));
        QTest::qWait(1500);
        QCOMPARE(server.requests().size(), 1);
    }

    // The tile editors clearing a tile is no action of the player's.
    void editorsPostNothing()
    {
        WebhookStandIn server;
        Member member(newStoreFile(), QStringLiteral("Karel"), m_clock);
        const int slot = slotOf(member.model(), QStringLiteral("Baphomet"));
        // The kill comes before the channel exists, so any post seen below could only stem from
        // the edit.
        member.kill(slot, m_clock.now());
        const auto channel = channelOf(member, server.url());
        member.editThenOriginal(slot);
        QTest::qWait(2500);
        QCOMPARE(server.requests().size(), 0);
    }

    // A guild member's kill arriving over MQTT is posted by its author's
    // program, never again here; this member's own kill is.
    void guildMembersKillPostsNothing()
    {
        Broker broker;
        QString error;
        QVERIFY2(broker.start(&error), qPrintable(error));
        WebhookStandIn server;
        Member alice(newStoreFile(), QStringLiteral("Alice"), m_clock);
        Member bob(newStoreFile(), QStringLiteral("Bob"), m_clock);
        alice.connectTo(broker.port());
        bob.connectTo(broker.port());
        QTRY_VERIFY_WITH_TIMEOUT(alice.sync().status() == GuildSync::Status::Connected, Deadline);
        QTRY_VERIFY_WITH_TIMEOUT(bob.sync().status() == GuildSync::Status::Connected, Deadline);
        // Only Bob gets a channel, so whatever reaches the server was posted by his side.
        const auto channel = channelOf(bob, server.url());
        // The spy has to be in place before Alice's kill, or the signal could be missed.
        QSignalSpy applied(&bob.model(), &SlotModel::remoteActionApplied);
        const int slot = slotOf(alice.model(), QStringLiteral("Baphomet"));
        alice.kill(slot, m_clock.now());
        QTRY_COMPARE_WITH_TIMEOUT(applied.size(), 1, Deadline);
        // Shows the kill really reached Bob's model, so the silence that follows isn't just a lost
        // message. The slot number found in Alice's model serves for Bob's too, which relies on
        // both listing the bosses alike.
        QVERIFY(bob.model().isRunning(slot));
        QTest::qWait(2500);
        QCOMPARE(server.requests().size(), 0);
        // Bob's own action proves that his channel works, and its text is the reset alone: Alice's
        // kill was not held back and joined to it.
        bob.reset(slot);
        QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), 1, Deadline);
        QCOMPARE(contentOf(server.requests().first()), QStringLiteral("Baphomet zrušen"));
    }

    // A player's name pings nobody and shows as typed.
    void hostileNameReachesEscaped()
    {
        WebhookStandIn server;
        Member member(newStoreFile(), QStringLiteral("x"), m_clock);
        nameOwnPlayer(member, QStringLiteral("@everyone **x** <@123>"));
        const auto channel = channelOf(member, server.url());
        member.kill(slotOf(member.model(), QStringLiteral("Baphomet")), m_clock.now());
        QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), 1, Deadline);
        const QJsonObject body = bodyOf(server.requests().first());
        // Checked first because a missing key would also read as an empty array, and the
        // comparison below would pass without it. The empty parse list is what tells Discord to
        // resolve no mentions from the text.
        QVERIFY(body.value(QLatin1String("allowed_mentions")).toObject().contains(QLatin1String("parse")));
        QCOMPARE(body.value(QLatin1String("allowed_mentions")).toObject().value(QLatin1String("parse")).toArray(),
                 QJsonArray());
        const QString content = body.value(QLatin1String("content")).toString();
        // A zero-width space (U+200B) follows each @, and *, < and > get a backslash. So **x**
        // arrives as \*\*x\*\* and <@123> as \<@, the zero-width space, then 123\>. The doubled
        // backslashes here are C++ escapes for single ones.
        QVERIFY2(content.contains(QStringLiteral("(@\u200Beveryone \\*\\*x\\*\\* \\<@\u200B123\\>)")), qPrintable(content));
        QVERIFY(!content.contains(QStringLiteral("@everyone")));
        QVERIFY(!content.contains(QStringLiteral("**")));
    }

    // Rate limited or failing, the same message goes again once, after the
    // wait Discord asked for or the backoff.
    void retriedOnceAfterWait_data()
    {
        // Each row is the first answer and the shortest gap, in milliseconds, allowed between the
        // first and second request.
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("headers");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("waitMs");
        // Body and header disagree here: the expected minimum follows the body's 1.5 seconds, 1500
        // ms, not the header's 9.
        QTest::newRow("429 retry_after") << 429 << QByteArray("Retry-After: 9\r\n")
                                         << QByteArray(R"({"message":"You are being rate limited.","retry_after":1.5,"global":false})")
                                         << 1500;
        // With an empty body only the header gives the wait, in whole seconds: 2 becomes 2000 ms.
        QTest::newRow("429 Retry-After") << 429 << QByteArray("Retry-After: 2\r\n") << QByteArray() << 2000;
        // The server names no wait, so the minimum is the first backoff step of 1 second.
        QTest::newRow("500") << 500 << QByteArray() << QByteArray() << 1000;
        // A success that uses up the rate limit: nothing remains for 1.8 seconds, so the next
        // message may not go before 1800 ms.
        QTest::newRow("204, bucket empty") << 204 << QByteArray("X-RateLimit-Remaining: 0\r\nX-RateLimit-Reset-After: 1.8\r\n")
                                           << QByteArray() << 1800;
    }
    void retriedOnceAfterWait()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, headers);
        QFETCH(QByteArray, body);
        QFETCH(int, waitMs);
        WebhookStandIn server;
        // Just one scripted answer, so the second request gets the default 204 and ends the
        // exchange.
        server.script({status, headers, body, 0});
        Member member(newStoreFile(), QStringLiteral("x"), m_clock);
        const auto channel = channelOf(member, server.url());
        const int baphomet = slotOf(member.model(), QStringLiteral("Baphomet"));
        member.kill(baphomet, m_clock.now());
        QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), 1, Deadline);
        // The other rows get their second request from the retry; a delivered message isn't sent
        // again, so this row needs a new kill.
        if (status == 204) // delivered: the next message waits for the bucket
            member.kill(slotOf(member.model(), QStringLiteral("Drake")), m_clock.now());
        QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), 2, Deadline);
        // Both times are arrivals at the server. The first answer goes out after the first
        // arrival, so a wait counted from that answer can't make the gap shorter than waitMs.
        QVERIFY2(server.requests()[1].atMs - server.requests()[0].atMs >= waitMs,
                 qPrintable(QString::number(server.requests()[1].atMs - server.requests()[0].atMs)));
        // A retry must repeat the body byte for byte. In the 204 row the second request is a
        // different message.
        if (status != 204)
            QCOMPARE(server.requests()[1].body, server.requests()[0].body);
        QTest::qWait(2500);
        QCOMPARE(server.requests().size(), 2);
        QVERIFY(DiscordStore(member.database()).outbox().empty());
        QVERIFY(m_problems.isEmpty());
    }

    // A slow answer is waited for: the next message goes only after it, and
    // nothing is sent twice.
    void slowAnswerIsWaitedFor()
    {
        WebhookStandIn server;
        // The answer is held back for 3 seconds, while the request itself is recorded as soon as
        // it is complete.
        server.script({204, {}, {}, 3000});
        Member member(newStoreFile(), QStringLiteral("x"), m_clock);
        const auto channel = channelOf(member, server.url());
        member.kill(slotOf(member.model(), QStringLiteral("Baphomet")), m_clock.now());
        QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), 1, Deadline);
        // The first request is in but not yet answered, so this message arises while the channel
        // is still waiting.
        member.kill(slotOf(member.model(), QStringLiteral("Drake")), m_clock.now());
        QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), 2, Deadline);
        // answeredAtMs is -1 until the answer is written; without this check the next comparison
        // would pass even for an unanswered request.
        QVERIFY(server.requests()[0].answeredAtMs >= 0);
        QVERIFY(server.requests()[1].atMs >= server.requests()[0].answeredAtMs);
        QVERIFY(contentOf(server.requests()[0]).startsWith(QStringLiteral("Baphomet")));
        QVERIFY(contentOf(server.requests()[1]).startsWith(QStringLiteral("Drake")));
        QTest::qWait(2000);
        QCOMPARE(server.requests().size(), 2);
    }

    // Failing on and on, delivery pauses with one line; the next message
    // resumes it and both go.
    void givesUpOnceThenResumes()
    {
        WebhookStandIn server;
        // Exactly three failures: the fourth request gets the default 204, so the resumed delivery
        // succeeds.
        for (int i = 0; i < 3; ++i)
            server.script({500, {}, {}, 0});
        Member member(newStoreFile(), QStringLiteral("x"), m_clock);
        DiscordChannel::Limits limits;
        limits.giveUpMs = 2500;  // 1 s, 2 s: the third failure is past it
        // Built here rather than through channelOf(), which passes no limits.
        DiscordChannel channel(member.model(), member.database(), member.guildStore(),
                               [this](const QString &text) { m_problems.append(text); }, limits);
        channel.setWebhook(DiscordWebhook::parse(server.url()).url);
        member.kill(slotOf(member.model(), QStringLiteral("Baphomet")), m_clock.now());
        QTRY_COMPARE_WITH_TIMEOUT(m_problems.size(), 1, Deadline);
        QVERIFY(m_problems.first().contains(QStringLiteral("10 minut")));
        const qsizetype tries = server.requests().size();
        // Tries fall at about 0, 1 and 3 seconds. The second failure, at 1 second, is still under
        // the 2.5 second limit; the third is beyond it.
        QCOMPARE(tries, 3);
        QTest::qWait(3000);
        QCOMPARE(server.requests().size(), tries);
        QCOMPARE(m_problems.size(), 1);
        member.kill(slotOf(member.model(), QStringLiteral("Drake")), m_clock.now());
        QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), tries + 1, Deadline);
        const QStringList lines = contentOf(server.requests().last()).split(u'\n');
        // The message that failed was kept, and goes out with the new one in a single post, oldest
        // first.
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines[0].startsWith(QStringLiteral("Baphomet")));
        QVERIFY(lines[1].startsWith(QStringLiteral("Drake")));
        // Polled, because the server counts a request on arrival, while the outbox is cleared only
        // once the channel has handled the answer.
        QTRY_VERIFY_WITH_TIMEOUT(DiscordStore(member.database()).outbox().empty(), Deadline);
        // The successful resume adds no line of its own.
        QCOMPARE(m_problems.size(), 1);
    }

    // A deleted webhook: posting stops, said once; the rest goes on.
    void notFoundStopsPosting()
    {
        WebhookStandIn server;
        // Only the first request is answered 404. Any later one would get a 204 and still be
        // counted, so the count below shows whether posting stopped.
        server.script({404, {}, QByteArray(R"({"message": "Unknown Webhook", "code": 10015})"), 0});
        Member member(newStoreFile(), QStringLiteral("x"), m_clock);
        const auto channel = channelOf(member, server.url());
        const int slot = slotOf(member.model(), QStringLiteral("Baphomet"));
        member.kill(slot, m_clock.now());
        QTRY_COMPARE_WITH_TIMEOUT(m_problems.size(), 1, Deadline);
        QVERIFY(m_problems.first().contains(QStringLiteral("Webhook Discordu už neplatí")));
        QVERIFY(channel->isGone());
        // Two more actions after the webhook is gone: neither may cause a request or a second
        // problem line, and the model must still take the kill.
        member.reset(slot);
        member.kill(slot, m_clock.now());
        QTest::qWait(2500);
        QCOMPARE(server.requests().size(), 1);
        QCOMPARE(m_problems.size(), 1);
        QVERIFY(member.model().isRunning(slot));
    }

    // With the server down the message waits in the store; a new start
    // (a new channel on the same file) delivers it once.
    void outboxSurvivesRestart()
    {
        const QString file = newStoreFile();
        // A port picked as unused, so that connection attempts fail instead of getting an HTTP
        // answer.
        const quint16 closedPort = freePort();
        QString text;
        {
            // The inner scope plays the first run of the program: leaving it destroys the channel
            // and then the member, before the same file is opened again.
            Member member(file, QStringLiteral("x"), m_clock);
            const auto channel = channelOf(
                member, QStringLiteral("http://127.0.0.1:%1/api/webhooks/1/t").arg(closedPort));
            const int slot = slotOf(member.model(), QStringLiteral("Baphomet"));
            member.kill(slot, m_clock.now());
            // No event loop runs between the kill and this check, so the message must be stored
            // within the kill() call itself, before any attempt to send it.
            QCOMPARE(DiscordStore(member.database()).outbox().size(), size_t(1));
            text = DiscordStore(member.database()).outbox().front().text;
            QTest::qWait(1500);  // a failed attempt or two
        }
        WebhookStandIn server;
        Member member(file, QStringLiteral("x"), m_clock);
        // The new channel has another URL than the first, and the stored message goes to the
        // current one. No new kill is made, so the post can only come from the file.
        const auto channel = channelOf(member, server.url());
        QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), 1, Deadline);
        // The text is sent as it was stored, not composed anew after the restart.
        QCOMPARE(contentOf(server.requests().first()), text);
        QTest::qWait(2500);
        QCOMPARE(server.requests().size(), 1);
        QVERIFY(DiscordStore(member.database()).outbox().empty());
    }

    // "Okna spawnů": the window's moments are posted only when asked for.
    void windowsOnlyWhenAsked()
    {
        WebhookStandIn server;
        Member member(newStoreFile(), QStringLiteral("x"), m_clock);
        const auto channel = channelOf(member, server.url());
        DiscordStore::Settings settings;
        // Turns off kill posts, so that the kill below, needed to get the slot running, stays
        // silent.
        settings.kills = false;
        channel->setSettings(settings);
        const int slot = slotOf(member.model(), QStringLiteral("Baphomet"));
        member.kill(slot, m_clock.now());
        // Emitting the model's signal by hand stands for the moment the window opens, with no need
        // to wait for it.
        Q_EMIT member.model().ringMomentReached(slot, RingBox::Minimum);
        QTest::qWait(2000);
        QCOMPARE(server.requests().size(), 0);
        // Kills stay off in this same settings object, so the one request that follows can only
        // come from the window moment.
        settings.windows = true;
        channel->setSettings(settings);
        Q_EMIT member.model().ringMomentReached(slot, RingBox::Minimum);
        QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), 1, Deadline);
        QVERIFY(contentOf(server.requests().first()).startsWith(QStringLiteral("Baphomet: okno spawnu otevřeno")));
    }
};

// Runs the tests with a QCoreApplication: sockets and timers get their event loop, and no display
// is needed.
QTEST_GUILESS_MAIN(TestDiscordDelivery)
#include "tst_discorddelivery.moc"
