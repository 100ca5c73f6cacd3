// The pure parts of guild sharing: reading and checking a message, the
// order of actions, server addresses and the command line.

#include "guild/GuildAddress.h"
#include "guild/GuildCommandLine.h"
#include "guild/GuildPayload.h"

#include <QTest>

#include <algorithm>

using GuildPayload::Error;

namespace {

// Checks the functions of guild sharing that need no broker, store or window: reading and writing
// messages and topics, names shown to the user, the order of two actions, server addresses and the
// command line. Each test is a pair, where the _data function fills a table and the function of
// the same name runs once for each row. Messages are judged against this fixed time, passed in as
// an argument, so the limits on age can be tested to the second and don't depend on when the tests
// run.
const qint64 Now = 1'800'000'000;
// The index here is the slot that parse() reports: Baphomet 0, Dark Lord 1, Žluťoučký kůň 2. The
// last two differ only in case, and captions are matched without regard to case, so a message for
// "volné" fits two slots. Keep the order, since the rows below hold these numbers.
const QStringList Captions{QStringLiteral("Baphomet"), QStringLiteral("Dark Lord"), QStringLiteral("Žluťoučký kůň"),
                           QStringLiteral("volné"), QStringLiteral("Volné")};

// Puts the JSON together as plain text so that rows can also write what a JSON library would
// refuse or change. The kill and at values go in without quotes, so a row can pass null, 1e300 or
// a quoted "12". The boss and player are put in quotes but not escaped, so a backslash sequence in
// them reaches the parser as a JSON escape.
QByteArray message(const char *boss, const QByteArray &kill, const QByteArray &at, const char *player)
{
    return QByteArray(R"({"v":1,"boss":")") + boss + R"(","kill":)" + kill + R"(,"at":)" + at
           + R"(,"player":")" + player + R"("})";
}

QByteArray n(qint64 value) { return QByteArray::number(value); }

} // namespace

class TestGuildPayload : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A slot of -1 means the slot is not checked. Errors found after the boss was recognised still
    // report its slot, so the slot column also shows how far parse() got before it refused the
    // message.
    void parse_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QByteArray>("topicBoss");
        QTest::addColumn<int>("error");
        QTest::addColumn<int>("slot");
        QTest::addColumn<bool>("reset");

        // The boss segment of the topic the message came on. It has to match the boss in the
        // payload, or a row would end in TopicMismatch before it reached the check it is for.
        const QByteArray baph = GuildPayload::bossSegment(QStringLiteral("Baphomet"));
        const int ok = int(Error::None);
        QTest::newRow("kill") << message("Baphomet", n(Now - 60), n(Now), "Alice") << baph << ok << 0 << false;
        QTest::newRow("reset") << message("Baphomet", "null", n(Now), "Alice") << baph << ok << 0 << true;
        QTest::newRow("caption in other case") << message("BAPHOMET", n(Now), n(Now), "Bob") << baph << ok << 0 << false;
        // Matching without regard to case has to work for accented letters too: "KŮŇ" finds "kůň"
        // in slot 2.
        QTest::newRow("diacritics and spaces")
            << message("žluťoučký KŮŇ", n(Now), n(Now), "Bob")
            << GuildPayload::bossSegment(QStringLiteral("Žluťoučký kůň")) << ok << 2 << false;
        // The oldest age still accepted, 7 * 86400 = 604800 seconds. The row "kill too old" is one
        // second past it and is refused.
        QTest::newRow("7 days old") << message("Baphomet", n(Now - 7 * 86400), n(Now - 7 * 86400), "A") << baph << ok << 0 << false;
        // Clocks of two players may differ a little, so a time up to 60 seconds ahead passes;
        // "kill ahead" uses 61 and fails.
        QTest::newRow("a minute ahead") << message("Baphomet", n(Now + 60), n(Now + 60), "A") << baph << ok << 0 << false;
        // JSON has one number type, so 1800000000.0 is the same whole number as 1800000000. Only a
        // real fraction, as in "kill fractional", is a wrong type.
        QTest::newRow("whole number as float") << message("Baphomet", "1800000000.0", n(Now), "A") << baph << ok << 0 << false;
        QTest::newRow("64-char player") << message("Baphomet", n(Now), n(Now), QByteArray(64, 'p').constData()) << baph << ok << 0 << false;

