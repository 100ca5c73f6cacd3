/*
 * Runs the start-up helpers on prepared input and compares what they return, with no window
 * needed. Most tests are pairs: a slot ending in _data fills a table, and Qt Test calls the slot
 * of the same name once for each row. The socket tests instead play two starts against each other:
 * the first claim on a path gets the server object, a later one gets an exit code and a message.
 * There the order matters, as the first copy can answer only while its thread processes events.
 * The environment test swaps the process-wide environ and puts it back before it checks anything.
 */
#include "ui/Application.h"
#include "ui/instance/SingleInstance.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <thread>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

// The command line: Qt's own options are left to QApplication, the program's
// own are read, anything else gets the usage line. Secrets are taken out of
// the environment before it is read. A later start hands its options to the
// running copy over a socket (the real one, in a private folder).
class TestCommandLine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void options_data();
    void options();
    void secretLeavesTheEnvironment_data();
    void secretLeavesTheEnvironment();
    void handedRequest_data();
    void handedRequest();
    void laterStartIsAnswered_data();
    void laterStartIsAnswered();
    void silentCopyIsNotWaitedForLong();
};

void TestCommandLine::options_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");  // -1: the program starts
    QTest::addColumn<QString>("player");
    QTest::newRow("nothing") << QStringList{} << -1 << "";
    QTest::newRow("session manager's restore") << QStringList{"-session", "1234abcd"} << -1 << "";
    QTest::newRow("style") << QStringList{"-style", "fusion"} << -1 << "";
    // The value sits in the same argument, so one entry has to be dropped here and two in the row
    // above.
    QTest::newRow("style with =") << QStringList{"-style=fusion"} << -1 << "";
    QTest::newRow("platform, two dashes") << QStringList{"--platform", "xcb"} << -1 << "";
    // "-reverse" stands alone while "-display" and "-qwindowgeometry" take the next argument. Were
    // "-reverse" taken to have a value too, "--player" would be swallowed and "Honza" left over as
    // a stray argument.
    QTest::newRow("Qt's options around the program's")
        << QStringList{"-reverse", "--player", "Honza", "-display", ":0", "-qwindowgeometry", "10x10"} << -1
        << "Honza";
    QTest::newRow("unknown option") << QStringList{"-nesmysl"} << 2 << "";
    // Only "fusion" belongs to "-style"; the argument after it has to survive the filter so that
    // the parser can refuse it.
    QTest::newRow("unknown after a Qt option") << QStringList{"-style", "fusion", "--nesmysl"} << 2 << "";
    QTest::newRow("a Qt option's value alone is no option") << QStringList{"fusion"} << 2 << "";
    // Code 0 is still an exit code: the start ends here, unlike the rows with -1.
    QTest::newRow("help") << QStringList{"--help"} << 0 << "";
    QTest::newRow("import") << QStringList{"--import", "a.reg", "--player", "Jana"} << -1 << "Jana";
}

void TestCommandLine::options()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, player);
    QString out, err;
    // The list is laid out like argv, with the program's name first. The texts come back through
    // out and err, so they can be checked below.
    const GuildCommandLine line = parseGuildCommandLine(
        withoutQtOptions(QStringList{QStringLiteral("quorvantel")} + arguments), QStringLiteral("1.4b"),
        std::nullopt, &out, &err);
    // An absent exit code becomes the table's -1, which keeps "go on" apart from "end with 0".
    QCOMPARE(line.exitCode.value_or(-1), exitCode);
    QCOMPARE(line.player, player);
    // A row does not say whether its argument is an unknown option or a stray value, so either
    // opening will do.
    if (exitCode == 2)
        QVERIFY2(err.startsWith(QStringLiteral("Neznámá volba")) || err.startsWith(QStringLiteral("Nečekaný")),
                 qPrintable(err));
    // Every text ends its last line.
    QVERIFY(out.isEmpty() || out.endsWith(u'\n'));
    QVERIFY(err.isEmpty() || err.endsWith(u'\n'));
}

