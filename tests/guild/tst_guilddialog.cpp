// Guild sharing as the program starts it: from the command line, or from
// the "Sdílení s cechem" dialog; off without configuration; the password
// never reaches the store.

#include "GuildTestSupport.h"

#include "guild/GuildCommandLine.h"
#include "guild/GuildDialog.h"
#include "guild/GuildSharing.h"
#include "store/StoreLayout.h"

#include "guild/GuildPayload.h"

#include <QAction>
#include <QCheckBox>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

using namespace guildtest;

// Runs guild sharing end to end against a broker started for the one test. Each test builds a
// Program, the stores, model and sharing object over a fresh database file, then acts on it
// through begin() with a command line or by filling in and clicking a GuildDialog. Results are
// read from the state of the sync, from the dialog's texts and from the store, down to the raw
// bytes of its file. Broker replies arrive through the event loop, so the tests wait for them with
// QTRY_ macros, while what a click settles by itself is checked right after it.
class TestGuildDialog : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<Broker> m_broker;
    int m_files = 0;

    // Members are built in the order they are declared and destroyed in reverse. The clock and the
    // stores must therefore stay above the model and sharing, which are handed references to them
    // or built from them; sharing goes first when a Program ends.
    struct Program
    {
        explicit Program(const QString &file)
            : database(file), settings(database), guildStore(database), model(clock),
              sharing(model, settings, guildStore)
        {
            settings.checkVersion(nullptr);
        }
        TestClock clock;
        StoreDatabase database;
        SettingsStore settings;
        GuildStore guildStore;
        SlotModel model;
        GuildSharing sharing;
    };

    // Alice, sharing through the test's broker.
    GuildCommandLine aliceOnTheBroker() const
    {
        GuildCommandLine commandLine;
        // The port is known only once init() has started the broker, so this can't be called
        // earlier.
        commandLine.server = QStringLiteral("mqtt://127.0.0.1:%1").arg(m_broker->port());
        commandLine.guild = Guild;
        commandLine.user = User;
        commandLine.player = QStringLiteral("Alice");
        commandLine.password = Password;
        return commandLine;
    }

    // Only makes a path, s1.sqlite, s2.sqlite and so on; the counter lives as long as the test
    // object, so tests sharing m_dir don't open each other's database.
    QString newFile() { return m_dir.filePath(QStringLiteral("s%1.sqlite").arg(++m_files)); }

    // Reads the -wal file too, because SQLite in WAL mode keeps recent commits there until a
    // checkpoint moves them to the main file. A file that can't be opened adds nothing, so a check
    // that some text is absent needs another that shows the file was read.
    static QByteArray fileBytes(const QString &path)
    {
        QByteArray bytes;
        for (const QString &name : {path, path + QStringLiteral("-wal")}) {
            QFile file(name);
            if (file.open(QIODevice::ReadOnly))
                bytes += file.readAll();
        }
        return bytes;
    }

