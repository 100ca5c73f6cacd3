// The rules of posting to Discord without any network: texts and their
// escaping, the body, batching, what each answer means, which webhook
// addresses are taken, and the outbox in a real store file.

#include "discord/DiscordRules.h"
#include "discord/DiscordStore.h"
#include "store/StoreDatabase.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

// Checks the rules as plain functions, mostly with tables: a slot ending in _data fills rows and
// its partner runs once for each row. Escaping, message texts, the JSON body, batching, the
// reading of answers and the parsing of addresses need neither a server nor a clock, since times
// and failure counts are passed in. The last two tests open a real SQLite store in a temporary
// folder and check what DiscordStore keeps.
class TestDiscordRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The strings are C++ literals, so a doubled backslash here is a single one in the text.
    void escaping_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain") << "Karel" << "Karel";
        QTest::newRow("bold") << "**x**" << "\\*\\*x\\*\\*";
        QTest::newRow("underline, strike, spoiler") << "__a__ ~~b~~ ||c||" << "\\_\\_a\\_\\_ \\~\\~b\\~\\~ \\|\\|c\\|\\|";
        QTest::newRow("code") << "`x`" << "\\`x\\`";
        QTest::newRow("quote and heading") << "> q # h" << "\\> q \\# h";
        // Brackets and parentheses are escaped, which breaks the masked link, while the address
        // between them stays as typed.
        QTest::newRow("link") << "[klik](https://x.cz)" << "\\[klik\\]\\(https://x.cz\\)";
        // The backslash has to be handled before or together with the other signs. Backslash and
        // star become three backslashes and a star; escaping the star first and then doubling
        // backslashes would give four.
        QTest::newRow("backslash first") << "\\*" << "\\\\\\*";
        // A zero-width space after the at sign keeps Discord from reading a mention, in addition
        // to the escaped angle brackets.
        QTest::newRow("user mention") << "<@123>" << "\\<@\u200B123\\>";
        QTest::newRow("everyone") << "@everyone" << "@\u200Beveryone";
        QTest::newRow("list") << "- a" << "\\- a";
        // Line breaks and tabs become spaces, so a name cannot split its message. Lines of a
        // batched post can then be told apart by their breaks.
        QTest::newRow("line break") << "a\nb\tc" << "a b c";
    }
    void escaping()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(escapeDiscordMarkdown(text), shown);
    }

    void texts()
    {
        QCOMPARE(discordKillText(QStringLiteral("Baphomet"), QStringLiteral("zabit 21:30"),
                                 QStringLiteral("spawn 22:30 ~ 23:30"), QStringLiteral("Karel")),
                 QStringLiteral("Baphomet zabit 21:30 (Karel) · spawn 22:30 ~ 23:30"));
        // With no player name the brackets are left out together with the space before them.
        QCOMPARE(discordKillText(QStringLiteral("Baphomet"), QStringLiteral("zabit 21:30"),
                                 QStringLiteral("spawn 22:30 ~ 23:30"), QString()),
                 QStringLiteral("Baphomet zabit 21:30 · spawn 22:30 ~ 23:30"));
        // The function escapes both names itself, so callers pass them raw; a name escaped
        // beforehand would be escaped twice.
        QCOMPARE(discordKillText(QStringLiteral("*B*"), QStringLiteral("zabit 21:30"), QStringLiteral("spawn 22:30"),
                                 QStringLiteral("_K_")),
                 QStringLiteral("\\*B\\* zabit 21:30 (\\_K\\_) · spawn 22:30"));
        QCOMPARE(discordResetText(QStringLiteral("Drake"), QStringLiteral("Karel")), QStringLiteral("Drake zrušen (Karel)"));
        // The minutes are passed for both events but shown only for Ahead; an opened window
        // ignores the 5.
        QCOMPARE(discordWindowText(QStringLiteral("Drake"), DiscordWindowEvent::Opened, QStringLiteral("spawn 1:00 ~ 2:00"), 5),
                 QStringLiteral("Drake: okno spawnu otevřeno · spawn 1:00 ~ 2:00"));
        QCOMPARE(discordWindowText(QStringLiteral("Drake"), DiscordWindowEvent::Ahead, QStringLiteral("spawn 1:00 ~ 2:00"), 5),
                 QStringLiteral("Drake: spawn za 5 min · spawn 1:00 ~ 2:00"));
    }

    void body()
    {
        // Parsing the body back shows that quotes and line breaks survive the JSON encoding.
        const QJsonObject body = QJsonDocument::fromJson(discordWebhookBody(QStringLiteral("a \"b\"\n"))).object();
        QCOMPARE(body.value(QLatin1String("content")).toString(), QStringLiteral("a \"b\"\n"));
        QCOMPARE(body.value(QLatin1String("allowed_mentions")).toObject().value(QLatin1String("parse")).toArray(),
                 QJsonArray());
        // Text over the limit is cut to DiscordContentLimit and still sent, not refused.
        const QJsonObject longBody = QJsonDocument::fromJson(discordWebhookBody(QString(3000, u'x'))).object();
        QCOMPARE(longBody.value(QLatin1String("content")).toString().size(), DiscordContentLimit);
    }

    // Times are in milliseconds and lengths in characters. The result is how many entries, counted
    // from the oldest, go into one request.
    void batching_data()
    {
        QTest::addColumn<QList<qint64>>("times");
        QTest::addColumn<QList<int>>("lengths");
        QTest::addColumn<int>("taken");
        QTest::newRow("none") << QList<qint64>{} << QList<int>{} << 0;
        QTest::newRow("one") << QList<qint64>{5} << QList<int>{10} << 1;
        QTest::newRow("within 2 s") << QList<qint64>{0, 1000, 2000} << QList<int>{10, 10, 10} << 3;
        // The span is measured from the first entry, not from the one before: 2001 is only 501 ms
        // after 1500 but more than 2000 after 0, so two are taken. Exactly 2000, as in the row
        // above, still fits.
        QTest::newRow("one later") << QList<qint64>{0, 1500, 2001} << QList<int>{10, 10, 10} << 2;
        // The joining line break counts too: 1000 + 1 + 1000 is 2001, one over the limit, so the
        // first goes alone.
        QTest::newRow("too long together") << QList<qint64>{0, 0, 0} << QList<int>{1000, 1000, 1} << 1;
        // Here 1000 + 1 + 999 is exactly 2000, which still fits.
        QTest::newRow("exactly full") << QList<qint64>{0, 0} << QList<int>{1000, 999} << 2;
        // An entry too long by itself is still taken alone. A result of 0 would leave it at the
        // head and block those behind it.
        QTest::newRow("one too long stays one") << QList<qint64>{0, 0} << QList<int>{2500, 1} << 1;
    }
    void batching()
    {
        QFETCH(QList<qint64>, times);
        QFETCH(QList<int>, lengths);
        QFETCH(int, taken);
        QStringList texts;
        for (int length : lengths)
            texts.append(QString(length, u'a'));
        QCOMPARE(discordBatchSize(times, texts), qsizetype(taken));
    }

    // The answer's times are in seconds, possibly with a fraction, and the decision's wait is in
    // milliseconds. The failures column holds the count of failures before this answer.
    void answers_data()
    {
        using Outcome = DiscordDecision::Outcome;
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("retryAfter");
        QTest::addColumn<QByteArray>("remaining");
        QTest::addColumn<QByteArray>("resetAfter");
        QTest::addColumn<int>("failures");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<qint64>("waitMs");
        // Four requests remain in the bucket, so the reset time of 1.5 s is ignored and the next
        // post need not wait.
        QTest::newRow("204") << 204 << QByteArray() << QByteArray() << QByteArray("4") << QByteArray("1.5") << 0
                             << int(Outcome::Delivered) << qint64(0);
        // The message was delivered, but nothing remains in the bucket, so the next post waits the
        // full 1.25 s, that is 1250 ms.
        QTest::newRow("204, bucket empty") << 204 << QByteArray() << QByteArray() << QByteArray("0")
                                           << QByteArray("1.25") << 0 << int(Outcome::Delivered) << qint64(1250);
        QTest::newRow("200 with message") << 200 << QByteArray("{}") << QByteArray() << QByteArray() << QByteArray()
                                          << 0 << int(Outcome::Delivered) << qint64(0);
        // The body's 0.64 s wins over the header's whole second, which gives 640 ms.
        QTest::newRow("429 body") << 429 << QByteArray(R"({"message":"x","retry_after":0.64,"global":false})")
                                  << QByteArray("1") << QByteArray() << QByteArray() << 0 << int(Outcome::Retry)
                                  << qint64(640);
        QTest::newRow("429 header only") << 429 << QByteArray() << QByteArray("3") << QByteArray() << QByteArray()
                                         << 0 << int(Outcome::Retry) << qint64(3000);
        // Neither the body nor the header holds a number, so the wait falls back to the first
        // backoff step.
        QTest::newRow("429 nothing") << 429 << QByteArray("<html>") << QByteArray("soon") << QByteArray()
                                     << QByteArray() << 0 << int(Outcome::Retry) << DiscordFirstBackoffMs;
        // A wait named by the server is capped as well, or one answer could stop posting for good.
        QTest::newRow("429 huge") << 429 << QByteArray(R"({"retry_after":1e12})") << QByteArray() << QByteArray()
                                  << QByteArray() << 0 << int(Outcome::Retry) << DiscordMaxWaitMs;
        // A negative time in the body counts as absent, and the header's 2 s are used.
        QTest::newRow("429 negative") << 429 << QByteArray(R"({"retry_after":-5})") << QByteArray("2") << QByteArray()
                                      << QByteArray() << 0 << int(Outcome::Retry) << qint64(2000);
        QTest::newRow("401") << 401 << QByteArray() << QByteArray() << QByteArray() << QByteArray() << 0
                             << int(Outcome::Gone) << qint64(0);
        QTest::newRow("404") << 404 << QByteArray(R"({"code":10015})") << QByteArray() << QByteArray() << QByteArray()
                             << 0 << int(Outcome::Gone) << qint64(0);
        // A rejected message has an outcome apart from Gone, which 401 and 404 give. Neither asks
        // for a wait.
        QTest::newRow("400") << 400 << QByteArray() << QByteArray() << QByteArray() << QByteArray() << 0
                             << int(Outcome::Rejected) << qint64(0);
        QTest::newRow("500 first") << 500 << QByteArray() << QByteArray() << QByteArray() << QByteArray() << 0
                                   << int(Outcome::Retry) << qint64(1000);
        // The wait doubles with each earlier failure: 1000 ms after none, so 1000 * 2 * 2 = 4000
        // after two.
        QTest::newRow("502 third") << 502 << QByteArray() << QByteArray() << QByteArray() << QByteArray() << 2
                                   << int(Outcome::Retry) << qint64(4000);
        // Status 0 stands for no HTTP answer at all. Thirty doublings of 1000 ms would be over
        // 10^12 ms, so the cap applies.
        QTest::newRow("network, capped") << 0 << QByteArray() << QByteArray() << QByteArray() << QByteArray() << 30
                                         << int(Outcome::Retry) << DiscordMaxBackoffMs;
    }
    void answers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, retryAfter);
        QFETCH(QByteArray, remaining);
        QFETCH(QByteArray, resetAfter);
        QFETCH(int, failures);
        QFETCH(int, outcome);
        QFETCH(qint64, waitMs);
        const DiscordDecision decision = decideDiscordAnswer({status, body, retryAfter, remaining, resetAfter}, failures);
        // The table holds the outcome as an int, so the decision's is converted before comparing.
        QCOMPARE(int(decision.outcome), outcome);
        QCOMPARE(decision.waitMs, waitMs);
    }

    void addresses_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("taken");
        QTest::newRow("discord.com") << "https://discord.com/api/webhooks/123/abc_DEF-9" << true;
        QTest::newRow("versioned") << "https://discord.com/api/v10/webhooks/123/abc" << true;
        QTest::newRow("discordapp.com") << "https://discordapp.com/api/webhooks/123/abc" << true;
        QTest::newRow("ptb") << "https://ptb.discord.com/api/webhooks/123/abc" << true;
        // Spaces and line breaks around a pasted address are dropped before it is judged.
        QTest::newRow("canary, spaces") << "  https://canary.discord.com/api/webhooks/123/abc\n" << true;
        QTest::newRow("loopback http") << "http://127.0.0.1:8080/api/webhooks/1/t" << true;
        QTest::newRow("loopback 127.5.6.7") << "http://127.5.6.7/api/webhooks/1/t" << true;
        QTest::newRow("localhost") << "http://localhost:1/api/webhooks/1/t" << true;
        QTest::newRow("::1") << "http://[::1]:1/api/webhooks/1/t" << true;
        QTest::newRow("http discord") << "http://discord.com/api/webhooks/123/abc" << false;
        QTest::newRow("other host") << "https://evil.example/api/webhooks/123/abc" << false;
        // The host has to match as a whole. A test for how it begins would accept this one.
        QTest::newRow("look-alike") << "https://discord.com.evil.example/api/webhooks/123/abc" << false;
        QTest::newRow("user info") << "https://x@discord.com/api/webhooks/123/abc" << false;
        // A port of its own is accepted for loopback, as in the rows above, but not for Discord's
        // hosts.
        QTest::newRow("other port") << "https://discord.com:8443/api/webhooks/123/abc" << false;
        QTest::newRow("query") << "https://discord.com/api/webhooks/123/abc?wait=true" << false;
        QTest::newRow("no token") << "https://discord.com/api/webhooks/123" << false;
        QTest::newRow("id not a number") << "https://discord.com/api/webhooks/x/abc" << false;
        QTest::newRow("path escape") << "https://discord.com/api/webhooks/123/../../x" << false;
        QTest::newRow("not loopback 128") << "http://128.0.0.1/api/webhooks/1/t" << false;
        QTest::newRow("ftp") << "ftp://discord.com/api/webhooks/1/t" << false;
        QTest::newRow("empty") << "" << false;
        // The form is right, but the token of 600 characters makes the address too long.
        QTest::newRow("huge") << "https://discord.com/api/webhooks/1/" + QString(600, u'a') << false;
    }
    void addresses()
    {
        QFETCH(QString, address);
        QFETCH(bool, taken);
        const DiscordWebhook webhook = DiscordWebhook::parse(address);
        // Exactly one of the two is set: an accepted address has a url and no problem, a refused
        // one a problem and no url.
        QCOMPARE(webhook.url.has_value(), taken);
        QCOMPARE(webhook.problem.isEmpty(), taken);
        // The refusal never repeats what was typed: it may be a secret.
        if (!taken && address.size() > 10)
            QVERIFY(!webhook.problem.contains(address.trimmed()));
    }

    void outboxKeepsOrderAndBound()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("store.db"));
        {
            // The inner block closes this database before the same file is opened again below, so
            // the second store can rely only on what was written to disk.
            StoreDatabase database(path);
            DiscordStore store(database);
            QVERIFY(store.outbox().empty());
            // Five more than fit are queued, and each pushes out the oldest. With room for 100,
            // times 1000 to 1104 go in and 1000 to 1004 are lost.
            for (int i = 0; i < DiscordStore::MaxEntries + 5; ++i)
                store.enqueue(1000 + i, QStringLiteral("zpráva %1\nřádek").arg(i));
            QCOMPARE(store.takeDropped(), 5);
            // Asking for the count also clears it, so each loss is told once.
            QCOMPARE(store.takeDropped(), 0);
        }
        // A new start reads what the last one left, oldest first.
        StoreDatabase database(path);
        DiscordStore store(database);
        std::vector<DiscordStore::Entry> entries = store.outbox();
        QCOMPARE(int(entries.size()), DiscordStore::MaxEntries);
        QCOMPARE(entries.front().at, qint64(1005));
        QCOMPARE(entries.front().text, QStringLiteral("zpráva 5\nřádek"));
        QCOMPARE(entries.back().at, qint64(1104));
        // Removal includes the given entry. Index 9 is the tenth, with time 1014, so 1015 becomes
        // the oldest and 90 remain.
        store.removeThrough(entries[9].sequence);
        entries = store.outbox();
        QCOMPARE(int(entries.size()), DiscordStore::MaxEntries - 10);
        QCOMPARE(entries.front().at, qint64(1015));
        // Its time is far lower than the others, yet it goes to the back: the order is that of
        // queueing, not of the times.
        store.enqueue(7, QStringLiteral("nová"));
        QCOMPARE(store.outbox().back().text, QStringLiteral("nová"));
        QCOMPARE(store.takeDropped(), 0);
    }

    void settingsDefaults()
    {
        QTemporaryDir dir;
        StoreDatabase database(dir.filePath(QStringLiteral("store.db")));
        DiscordStore store(database);
        // A new store has kills on and the other two flags off. The extra parentheses keep the
        // macro from splitting its arguments at the commas inside the braces.
        QCOMPARE(store.settings(), (DiscordStore::Settings{false, true, false}));
        // Each flag is the opposite of its default, so one that was not written would show.
        store.writeSettings({true, false, true});
        QCOMPARE(store.settings(), (DiscordStore::Settings{true, false, true}));
    }
};

// Nothing here needs a window, so a core application without a display is enough.
QTEST_GUILESS_MAIN(TestDiscordRules)
#include "tst_discordrules.moc"