        // 1025 spaces are not JSON either; the answer TooLarge shows that the size is checked
        // before anything is parsed.
        QTest::newRow("oversized") << QByteArray(1025, ' ') << baph << int(Error::TooLarge) << -1 << false;
        // Well-formed apart from its length: 71 bytes around a player of 1000 make 1071. The long
        // player would be an error as well, but the size comes first.
        QTest::newRow("oversized valid JSON")
            << message("Baphomet", n(Now), n(Now), QByteArray(1000, 'x').constData()) << baph << int(Error::TooLarge) << -1 << false;
        QTest::newRow("empty") << QByteArray() << baph << int(Error::NotJson) << -1 << false;
        QTest::newRow("garbage") << QByteArray("\x01\xff{{") << baph << int(Error::NotJson) << -1 << false;
        // Cuts off the closing quote and brace.
        QTest::newRow("truncated") << message("Baphomet", n(Now), n(Now), "A").chopped(2) << baph << int(Error::NotJson) << -1 << false;
        QTest::newRow("array") << QByteArray("[1,2]") << baph << int(Error::NotJson) << -1 << false;
        // The at value of 1 is far out of range, yet the missing version is what gets reported:
        // the version is judged before the times.
        QTest::newRow("no version") << QByteArray(R"({"boss":"Baphomet","kill":null,"at":1,"player":"A"})") << baph
                                    << int(Error::WrongVersion) << -1 << false;
        QTest::newRow("version 2") << message("Baphomet", n(Now), n(Now), "A").replace("\"v\":1", "\"v\":2") << baph
                                   << int(Error::WrongVersion) << -1 << false;
        // A version that is there but not a number is a WrongType, unlike a missing or different
        // number, which is a WrongVersion.
        QTest::newRow("version as text") << message("Baphomet", n(Now), n(Now), "A").replace("\"v\":1", "\"v\":\"1\"")
                                         << baph << int(Error::WrongType) << -1 << false;
        QTest::newRow("kill as text") << message("Baphomet", "\"12\"", n(Now), "A") << baph << int(Error::WrongType) << -1 << false;
        // A missing kill is not the same as null: null is a reset, while leaving the field out is
        // an error. Otherwise a damaged message could clear a tile.
        QTest::newRow("kill missing") << QByteArray(R"({"v":1,"boss":"Baphomet","at":1800000000,"player":"A"})") << baph
                                      << int(Error::WrongType) << -1 << false;
        QTest::newRow("kill fractional") << message("Baphomet", "1800000000.5", n(Now), "A") << baph << int(Error::WrongType) << -1 << false;
        // A double holds 1e300 as a whole number, but it doesn't fit in qint64, so a check for a
        // fraction alone would let it through.
        QTest::newRow("kill huge") << message("Baphomet", "1e300", n(Now), "A") << baph << int(Error::WrongType) << -1 << false;
        QTest::newRow("at null") << message("Baphomet", n(Now), "null", "A") << baph << int(Error::WrongType) << -1 << false;
        QTest::newRow("boss as number") << QByteArray(R"({"v":1,"boss":5,"kill":null,"at":1800000000,"player":"A"})") << baph
                                        << int(Error::WrongType) << -1 << false;
        QTest::newRow("player as object") << QByteArray(R"({"v":1,"boss":"Baphomet","kill":null,"at":1800000000,"player":{}})")
                                          << baph << int(Error::WrongType) << -1 << false;
        // The topic names the same unknown boss, so the error comes from the captions and not from
        // a mismatch between topic and payload.
        QTest::newRow("unknown boss") << message("Pikachu", n(Now), n(Now), "A") << GuildPayload::bossSegment(QStringLiteral("Pikachu"))
                                      << int(Error::UnknownBoss) << -1 << false;
        // Two tiles carry this caption when case is ignored, and the message is refused instead of
        // being given to the first one.
        QTest::newRow("caption of two tiles") << message("volné", n(Now), n(Now), "A")
                                              << GuildPayload::bossSegment(QStringLiteral("volné"))
                                              << int(Error::AmbiguousBoss) << -1 << false;
        // The boss is known and its slot 1 is reported, so the caption is looked up before the
        // topic is compared.
        QTest::newRow("topic of another boss") << message("Dark Lord", n(Now), n(Now), "A") << baph
                                               << int(Error::TopicMismatch) << 1 << false;
        // Here at is the current time, so only the kill can be out of range: it is 604801 seconds
        // old.
        QTest::newRow("kill too old") << message("Baphomet", n(Now - 7 * 86400 - 1), n(Now), "A") << baph
                                      << int(Error::OutOfRange) << 0 << false;
        QTest::newRow("kill ahead") << message("Baphomet", n(Now + 61), n(Now), "A") << baph << int(Error::OutOfRange) << 0 << false;
        // With a reset there is no kill time to check, so in this row and the next two the error
        // can only come from at.
        QTest::newRow("at far past") << message("Baphomet", "null", "0", "A") << baph << int(Error::OutOfRange) << 0 << false;
        QTest::newRow("at negative") << message("Baphomet", "null", "-5", "A") << baph << int(Error::OutOfRange) << 0 << false;
        QTest::newRow("at far future") << message("Baphomet", "null", n(Now + 3600), "A") << baph << int(Error::OutOfRange) << 0 << false;
        QTest::newRow("empty player") << message("Baphomet", n(Now), n(Now), "") << baph << int(Error::BadPlayer) << 0 << false;
        QTest::newRow("blank player") << message("Baphomet", n(Now), n(Now), "   ") << baph << int(Error::BadPlayer) << 0 << false;
        QTest::newRow("65-char player") << message("Baphomet", n(Now), n(Now), QByteArray(65, 'p').constData()) << baph
                                        << int(Error::BadPlayer) << 0 << false;
        // The doubled backslash leaves a JSON escape in the payload, and the character exists only
        // once the parser has decoded it. The player must therefore be checked after parsing, not
        // in the raw bytes.
        QTest::newRow("control char in player") << message("Baphomet", n(Now), n(Now), "A\\u0007B") << baph
                                                << int(Error::BadPlayer) << 0 << false;
        QTest::newRow("bidi override in player") << message("Baphomet", n(Now), n(Now), "A\\u202eB") << baph
                                                 << int(Error::BadPlayer) << 0 << false;
        QTest::newRow("newline in player") << message("Baphomet", n(Now), n(Now), "A\\nB") << baph
                                           << int(Error::BadPlayer) << 0 << false;
        // The message has a single closing brace, so replacing it adds a field at the end. The
        // other rows leave halved out and pass, so it is optional, but text in it is refused.
        QTest::newRow("halved as text") << message("Baphomet", n(Now), n(Now), "A").replace("}", ",\"halved\":\"yes\"}")
                                        << baph << int(Error::WrongType) << -1 << false;
        // Fields that are not known don't make a message invalid, whatever their type.
        QTest::newRow("unknown field ignored") << message("Baphomet", n(Now), n(Now), "A").replace("}", ",\"x\":[1]}")
                                               << baph << ok << 0 << false;
    }

    void parse()
    {
        QFETCH(QByteArray, payload);
        QFETCH(QByteArray, topicBoss);
        QFETCH(int, error);
        QFETCH(int, slot);
        QFETCH(bool, reset);
        const GuildPayload::Parsed parsed = GuildPayload::parse(payload, Captions, topicBoss, Now);
        QCOMPARE(int(parsed.error), error);
        if (slot >= 0)
            QCOMPARE(parsed.slot, slot);
        if (parsed.ok())
            QCOMPARE(parsed.action.isReset(), reset);
    }

    // What encode() writes, parse() reads back unchanged.
    void roundTrip_data()
    {
        QTest::addColumn<QString>("boss");
        QTest::addColumn<bool>("reset");
        QTest::addColumn<QString>("player");
        QTest::newRow("kill") << QStringLiteral("Dark Lord") << false << QStringLiteral("Honza");
        QTest::newRow("reset") << QStringLiteral("Baphomet") << true << QStringLiteral("Zdeněk \"Z\" Čáp");
        // The player holds the level separator and both wildcards of MQTT. It gets a topic level
        // of its own below, so it must be encoded there and come back unchanged.
        QTest::newRow("slash and hash in caption") << QStringLiteral("Žluťoučký kůň") << false << QStringLiteral("a/b#c+");
        // The test reads the start of this row's name to set the halved flag; under another name
        // the row would only repeat "kill".
        QTest::newRow("halved kill") << QStringLiteral("Dark Lord") << false << QStringLiteral("Honza");
    }

    void roundTrip()
    {
        QFETCH(QString, boss);
        QFETCH(bool, reset);
        QFETCH(QString, player);
        // Both times lie within the accepted range around Now, and they differ, so swapping kill
        // and at in encode() or parse() would show. A reset has no kill time at all.
        GuildAction action{boss, reset ? std::nullopt : std::optional<qint64>(Now - 100), Now - 5, player};
        action.halved = QByteArray(QTest::currentDataTag()).startsWith("halved");
        const QByteArray topicBoss = GuildPayload::bossSegment(boss);
        // A slash would split the segment into two topic levels, and # or + would be read as
        // wildcards in a subscription.
        QVERIFY(!topicBoss.contains('/') && !topicBoss.contains('#') && !topicBoss.contains('+'));
        const GuildPayload::Parsed parsed = GuildPayload::parse(GuildPayload::encode(action), Captions, topicBoss, Now);
        QVERIFY2(parsed.ok(), GuildPayload::errorName(parsed.error));
        QCOMPARE(parsed.action.boss, action.boss);
        QCOMPARE(parsed.action.kill, action.kill);
        QCOMPARE(parsed.action.at, action.at);
        QCOMPARE(parsed.action.player, action.player);
        QCOMPARE(parsed.action.halved, action.halved);
        // On the topic of its writer, the player comes from the topic.
        const QString topic = GuildPayload::bossTopic(QStringLiteral("draci"), boss, QStringLiteral("login"), player);
        const std::optional<GuildPayload::Topic> read = GuildPayload::parseTopic(topic, QStringLiteral("draci"));
        QVERIFY(read && read->kind == GuildPayload::Topic::Kind::Boss && read->version == 2);
        QCOMPARE(read->source.user, std::optional<QString>(QStringLiteral("login")));
        QCOMPARE(read->source.player, player);
        // The other form of parse() takes the whole source of the topic. The login can only come
        // from there, since the action that was encoded has no user set.
        const GuildPayload::Parsed fromTopic = GuildPayload::parse(GuildPayload::encode(action), Captions, read->source, Now);
        QVERIFY2(fromTopic.ok(), GuildPayload::errorName(fromTopic.error));
        QCOMPARE(fromTopic.action.user, QStringLiteral("login"));
    }

    // The writer is the topic's: a payload naming another player is refused,
    // one naming none takes the topic's.
    void writerFromTopic_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<int>("error");
        QTest::newRow("same player") << message("Baphomet", n(Now), n(Now), "Alice") << int(Error::None);
        // The at value is the number in Now, written out because this payload has to leave out the
        // player, which message() can't do.
        QTest::newRow("no player") << QByteArray(R"({"v":1,"boss":"Baphomet","kill":null,"at":1800000000})")
                                   << int(Error::None);
        QTest::newRow("another player") << message("Baphomet", n(Now), n(Now), "Bob") << int(Error::ForgedPlayer);
    }

    void writerFromTopic()
    {
        QFETCH(QByteArray, payload);
        QFETCH(int, error);
        // The login "alice" and the player "Alice" differ in case, so the result shows which of
        // them becomes the player of the action.
        const GuildPayload::Source source{GuildPayload::bossSegment(QStringLiteral("Baphomet")),
                                          QStringLiteral("alice"), QStringLiteral("Alice")};
        const GuildPayload::Parsed parsed = GuildPayload::parse(payload, Captions, source, Now);
        QCOMPARE(int(parsed.error), error);
        if (parsed.ok())
            QCOMPARE(parsed.action.player, QStringLiteral("Alice"));
    }

    // What the user sees as the writer: a player name that is not the
    // login's carries the login, so "mallory" cannot pass for "Alice".
    void writerName_data()
    {
        QTest::addColumn<QString>("player");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("shown");
        QTest::newRow("login is the name") << "Alice" << "Alice" << "Alice";
        QTest::newRow("only case differs") << "Alice" << "alice" << "Alice";
        // Ignoring case must cover letters outside ASCII, or this player would be shown with a
        // login that is really the same name.
        QTest::newRow("accented, case differs") << "Žofka" << "žOFKA" << "Žofka";
        QTest::newRow("another login") << "Alice" << "mallory" << "Alice (mallory)";
        QTest::newRow("shared login") << "Bob" << "clen" << "Bob (clen)";
        // The login has to equal the whole name. If containing it were enough, anyone could take a
        // login such as "alice2" and be shown as plain Alice.
        QTest::newRow("login contains the name") << "Alice" << "alice2" << "Alice (alice2)";
        // Topics of version 1 carry no login, so there is nothing to add in brackets.
        QTest::newRow("no login (version 1)") << "Alice" << "" << "Alice";
    }

    void writerName()
    {
        QFETCH(QString, player);
        QFETCH(QString, user);
        QFETCH(QString, shown);
        QCOMPARE(GuildPayload::writerName(player, user), shown);
    }

    // Topics under the guild's root, both versions; anything else is none.
    void topics_data()
    {
        QTest::addColumn<QString>("topic");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<bool>("presence");
        QTest::addColumn<int>("version");
        QTest::addColumn<QString>("user");    // "-" for none
        QTest::addColumn<QString>("player");
        const QString v1 = QStringLiteral("quorvantel/v1/draci/");
        const QString v2 = QStringLiteral("quorvantel/v2/draci/");
        QTest::newRow("v2 boss") << v2 + "boss/baphomet/alice/Alice" << true << false << 2 << "alice" << "Alice";
        // The empty level between the two slashes is a login that is present but empty. It is kept
        // apart from the version 1 topics, where the user is not set at all.
        QTest::newRow("v2 boss, anonymous") << v2 + "boss/baphomet//Alice" << true << false << 2 << "" << "Alice";
        // Levels are percent-encoded UTF-8: %C3%A1 is "á" and %20 a space, so the player reads "Zá
        // b".
        QTest::newRow("v2 presence") << v2 + "presence/online/alice/Z%C3%A1%20b" << true << true << 2 << "alice" << "Zá b";
        QTest::newRow("v1 boss") << v1 + "boss/baphomet" << true << false << 1 << "-" << "";
        QTest::newRow("v1 presence") << v1 + "presence/Bob" << true << true << 1 << "-" << "Bob";
        QTest::newRow("v2 boss without writer") << v2 + "boss/baphomet" << false << false << 0 << "" << "";
        QTest::newRow("v2 boss, extra level") << v2 + "boss/baphomet/a/b/c" << false << false << 0 << "" << "";
        QTest::newRow("v2 presence elsewhere") << v2 + "presence/offline/a/b" << false << false << 0 << "" << "";
        // An empty login is allowed, as in the anonymous row, but an empty player is not.
        QTest::newRow("v2 empty player") << v2 + "boss/baphomet/a/" << false << false << 0 << "" << "";
        // The newline appears only after decoding %0A, so the name has to be checked in its
        // decoded form. The next row does the same with %E2%80%AE, the right-to-left override
        // U+202E.
        QTest::newRow("v2 player with newline") << v2 + "boss/baphomet/a/x%0Ay" << false << false << 0 << "" << "";
        QTest::newRow("v2 player with bidi") << v2 + "presence/online/a/x%E2%80%AEy" << false << false << 0 << "" << "";
        // The byte FF never occurs in UTF-8. The topic is refused rather than shown with a
        // replacement character.
        QTest::newRow("v2 player not UTF-8") << v2 + "presence/online/a/x%FF" << false << false << 0 << "" << "";
        QTest::newRow("v1 presence with newline") << v1 + "presence/a%0Ab" << false << false << 0 << "" << "";
        QTest::newRow("other guild") << "quorvantel/v2/jini/boss/baphomet/a/A" << false << false << 0 << "" << "";
        QTest::newRow("other version") << "quorvantel/v3/draci/boss/baphomet/a/A" << false << false << 0 << "" << "";
    }

    void topics()
    {
        QFETCH(QString, topic);
        QFETCH(bool, valid);
        const std::optional<GuildPayload::Topic> read = GuildPayload::parseTopic(topic, QStringLiteral("draci"));
        QCOMPARE(read.has_value(), valid);
        // The remaining columns of an invalid row are only fillers, and there is no topic to
        // compare them with.
        if (!valid)
            return;
        QFETCH(bool, presence);
        QFETCH(int, version);
        QFETCH(QString, user);
        QFETCH(QString, player);
        QCOMPARE(read->kind == GuildPayload::Topic::Kind::Presence, presence);
        QCOMPARE(read->version, version);
        QCOMPARE(read->source.user, user == QLatin1String("-") ? std::nullopt : std::optional<QString>(user));
        QCOMPARE(read->source.player, player);
    }

    // Names shown to the user: nothing that moves text, breaks lines or is
    // invisible; a presence must repeat its topic's name.
    void names_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("valid");
        QTest::newRow("plain") << QStringLiteral("Zdeněk Čáp") << true;
        // Markup is a valid name, so whatever shows names must show them as plain text.
        QTest::newRow("markup is only text") << QStringLiteral("<b>Zlo</b>") << true;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("spaces") << QStringLiteral("   ") << false;
        QTest::newRow("65 characters") << QString(65, u'x') << false;
        QTest::newRow("tab") << QStringLiteral("a\tb") << false;
        QTest::newRow("escape") << QStringLiteral("a\x1b[31mb") << false;
        QTest::newRow("line separator") << QStringLiteral("a\u2028b") << false;
        QTest::newRow("right-to-left override") << QStringLiteral("a\u202Eb") << false;
        QTest::newRow("zero-width joiner") << QStringLiteral("a\u200Db") << false;
        QTest::newRow("private use") << QStringLiteral("a\uE000b") << false;
        // Half of a surrogate pair is not a character and has no valid UTF-8 form.
        QTest::newRow("lone surrogate") << QString(QChar(0xD800)) << false;
    }

    void names()
    {
        QFETCH(QString, name);
        QFETCH(bool, valid);
        QCOMPARE(GuildPayload::isValidName(name), valid);
        // The payload repeats the name, so apart from the name's own validity there is nothing to
        // refuse. The next check sends a different name and must fail in every row, valid or not.
        QCOMPARE(GuildPayload::parsePresence(name.toUtf8(), name).has_value(), valid);
        QCOMPARE(GuildPayload::parsePresence("Jiný", name), std::nullopt);
        // Whatever it is, its log form holds no control character.
        const QString logged = GuildPayload::forLog(name);
        QVERIFY(std::none_of(logged.cbegin(), logged.cend(), [](QChar c) {
            return c.category() == QChar::Other_Control || c.category() == QChar::Other_Format;
        }));
    }

    // Whether a password over plain mqtt:// stays on this computer.
    void loopback_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("exposes");
        QTest::newRow("localhost") << "mqtt://localhost" << false;
        QTest::newRow("127.0.0.1") << "mqtt://127.0.0.1:1999" << false;
        // The whole 127 block is loopback, not just the one usual address.
        QTest::newRow("127.5.6.7") << "mqtt://127.5.6.7" << false;
        QTest::newRow("::1") << "mqtt://[::1]:1884" << false;
        QTest::newRow("remote host") << "mqtt://cech.example.org" << true;
        // This is a host name that can point to any computer. A test for the leading digits would
        // take it for loopback and let the password out unencrypted.
        QTest::newRow("name that starts like loopback") << "mqtt://127.0.0.1.example.org" << true;
        QTest::newRow("LAN address") << "mqtt://192.168.1.5" << true;
        QTest::newRow("remote over TLS") << "mqtts://cech.example.org" << false;
    }

    void loopback()
    {
        QFETCH(QString, address);
        QFETCH(bool, exposes);
        const std::optional<GuildAddress> parsed = GuildAddress::parse(address);
        QVERIFY(parsed);
        QCOMPARE(parsed->exposesPassword(QStringLiteral("pw")), exposes);
        // Without a password there is nothing to expose, even in the rows that say true.
        QVERIFY(!parsed->exposesPassword(QString()));
    }

    // Every member's program has to pick the same winner from the same two actions, whichever
    // arrives first. So the order rests only on what the messages carry: the time first, and then
    // the player's name for a tie.
    void order_data()
    {
        QTest::addColumn<qint64>("atA");
        QTest::addColumn<QString>("playerA");
        QTest::addColumn<qint64>("atB");
        QTest::addColumn<QString>("playerB");
        QTest::addColumn<int>("expected");
        // The names point the other way here, "Aa" being smaller than "Zz", so only a comparison
        // that looks at the time first gives 1.
        QTest::newRow("later wins") << Now + 1 << QStringLiteral("Aa") << Now << QStringLiteral("Zz") << 1;
        QTest::newRow("earlier loses") << Now << QStringLiteral("Zz") << Now + 1 << QStringLiteral("Aa") << -1;
        QTest::newRow("tie: larger name wins") << Now << QStringLiteral("Bob") << Now << QStringLiteral("Alice") << 1;
        // Compared by character code, "a" (97) is larger than "B" (66), so "alice" wins. Ignoring
        // case would give Bob the tie.
        QTest::newRow("tie: case counts") << Now << QStringLiteral("alice") << Now << QStringLiteral("Bob") << 1;
        QTest::newRow("same action") << Now << QStringLiteral("Bob") << Now << QStringLiteral("Bob") << 0;
    }

    void order()
    {
        QFETCH(qint64, atA);
        QFETCH(QString, playerA);
        QFETCH(qint64, atB);
        QFETCH(QString, playerB);
        QFETCH(int, expected);
        QCOMPARE(compareActions(atA, playerA, atB, playerB), expected);
        // Swapping the two sides must turn the sign around, or two programs that got the actions
        // in a different order would keep different ones.
        QCOMPARE(compareActions(atB, playerB, atA, playerA), -expected);
    }

    void address_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<bool>("tls");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("guild");
        QTest::newRow("plain default port") << "mqtt://example.org" << true << false << "example.org" << 1883 << "" << "";
        QTest::newRow("tls default port") << "mqtts://example.org" << true << true << "example.org" << 8883 << "" << "";
        QTest::newRow("everything") << "mqtts://honza@cech.example.org:9000/draci" << true << true << "cech.example.org"
                                    << 9000 << "honza" << "draci";
        QTest::newRow("ipv6") << "mqtt://[::1]:1884" << true << false << "::1" << 1884 << "" << "";
        QTest::newRow("trailing slash, no guild") << "mqtt://h/" << true << false << "h" << 1883 << "" << "";
        QTest::newRow("http") << "http://example.org" << false << false << "" << 0 << "" << "";
        QTest::newRow("no scheme") << "example.org:1883" << false << false << "" << 0 << "" << "";
        // Port 0 can't be connected to. 65536 in the next row is one more than 16 bits hold and
        // would wrap to 0 if it were cut down unchecked.
        QTest::newRow("port 0") << "mqtt://h:0" << false << false << "" << 0 << "" << "";
        QTest::newRow("port too big") << "mqtt://h:65536" << false << false << "" << 0 << "" << "";
        // The guild becomes one level of the topics, so it may hold neither a wildcard nor, as the
        // next row shows, a slash.
        QTest::newRow("guild with wildcard") << "mqtt://h/a+b" << false << false << "" << 0 << "" << "";
        QTest::newRow("two segments") << "mqtt://h/a/b" << false << false << "" << 0 << "" << "";
        QTest::newRow("empty host") << "mqtt://:1883" << false << false << "" << 0 << "" << "";
    }

    void address()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        const std::optional<GuildAddress> address = GuildAddress::parse(text);
        QCOMPARE(address.has_value(), valid);
        if (!valid)
            return;
        QFETCH(bool, tls);
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(QString, user);
        QFETCH(QString, guild);
        QCOMPARE(address->tls, tls);
        QCOMPARE(address->host, host);
        QCOMPARE(int(address->port), port);
        QCOMPARE(address->user, user);
        QCOMPARE(address->guild, guild);
        // The stored form reads back the same.
        const std::optional<GuildAddress> again = GuildAddress::parse(address->serverUrl());
        QVERIFY(again);
        QCOMPARE(again->host, host);
        QCOMPARE(int(again->port), port);
    }

    // An exit code of 0 means the program printed what was asked for and ends, 2 that the
    // arguments were wrong, and -1 stands for no exit code, so the program starts.
    void commandLine_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");  // -1: goes on
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("guild");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("player");
        QTest::addColumn<QString>("printed");  // part of stdout or stderr
        QTest::newRow("nothing") << QStringList{} << -1 << "" << "" << "" << "" << "";
        QTest::newRow("help") << QStringList{"--help"} << 0 << "" << "" << "" << "" << "Použití";
        QTest::newRow("version") << QStringList{"--version"} << 0 << "" << "" << "" << "" << "Quorvantel 9.9";
        // One address fills three fields: the login and the guild are taken out of it, and the
        // server is kept without them but with the default port written out, 8883 for mqtts.
        QTest::newRow("guild and player")
            << QStringList{"--guild", "mqtts://honza@cech.example.org/draci", "--player", "Honza"} << -1
            << "mqtts://cech.example.org:8883" << "draci" << "honza" << "Honza" << "";
        QTest::newRow("guild with =") << QStringList{"--guild=mqtt://127.0.0.1:1999/x"} << -1 << "mqtt://127.0.0.1:1999"
                                      << "x" << "" << "" << "";
        QTest::newRow("unknown option") << QStringList{"--bogus"} << 2 << "" << "" << "" << "" << "Neznámá volba: bogus";
        QTest::newRow("guild without value") << QStringList{"--guild"} << 2 << "" << "" << "" << "" << "Volbě chybí hodnota";
        QTest::newRow("guild without name") << QStringList{"--guild", "mqtt://h"} << 2 << "" << "" << "" << "" << "mqtt[s]://";
        QTest::newRow("bad scheme") << QStringList{"--guild", "ftp://h/g"} << 2 << "" << "" << "" << "" << "Použití";
        // Leaving --player out is fine and gives an empty player, as in the row before with "=";
        // giving it an empty value is an error.
        QTest::newRow("empty player") << QStringList{"--player", ""} << 2 << "" << "" << "" << "" << "Jméno hráče";
        QTest::newRow("stray argument") << QStringList{"soubor"} << 2 << "" << "" << "" << "" << "Nečekaný argument";
    }

    void commandLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, server);
        QFETCH(QString, guild);
        QFETCH(QString, user);
        QFETCH(QString, player);
        QFETCH(QString, printed);
        QString out, err;
        // The first argument stands for the program's own name, as in the list a real program
        // gets. The version and the password come in as separate parameters and are not among the
        // arguments.
        const GuildCommandLine parsed = parseGuildCommandLine(QStringList{"quorvantel"} + arguments,
                                                              QStringLiteral("9.9"), QStringLiteral("pw"), &out, &err);
        QCOMPARE(parsed.exitCode.value_or(-1), exitCode);
        // Rows that expect no output have an empty text here, which every string contains, so for
        // them this check always passes.
        QVERIFY2((out + err).contains(printed), qPrintable(out + err));
        // Errors go to stderr alone, so a script that reads stdout doesn't take a message for
        // output.
        if (exitCode == 2)
            QVERIFY(out.isEmpty() && !err.isEmpty());
        if (exitCode >= 0)
            return;
        QCOMPARE(parsed.server, server);
        QCOMPARE(parsed.guild, guild);
        QCOMPARE(parsed.user, user);
        QCOMPARE(parsed.player, player);
        QCOMPARE(parsed.password, QStringLiteral("pw"));
    }
};

// Nothing here needs a window, so a QCoreApplication is enough and the test also runs without a
// display.
QTEST_GUILESS_MAIN(TestGuildPayload)
#include "tst_guildpayload.moc"
