#include "guild/GuildCommandLine.h"
#include "store/GuildStore.h"
#include "support/TestSupport.h"
#include "ui/GuildLauncher.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

namespace {

const QString BuiltModules = QStringLiteral(QUORVANTEL_BUILT_MODULES);

// A server address where nothing listens: sharing starts and keeps trying.
QString unreachableServer()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return QStringLiteral("mqtt://127.0.0.1:%1").arg(probe.serverPort());
}

QDialog *openGuildDialog()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *dialog = qobject_cast<QDialog *>(widget);
        if (dialog && dialog->isVisible() && dialog->windowTitle() == QStringLiteral("Sdílení s cechem"))
            return dialog;
    }
    return nullptr;
}

// The program's side of guild sharing with the stores of a window fixture.
struct Program
{
    explicit Program(QStringList directories = {BuiltModules})
        : guildStore(fixture.store()),
          launcher(fixture.model(), fixture.settings(), guildStore, messages, std::move(directories))
    {
    }

    WindowFixture fixture;
    GuildStore guildStore;
    FakeMessages messages;
    GuildLauncher launcher;
};

} // namespace

// The guild module is loaded only when sharing is asked for, and then it
// runs: from the store, from the command line, from the menu; a missing
// module is said once.
class TestGuildLauncher : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void loadsOnlyWhenAsked_data();
    void loadsOnlyWhenAsked();
    void menuOpensTheDialog();
    void unusableModuleIsSaidOnce_data();
    void unusableModuleIsSaidOnce();
};

void TestGuildLauncher::loadsOnlyWhenAsked_data()
{
    QTest::addColumn<bool>("storedOn");
    QTest::addColumn<bool>("storedComplete");
    QTest::addColumn<bool>("onCommandLine");
    QTest::addColumn<bool>("loads");
    QTest::newRow("nothing configured") << false << false << false << false;
    QTest::newRow("stored but switched off") << false << true << false << false;
    QTest::newRow("switched on without a guild") << true << false << false << false;
    QTest::newRow("stored and on") << true << true << false << true;
    QTest::newRow("from the command line") << false << false << true << true;
}

void TestGuildLauncher::loadsOnlyWhenAsked()
{
    QFETCH(bool, storedOn);
    QFETCH(bool, storedComplete);
    QFETCH(bool, onCommandLine);
    QFETCH(bool, loads);
    Program program;
    GuildStore::Settings settings;
    settings.server = unreachableServer();
    settings.enabled = storedOn;
    if (storedComplete) {
        settings.guild = QStringLiteral("Vlci");
        settings.player = QStringLiteral("Eva");
    }
    program.guildStore.writeSettings(settings);
    GuildCommandLine commandLine;
    if (onCommandLine) {
        commandLine.server = unreachableServer();
        commandLine.guild = QStringLiteral("Vlci");
        commandLine.player = QStringLiteral("Karel");
    }
    QSignalSpy status(&program.launcher, &GuildLauncher::statusChanged);
    program.launcher.begin(commandLine, &program.fixture.window());
    QCOMPARE(program.launcher.isLoaded(), loads);
    if (loads) {
        // The module runs: it reports that it is connecting.
        QVERIFY(status.size() > 0 || status.wait(10000));
        QCOMPARE(status.first().at(0).toBool(), true);
        QVERIFY(!status.first().at(1).toString().isEmpty());
    }
    QCOMPARE(program.messages.errors, QStringList());
}

void TestGuildLauncher::menuOpensTheDialog()
{
    Program program;
    QAction *action = program.launcher.createAction(&program.fixture.window());
    QCOMPARE(action->text(), QStringLiteral("Sdílení s cechem…"));
    QVERIFY(!program.launcher.isLoaded());
    action->trigger();
    QVERIFY(program.launcher.isLoaded());
    QDialog *dialog = openGuildDialog();
    QVERIFY(dialog);
    dialog->close();
}

void TestGuildLauncher::unusableModuleIsSaidOnce_data()
{
    QTest::addColumn<QString>("folder");
    QTest::newRow("missing") << QString();
    QTest::newRow("needs a symbol nothing defines") << QStringLiteral("standin-unbound");
    QTest::newRow("built for another release") << QStringLiteral("standin-other_release");
}

// The stand-ins abort if their entry point runs: the program refuses them
// when it loads them, says so once and works on without sharing.
void TestGuildLauncher::unusableModuleIsSaidOnce()
{
    QFETCH(QString, folder);
    QTemporaryDir empty;
    const QString directory =
        folder.isEmpty() ? empty.path() : QStringLiteral(QUORVANTEL_STANDIN_MODULES "/") + folder;
    Program program({directory});
    QAction *action = program.launcher.createAction(&program.fixture.window());
    action->trigger();
    action->trigger();
    QCOMPARE(program.messages.errors.size(), 1);
    QVERIFY(program.messages.errors.first().contains(QStringLiteral("sdílení s cechem proto nepoběží")));
    QVERIFY(!program.launcher.isLoaded());
    QVERIFY(!openGuildDialog());
    // The window works on: a click records a kill.
    program.fixture.window().Kliknuti(program.fixture.window().buton_[0]);
    QVERIFY(program.fixture.model().isRunning(0));
}

QTEST_MAIN(TestGuildLauncher)
#include "tst_guildlauncher.moc"