void TestCommandLine::secretLeavesTheEnvironment_data()
{
    // The environment block as a process gets it ("NAME=value" strings);
    // expected: the value taken, and the block as it reads afterwards
    // ('#' a zero byte).
    QTest::addColumn<QStringList>("block");
    QTest::addColumn<QString>("taken");  // "-": not set
    QTest::addColumn<QStringList>("after");
    // Only the value is overwritten, byte for byte: five characters become five zero bytes, while
    // the name and the '=' stay.
    QTest::newRow("set") << QStringList{"HOME=/h", "QUORVANTEL_GUILD_PASSWORD=tajne", "LANG=C"} << "tajne"
                         << QStringList{"HOME=/h", "QUORVANTEL_GUILD_PASSWORD=#####", "LANG=C"};
    QTest::newRow("first entry") << QStringList{"QUORVANTEL_GUILD_PASSWORD=ab"} << "ab"
                                 << QStringList{"QUORVANTEL_GUILD_PASSWORD=##"};
    // Set but empty is not the same as not set: the result has to hold an empty value, and there
    // is nothing to overwrite.
    QTest::newRow("empty value") << QStringList{"QUORVANTEL_GUILD_PASSWORD="} << "" << QStringList{"QUORVANTEL_GUILD_PASSWORD="};
    // getenv() gives the first; the second is in the block all the same.
    QTest::newRow("twice") << QStringList{"QUORVANTEL_GUILD_PASSWORD=jedna", "X=1", "QUORVANTEL_GUILD_PASSWORD=dva"}
                           << "jedna"
                           << QStringList{"QUORVANTEL_GUILD_PASSWORD=#####", "X=1",
                                          "QUORVANTEL_GUILD_PASSWORD=###"};
    QTest::newRow("not set") << QStringList{"HOME=/h"} << "-" << QStringList{"HOME=/h"};
    // The whole name up to the '=' has to match; neither a longer name nor a shorter one that
    // shares its beginning counts.
    QTest::newRow("a longer name is another variable")
        << QStringList{"QUORVANTEL_GUILD_PASSWORDX=v", "QUORVANTEL_GUILD=w"} << "-"
        << QStringList{"QUORVANTEL_GUILD_PASSWORDX=v", "QUORVANTEL_GUILD=w"};
    // The name ends at the first '='. The second one belongs to the value, so three bytes are
    // overwritten.
    QTest::newRow("value with '='") << QStringList{"QUORVANTEL_GUILD_PASSWORD=a=b"} << "a=b"
                                    << QStringList{"QUORVANTEL_GUILD_PASSWORD=###"};
}

void TestCommandLine::secretLeavesTheEnvironment()
{
    QFETCH(QStringList, block);
    QFETCH(QString, taken);
    QFETCH(QStringList, after);
    // One buffer holds the strings, as the kernel lays them out for a new
    // process; environ points into it.
    std::vector<std::string> strings;
    strings.reserve(static_cast<std::size_t>(block.size()));
    for (const QString &entry : block)
        strings.push_back(entry.toStdString());
    std::vector<char *> pointers;
    // One more than the strings, for the closing null pointer.
    pointers.reserve(strings.size() + 1);
    // By reference: the pointers must lead into the strings themselves, as a copy would be gone
    // after its round of the loop.
    for (std::string &entry : strings)
        pointers.push_back(entry.data());
    // A null pointer marks the end of environ; getenv() would otherwise read past the array.
    pointers.push_back(nullptr);
    // Kept so that the real environment is back before the first check. A failed QCOMPARE returns
    // at once and would leave environ pointing into destroyed vectors.
    char **saved = environ;
    environ = pointers.data();
    const std::optional<QByteArray> value = takeSecretFromEnvironment(GuildPasswordVariable);
    // Has to be asked while environ still points to the prepared block; the result is checked
    // later.
    const bool gone = std::getenv(GuildPasswordVariable) == nullptr;
    environ = saved;

    QCOMPARE(value.has_value(), taken != QLatin1String("-"));
    if (value)
        QCOMPARE(QString::fromUtf8(*value), taken);
    QVERIFY(gone);
    // Looks into the buffer, not through environ: a removed entry is no longer listed there, but
    // its bytes can still be read here.
    for (qsizetype i = 0; i < after.size(); ++i) {
        QString expected = after.at(i);
        expected.replace(u'#', QChar(u'\0'));
        // The length is passed along because the text would otherwise end at the first zero byte.
        // Overwriting through the pointer does not change the string's size: 26 characters of name
        // and '=' plus five zero bytes stay 31.
        QCOMPARE(QString::fromLatin1(strings.at(static_cast<std::size_t>(i)).data(),
                                     static_cast<qsizetype>(strings.at(static_cast<std::size_t>(i)).size())),
                 expected);
    }
}

