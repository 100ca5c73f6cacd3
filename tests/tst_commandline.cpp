/*
 * Runs argument lists through withoutQtOptions() and then parseGuildCommandLine(), and checks the
 * exit code, the player name and the texts produced. The first step drops Qt's options together
 * with their values; what it leaves must be the program's own, or the parser answers with exit
 * code 2. The texts come back in strings, so the test can inspect them without a running program.
 */
#include "ui/Application.h"

#include <QTest>

// The command line: Qt's own options are left to QApplication, the program's
// own are read, anything else gets the usage line.
class TestCommandLine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void options_data();
    void options();
};

void TestCommandLine::options_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");  // -1: the program starts
    QTest::addColumn<QString>("player");
    QTest::newRow("nothing") << QStringList{} << -1 << "";
    QTest::newRow("session manager's restore") << QStringList{"-session", "1234abcd"} << -1 << "";
    QTest::newRow("style") << QStringList{"-style", "fusion"} << -1 << "";
    QTest::newRow("style with =") << QStringList{"-style=fusion"} << -1 << "";
    QTest::newRow("platform, two dashes") << QStringList{"--platform", "xcb"} << -1 << "";
    // -reverse takes no value, while -display and -qwindowgeometry take one each; a wrong count
    // would swallow --player or leave a stray argument behind.
    QTest::newRow("Qt's options around the program's")
        << QStringList{"-reverse", "--player", "Honza", "-display", ":0", "-qwindowgeometry", "10x10"} << -1
        << "Honza";
    QTest::newRow("unknown option") << QStringList{"-nesmysl"} << 2 << "";
    QTest::newRow("unknown after a Qt option") << QStringList{"-style", "fusion", "--nesmysl"} << 2 << "";
    QTest::newRow("a Qt option's value alone is no option") << QStringList{"fusion"} << 2 << "";
    QTest::newRow("help") << QStringList{"--help"} << 0 << "";
}

void TestCommandLine::options()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, player);
    QString out, err;
    const GuildCommandLine line = parseGuildCommandLine(
        withoutQtOptions(QStringList{QStringLiteral("quorvantel")} + arguments), QStringLiteral("1.4b"),
        std::nullopt, &out, &err);
    // The parser leaves exitCode empty when the program should start, so -1 must not become a real
    // exit code.
    QCOMPARE(line.exitCode.value_or(-1), exitCode);
    QCOMPARE(line.player, player);
    if (exitCode == 2)
        QVERIFY2(err.startsWith(QStringLiteral("Neznámá volba")) || err.startsWith(QStringLiteral("Nečekaný")),
                 qPrintable(err));
    // Every text ends its last line.
    QVERIFY(out.isEmpty() || out.endsWith(u'\n'));
    QVERIFY(err.isEmpty() || err.endsWith(u'\n'));
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
