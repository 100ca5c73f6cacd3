// The program's side of posting to Discord: the module as the program loads
// it from the build tree, only when a webhook is configured or its part of
// "Nastavení" is shown; that part masks the address, refuses a wrong one in
// Czech and keeps a right one out of the store.

#include "WebhookStandIn.h"

#include "discord/DiscordRules.h"
#include "discord/DiscordStore.h"
#include "store/GuildStore.h"
#include "support/TestSupport.h"
#include "ui/DiscordLauncher.h"
#include "ui/TForm1.h"
#include "ui/history/UndoHistory.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

const QString BuiltModules = QStringLiteral(QUORVANTEL_BUILT_MODULES);

// Members are built in the order they are declared and destroyed in reverse. The launcher is given
// the other three, so it has to stay last: it is then made after them and gone before them.
struct Program
{
    Program() : guildStore(fixture.store()), launcher(fixture.model(), fixture.store(), guildStore, messages, {BuiltModules}) {}

    WindowFixture fixture;
    GuildStore guildStore;
    FakeMessages messages;
    DiscordLauncher launcher;
};

// Finds a button by its exact visible text, so a changed caption makes this return null. Callers
// check the result before they click.
QPushButton *button(QWidget *section, const QString &text)
{
    for (QPushButton *found : section->findChildren<QPushButton *>())
        if (found->text() == text)
            return found;
    return nullptr;
}

QCheckBox *checkBox(QWidget *section, const QString &text)
{
    for (QCheckBox *found : section->findChildren<QCheckBox *>())
        if (found->text() == text)
            return found;
    return nullptr;
}

} // namespace