void TestCommandLine::handedRequest_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("valid");
    // The compact form has no line breaks, so each object is one line, as a request has to be.
    const auto json = [](const QJsonObject &object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); };
    QTest::newRow("options") << json({{"v", 1}, {"arguments", QJsonArray{"--player", "Honza"}}}) << true;
    QTest::newRow("with a password") << json({{"v", 1}, {"arguments", QJsonArray{}}, {"password", "x"}}) << true;
    // Together with the next row this fixes the limit: 64 arguments are still accepted, one more
    // refuses the whole request.
    QTest::newRow("64 arguments")
        << json({{"v", 1}, {"arguments", QJsonArray::fromStringList(QStringList(64, "a"))}}) << true;
    QTest::newRow("65 arguments")
        << json({{"v", 1}, {"arguments", QJsonArray::fromStringList(QStringList(65, "a"))}}) << false;
    QTest::newRow("an argument too long")
        << json({{"v", 1}, {"arguments", QJsonArray{QString(MaxArgumentChars + 1, u'a')}}}) << false;
    QTest::newRow("a password too long")
        << json({{"v", 1}, {"arguments", QJsonArray{}}, {"password", QString(MaxPasswordChars + 1, u'a')}}) << false;
    // Values of the wrong type are not turned into text; they make the whole request invalid.
    QTest::newRow("a number as argument") << json({{"v", 1}, {"arguments", QJsonArray{7}}}) << false;
    QTest::newRow("a number as password") << json({{"v", 1}, {"arguments", QJsonArray{}}, {"password", 7}}) << false;
    QTest::newRow("with a webhook")
        << json({{"v", 1}, {"arguments", QJsonArray{}}, {"webhook", "https://discord.com/api/webhooks/1/x"}}) << true;
    // The webhook is held to the same length limit as the password.
    QTest::newRow("a webhook too long")
        << json({{"v", 1}, {"arguments", QJsonArray{}}, {"webhook", QString(MaxPasswordChars + 1, u'a')}}) << false;
    QTest::newRow("a list as webhook") << json({{"v", 1}, {"arguments", QJsonArray{}}, {"webhook", QJsonArray{}}})
                                       << false;
    // The list of arguments has to be there even when it is empty, while the password and the
    // webhook may be left out.
    QTest::newRow("no arguments") << json({{"v", 1}}) << false;
    QTest::newRow("another version") << json({{"v", 2}, {"arguments", QJsonArray{}}}) << false;
    // Well-formed JSON, but the outermost value has to be an object.
    QTest::newRow("an array") << QByteArray("[1]") << false;
    QTest::newRow("not JSON") << QByteArray("--player Honza") << false;
    QTest::newRow("too long") << QByteArray(MaxRequestBytes + 1, ' ') << false;
}

void TestCommandLine::handedRequest()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, valid);
    const std::optional<InstanceRequest> request = InstanceRequest::decode(line);
    QCOMPARE(request.has_value(), valid);
    if (request) {
        // What is sent is read back the same.
        const QByteArray sent = request->encode();
        // The newline ends the request, so it may occur only once, at the very end.
        QVERIFY(sent.endsWith('\n') && sent.count('\n') == 1);
        // decode() gets the line without its newline, as in the table, hence the last byte is cut
        // off.
        const std::optional<InstanceRequest> again = InstanceRequest::decode(sent.chopped(1));
        QVERIFY(again);
        QCOMPARE(again->arguments, request->arguments);
        QCOMPARE(again->password, request->password);
        QCOMPARE(again->webhook, request->webhook);
    }
}