private Q_SLOTS:
    // QtTest calls this before each test function and skips the function if it fails. A new broker
    // each time keeps retained messages of one test out of the next.
    void init()
    {
        m_broker = std::make_unique<Broker>();
        QString error;
        QVERIFY2(m_broker->start(&error), qPrintable(error));
    }
    void cleanup() { m_broker.reset(); }

    void offWithoutConfiguration()
    {
        const QString file = newFile();
        Program program(file);
        program.sharing.begin(GuildCommandLine{}, nullptr);
        QCOMPARE(program.sharing.sync().status(), GuildSync::Status::Off);
        QVERIFY(!program.sharing.sync().isActive());
        // Starting without any configuration must not write settings either: the stored ones still
        // equal a default-constructed Settings.
        QCOMPARE(program.guildStore.settings(), GuildStore::Settings{});
        // A kill stays local.
        program.settings.writeKillTime(0, program.clock.now());
        program.model.kill(0, program.clock.now());
        QVERIFY(program.guildStore.outbox().empty());
        QVERIFY(!fileBytes(file).contains("cech"));
    }

    void commandLineConnectsAndIsStored()
    {
        const QString file = newFile();
        {
            // The inner scope ends the Program, and with it the database, before the file is read,
            // so the byte checks below also cover whatever is written on the way out.
            Program program(file);
            const GuildCommandLine commandLine = aliceOnTheBroker();
            program.sharing.begin(commandLine, nullptr);
            QTRY_COMPARE_WITH_TIMEOUT(program.sharing.sync().status(), GuildSync::Status::Connected, 30000);
            const GuildStore::Settings stored = program.guildStore.settings();
            QCOMPARE(stored.server, commandLine.server);
            QCOMPARE(stored.guild, Guild);
            QCOMPARE(stored.user, User);
            QCOMPARE(stored.player, QStringLiteral("Alice"));
            QVERIFY(stored.enabled);
        }
        const QByteArray bytes = fileBytes(file);
        QVERIFY(bytes.contains("Alice"));  // the file is the one written
        QVERIFY(!bytes.contains(Password.toUtf8()));
        // The same password as UTF-16, two bytes per character: "ab" would be 61 00 62 00 on a
        // little-endian machine, which the UTF-8 search for 61 62 can't find.
        QVERIFY(!bytes.contains(QByteArray(reinterpret_cast<const char *>(Password.utf16()), Password.size() * 2)));
    }

    void dialogConnectsAndDisconnects()
    {
        const QString file = newFile();
        Program program(file);
        auto *action = program.sharing.createAction(nullptr);
        QCOMPARE(action->text(), QStringLiteral("Sdílení s cechem…"));
        // The action was created without a parent, so nothing else deletes it.
        delete action;
        GuildDialog dialog(program.sharing);
        QCOMPARE(dialog.statusLabel()->text(), QStringLiteral("Sdílení s cechem je vypnuté"));
        QCOMPARE(dialog.serverEdit()->text(), QStringLiteral("mqtts://"));  // encrypted is offered

        // The guild and player fields are still empty here, yet the message is about the server:
        // the address is checked first.
        dialog.serverEdit()->setText(QStringLiteral("http://nekde"));
        dialog.connectButton()->click();
        QVERIFY(dialog.statusLabel()->text().startsWith(QStringLiteral("Server zadejte")));
        QVERIFY(!program.sharing.sync().isActive());

        // The scheme is required: nothing is assumed.
        dialog.serverEdit()->setText(QStringLiteral("127.0.0.1:%1").arg(m_broker->port()));
        dialog.connectButton()->click();
        QVERIFY(dialog.statusLabel()->text().startsWith(QStringLiteral("Server zadejte")));
        QVERIFY(!program.sharing.sync().isActive());

        dialog.serverEdit()->setText(QStringLiteral("mqtt://127.0.0.1:%1").arg(m_broker->port()));
        dialog.guildEdit()->setText(Guild);
        dialog.userEdit()->setText(User);
        dialog.passwordEdit()->setText(Password);
        // Everything but the player is now valid, so the refusal can only come from the empty
        // name.
        dialog.playerEdit()->clear();
        dialog.connectButton()->click();
        QVERIFY(dialog.statusLabel()->text().startsWith(QStringLiteral("Zadejte jméno hráče")));

        dialog.playerEdit()->setText(QStringLiteral("Bob"));
        dialog.connectButton()->click();
        QCOMPARE(dialog.serverEdit()->text(), QStringLiteral("mqtt://127.0.0.1:%1").arg(m_broker->port()));
        QTRY_COMPARE_WITH_TIMEOUT(dialog.statusLabel()->text(), QStringLiteral("Připojeno k cechu „draci“"), 30000);
        QVERIFY(program.guildStore.settings().enabled);

        // Disconnecting takes effect within the click: the label and the stored flag are checked
        // with no wait in between.
        dialog.disconnectButton()->click();
        QCOMPARE(dialog.statusLabel()->text(), QStringLiteral("Sdílení s cechem je vypnuté"));
        QVERIFY(!program.guildStore.settings().enabled);
        // The database is still open at this point, so the latest writes may be only in the -wal
        // file that fileBytes() includes.
        QVERIFY(!fileBytes(file).contains(Password.toUtf8()));

        // Wrong password: the Czech reason in the dialog.
        dialog.passwordEdit()->setText(QStringLiteral("spatne"));
        dialog.connectButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(dialog.statusLabel()->text(), QStringLiteral("Nesprávné jméno nebo heslo"), 30000);
    }

    // Enter in a field connects; it never opens the CA file chooser. A
    // chooser that opens anyway is closed and noted, so the test cannot hang.
    void enterConnects()
    {
        Program program(newFile());
        GuildDialog dialog(program.sharing);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        bool chooserOpened = false;
        QTimer closer;
        closer.setInterval(20);
        // A modal chooser runs its own event loop, where this timer keeps firing, so close() can
        // end it and give control back to keyClick(). The timer is declared after the dialog and
        // the flag it uses, so it is destroyed before them.
        connect(&closer, &QTimer::timeout, &closer, [&] {
            QWidget *modal = QApplication::activeModalWidget();
            if (modal && modal != &dialog) {
                chooserOpened = true;
                modal->close();
            }
        });
        closer.start();
        dialog.serverEdit()->setText(QStringLiteral("mqtt://127.0.0.1:%1").arg(m_broker->port()));
        dialog.guildEdit()->setText(Guild);
        dialog.userEdit()->setText(User);
        dialog.passwordEdit()->setText(Password);
        dialog.playerEdit()->setText(QStringLiteral("Bob"));
        QVERIFY(dialog.connectButton()->isDefault());
        // The first pass starts sharing, so in the second it is already active; there the checks
        // show that another Enter neither opens the chooser nor leaves sharing off.
        for (QLineEdit *field : {dialog.caFileEdit(), dialog.playerEdit()}) {
            field->setFocus();
            QTest::keyClick(field, Qt::Key_Return);
            QVERIFY(!chooserOpened);
            QVERIFY(program.sharing.sync().isActive());
        }
        QTRY_COMPARE_WITH_TIMEOUT(dialog.statusLabel()->text(), QStringLiteral("Připojeno k cechu „draci“"), 30000);
    }

    // A password over plain mqtt:// to another computer only after the
    // user confirms it; TLS or no password needs nothing.
    void plainPasswordNeedsConfirmation()
    {
        Program program(newFile());
        GuildDialog dialog(program.sharing);
        // isHidden() tells whether the box itself was hidden. This dialog is never shown, so
        // isVisible() would be false for every widget in it and prove nothing.
        QVERIFY(dialog.plainPasswordBox()->isHidden());
        // A port nothing listens on: the attempt itself is what counts.
        dialog.serverEdit()->setText(QStringLiteral("mqtt://192.0.2.1:%1").arg(freePort()));
        dialog.guildEdit()->setText(Guild);
        dialog.userEdit()->setText(User);
        dialog.passwordEdit()->setText(Password);
        dialog.playerEdit()->setText(QStringLiteral("Bob"));
        dialog.connectButton()->click();
        QVERIFY(dialog.statusLabel()->text().startsWith(QStringLiteral("Heslo by k serveru šlo nešifrovaně")));
        QVERIFY(!program.sharing.sync().isActive());
        QVERIFY(!dialog.plainPasswordBox()->isHidden());
        QVERIFY(!program.guildStore.settings().enabled);

        dialog.plainPasswordBox()->setChecked(true);
        dialog.connectButton()->click();
        QVERIFY(program.sharing.sync().isActive());
        QVERIFY(program.guildStore.settings().plainPassword);
        // Sharing must be off before the next part, or the check that begin() starts nothing would
        // see the old connection.
        program.sharing.disconnectFromGuild();

        // The next start from the command line with another plain server
        // does not inherit the confirmation: nothing is sent.
        GuildCommandLine commandLine;
        commandLine.server = QStringLiteral("mqtt://192.0.2.2:1883");
        commandLine.guild = Guild;
        commandLine.user = User;
        commandLine.password = Password;
        program.sharing.begin(commandLine, nullptr);
        QVERIFY(!program.sharing.sync().isActive());
        QVERIFY(program.sharing.sync().statusText().contains(QStringLiteral("nešifrovaně")));
    }

    // Presence names are data: nested tables and headings from the network
    // show as their characters, and the dialog opens at once (rich text of
    // such names kept Qt's layout busy for minutes).
    void hostilePresenceNamesArePlainText()
    {
        Program program(newFile());
        QStringList names;
        for (int i = 0; i < 8; ++i)
            names.append(QStringLiteral("<table><tr><td><table><tr><td><table>%1</table>").arg(i));
        names.append(QStringLiteral("<h1>Velký</h1><img src=x>"));
        for (const QString &name : std::as_const(names)) {
            // The names have to pass the name check, or they would be dropped on arrival and never
            // test the labels.
            QVERIFY(GuildPayload::isValidName(name));
            QString error;
            // The messages are retained (-r): the broker keeps them and hands them over when
            // sharing subscribes later. The payload repeats the name in the topic, as a presence
            // must.
            QVERIFY2(m_broker->publish({QStringLiteral("-r"), QStringLiteral("-t"),
                                        GuildPayload::presenceTopic(Guild, User, name), QStringLiteral("-m"), name},
                                       &error),
                     qPrintable(error));
        }
        // A name with a line break or a bidi override is not listed at all.
        QVERIFY(m_broker->publish({QStringLiteral("-r"), QStringLiteral("-t"),
                                   QStringLiteral("quorvantel/v1/%1/presence/a%0Ab").arg(Guild), QStringLiteral("-m"),
                                   QStringLiteral("a\nb")}));
        program.sharing.begin(aliceOnTheBroker(), nullptr);
        // Nine names were published, and Alice herself makes ten. The name with the line break
        // would make eleven.
        QTRY_COMPARE_WITH_TIMEOUT(program.sharing.sync().members().size(), names.size() + 1, 30000);

        GuildDialog dialog(program.sharing);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // A QLabel left on its default AutoText guesses the format from the content and would take
        // these tags for rich text.
        QCOMPARE(dialog.membersLabel()->textFormat(), Qt::PlainText);
        QCOMPARE(dialog.statusLabel()->textFormat(), Qt::PlainText);
        for (const QString &name : std::as_const(names))
            QVERIFY(dialog.membersLabel()->text().contains(name));
        QVERIFY(!dialog.membersLabel()->text().contains(u'\n'));
        dialog.grab();  // lays the labels out and paints them
    }
};

// The dialogs are widgets, so the test needs the QApplication that QTEST_MAIN creates.
QTEST_MAIN(TestGuildDialog)
#include "tst_guilddialog.moc"