class TestDiscordLauncher : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void offLoadsNothing()
    {
        // The empty optional stands for no address from the environment, and the new store has no
        // webhook configured either, so there is no reason to load the module.
        Program program;
        program.launcher.begin(std::nullopt);
        QVERIFY(!program.launcher.isLoaded());
        QVERIFY(program.messages.errors.isEmpty());
    }

    void environmentAddressPosts()
    {
        // Declared before the program, so the server outlives the launcher that posts to it.
        discordtest::WebhookStandIn server;
        Program program;
        program.launcher.begin(server.url());
        QVERIFY(program.launcher.isLoaded());
        // The kill goes straight to the model, past the window's handlers, so the launcher has to
        // notice it there.
        program.fixture.model().kill(0, program.fixture.model().clock().now());
        QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), 1, 30000);
    }

    // What the player does at the window, each ending in a kill or reset
    // of their own: a click, the misclick's reset, its undo, the quick
    // entry. Each is posted, in order.
    void windowActionsPost()
    {
        discordtest::WebhookStandIn server;
        Program program;
        program.launcher.begin(server.url());
        TForm1 &f = program.fixture.window();
        // Posts carry names with their Markdown escaped, so the expected names go through the same
        // function.
        const QString fifth = escapeDiscordMarkdown(program.fixture.model().settings(5).name);
        const QString sixth = escapeDiscordMarkdown(program.fixture.model().settings(6).name);
        // The first click kills the tile and the second resets it. Undoing that reset brings the
        // kill back, which is posted as a kill again.
        f.Kliknuti(f.buton_[5]);
        f.Kliknuti(f.buton_[5]);
        f.undoHistory().undo();
        f.recordKill(6, program.fixture.model().clock().now() - 60, true);
        QStringList lines;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                // The lambda runs again on each poll and reads all requests from the start, so
                // lines left from the last poll would be counted twice.
                lines.clear();
                // Several messages may share one request, joined by line breaks. The four lines
                // can come in one to four requests, so lines are counted and not requests.
                for (const discordtest::Request &request : server.requests())
                    lines += QJsonDocument::fromJson(request.body).object().value(QLatin1String("content")).toString().split(u'\n');
                return lines.size() >= 4;
            }(),
            30000);
        // The wait above ends as soon as four lines are there. This pause gives a surplus fifth
        // one time to arrive before the exact count.
        QTest::qWait(2000);
        QCOMPARE(lines.size(), 4);
        QVERIFY2(lines[0].startsWith(fifth + QStringLiteral(" zabit ")), qPrintable(lines.join(u'|')));
        QCOMPARE(lines[1], fifth + QStringLiteral(" zrušen"));
        QVERIFY2(lines[2].startsWith(fifth + QStringLiteral(" zabit ")), qPrintable(lines.join(u'|')));
        QVERIFY2(lines[3].startsWith(sixth + QStringLiteral(" zabit ")), qPrintable(lines.join(u'|')));
    }

    void wrongEnvironmentAddressIsSaid()
    {
        Program program;
        program.launcher.begin(QStringLiteral("https://evil.example/api/webhooks/1/secret-token"));
        QCOMPARE(program.messages.errors.size(), 1);
        QVERIFY(program.messages.errors.first().contains(QStringLiteral("QUORVANTEL_DISCORD_WEBHOOK")));
        QVERIFY(!program.messages.errors.first().contains(QStringLiteral("secret-token")));
        QVERIFY(!DiscordStore(program.fixture.store()).settings().configured);
    }

    void settingsSection()
    {
        Program program;
        // The section has no parent, so the pointer owns it. It is declared after the program and
        // is therefore destroyed before the launcher.
        std::unique_ptr<QWidget> section(program.launcher.makeSettingsSection(nullptr));
        QVERIFY(section);
        auto *address = section->findChild<QLineEdit *>();
        QVERIFY(address);
        QCOMPARE(address->echoMode(), QLineEdit::Password);
        QCheckBox *kills = checkBox(section.get(), QStringLiteral("Moje zabití"));
        QCheckBox *windows = checkBox(section.get(), QStringLiteral("Okna spawnů"));
        QVERIFY(kills && windows);
        QVERIFY(kills->isChecked());
        QVERIFY(!windows->isChecked());
        bool noted = false;
        for (QLabel *label : section->findChildren<QLabel *>())
            noted = noted || label->text().contains(QStringLiteral("jen jeden"));
        QVERIFY(noted);

        QPushButton *save = button(section.get(), QStringLiteral("Uložit adresu"));
        QVERIFY(save);
        address->setText(QStringLiteral("http://example.com/api/webhooks/1/abc"));
        save->click();
        QVERIFY(!DiscordStore(program.fixture.store()).settings().configured);
        bool refused = false;
        for (QLabel *label : section->findChildren<QLabel *>())
            refused = refused || label->text().contains(QStringLiteral("https://"));
        QVERIFY(refused);

        // The time in milliseconds makes the secret unique to this run, so a match in the files
        // below can only come from this save.
        const QString secret = QStringLiteral("sekret-") + QString::number(QDateTime::currentMSecsSinceEpoch());
        // Plain http is accepted here because the host is loopback.
        address->setText(QStringLiteral("http://127.0.0.1:9/api/webhooks/1/") + secret);
        save->click();
        QVERIFY(DiscordStore(program.fixture.store()).settings().configured);
        QVERIFY(address->text().isEmpty());
        // The boxes are written to the store as they change, with no press of a save button.
        windows->setChecked(true);
        QVERIFY(DiscordStore(program.fixture.store()).settings().windows);
        kills->setChecked(false);
        QVERIFY(!DiscordStore(program.fixture.store()).settings().kills);

        // The address is not in the store file (nor its journal).
        for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-journal")}) {
            // SQLite can keep recent writes in a side file while the database is open, so the main
            // file alone would prove little. A side file that does not exist fails to open and is
            // passed over.
            QFile file(program.fixture.store().filePath() + suffix);
            if (file.open(QIODevice::ReadOnly))
                QVERIFY2(!file.readAll().contains(secret.toUtf8()), qPrintable(file.fileName()));
        }
    }
};

// The tests build real widgets and so need the full application object this macro makes.
QTEST_MAIN(TestDiscordLauncher)
#include "tst_discordlauncher.moc"