namespace {

// A later start, run on a thread of its own: its claim waits for the
// answer, which this thread's event loop gives.
InstanceClaim claimFromAnotherThread(const QString &path, const InstanceRequest &request,
                                     std::chrono::milliseconds timeout)
{
    // Written by the other thread and read here only after join(), so it needs no lock.
    InstanceClaim result;
    std::atomic<bool> done{false};
    std::thread later([&] {
        result = claimInstance(path, request, timeout);
        done = true;
    });
    // Joining straight away would block the event loop that has to give the answer, and the claim
    // would run into its timeout. Each round handles events for at most about 10 ms before it
    // looks at the flag again.
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Needed although the work is done: destroying a std::thread that was not joined ends the
    // process, and the lambda refers to this function's locals.
    later.join();
    return result;
}

} // namespace

void TestCommandLine::laterStartIsAnswered_data()
{
    QTest::addColumn<QString>("refusal");  // the running copy's answer
    QTest::addColumn<int>("exitCode");
    QTest::newRow("taken") << "" << 0;
    // A text returned by the handler means refusal: the later start gets it as its message and
    // ends with 1. An empty one, as in the row above, means the options were taken.
    QTest::newRow("refused, with the reason") << "Volby nelze použít." << 1;
}

void TestCommandLine::laterStartIsAnswered()
{
    QFETCH(QString, refusal);
    QFETCH(int, exitCode);
    QTemporaryDir runtime;
    // The folder is new for each run, so neither other tests nor a real running copy can hold this
    // path.
    const QString path = instanceSocketPath(runtime.path(), QStringLiteral("/data/registr.sqlite"));
    InstanceClaim first = claimInstance(path, InstanceRequest{});
    QVERIFY(first.server);
    QCOMPARE(first.warning, QString());
    std::optional<InstanceRequest> received;
    // Runs on this thread, while claimFromAnotherThread() processes events, so it can fill the
    // local variable without a lock. It is set before listen() so that it is in place for the
    // first request.
    first.server->setHandler([&](const InstanceRequest &request) {
        received = request;
        return refusal;
    });
    first.server->listen();

    const InstanceRequest request{QStringList{"--player", "Karel"}, QStringLiteral("tajne"),
                                  QStringLiteral("https://discord.com/api/webhooks/1/x")};
    // The five seconds are only an upper bound; the claim returns as soon as the answer is there.
    const InstanceClaim later = claimFromAnotherThread(path, request, std::chrono::milliseconds(5000));
    QVERIFY(!later.server);
    QCOMPARE(later.exitCode, exitCode);
    QCOMPARE(later.message, refusal);
    // Holds for the refused row too: the request reaches the handler in full whatever the answer
    // is.
    QVERIFY(received);
    QCOMPARE(received->arguments, request.arguments);
    QCOMPARE(received->password, request.password);
    QCOMPARE(received->webhook, request.webhook);

    // Once the running copy ends, the next start is the one.
    first.server.reset();
    // Works only because the server object was destroyed just before; while it lives, a claim on
    // this path is a later start.
    QVERIFY(claimInstance(path, InstanceRequest{}).server);
}

void TestCommandLine::silentCopyIsNotWaitedForLong()
{
    // A running copy whose event loop does not get to the socket: the later
    // start gives up after its timeout and says so instead of hanging.
    QTemporaryDir runtime;
    const QString path = instanceSocketPath(runtime.path(), QStringLiteral("/data/registr.sqlite"));
    // Has to stay in scope to the end of the test, as the server it owns is what holds the path.
    const InstanceClaim first = claimInstance(path, InstanceRequest{});
    QVERIFY(first.server);
    // Called directly and not through claimFromAnotherThread(): the call blocks this thread, so no
    // events are processed and the first copy stays silent.
    const InstanceClaim later = claimInstance(path, InstanceRequest{}, std::chrono::milliseconds(200));
    // Giving up does not mean taking over: the path still belongs to the first copy.
    QVERIFY(!later.server);
    QCOMPARE(later.exitCode, 1);
    QVERIFY2(later.message.contains(QStringLiteral("neodpovídá")), qPrintable(later.message));
}

// A QCoreApplication is enough: it has the event loop that the sockets need and asks for no
// display. Qt's window options are plain strings to these tests.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
