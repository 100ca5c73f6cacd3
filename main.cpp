#include "media/sound/ModuleSound.h"
#include "media/sound/SoundReadiness.h"
#include "core/Clock.h"
#include "core/SlotModel.h"
#include "store/GuildStore.h"
#include "store/SettingsStore.h"
#include "store/StoreDatabase.h"
#include "guild/GuildCommandLine.h"
#include "discord/DiscordRules.h"
#include "ui/Application.h"
#include "ui/Fonts.h"
#include "ui/MessageSink.h"
#include "ui/TForm1.h"
#include "ui/TileWidgets.h"
#include "ui/importexport/ImportExport.h"
#include "ui/instance/SingleInstance.h"
#include "ui/GuildLauncher.h"
#include "ui/DiscordLauncher.h"
#include "ui/settings/DesktopPreferences.h"
#include "ui/tray/DesktopIntegration.h"
#include "ui/tray/TrayIcon.h"
#include "ui/shortcuts/ShortcutIntegration.h"

#include <QuorvantelVersion.h>

#include <QDir>
#include <QStandardPaths>
#include <QTimer>

#include <cstdio>

int main(int argc, char *argv[])
{
    // Secrets leave the environment before anything else runs: no thread or
    // child process exists yet, and none started later (speech-dispatcher
    // outlives the program) may inherit them.
    const std::optional<QByteArray> guildPassword = takeSecretFromEnvironment(GuildPasswordVariable);
    std::optional<QString> discordWebhook;
    if (const std::optional<QByteArray> webhook = takeSecretFromEnvironment(DiscordWebhookVariable))
        discordWebhook = QString::fromLocal8Bit(*webhook);
    // Options next: --help and --version work without a display.
    const GuildCommandLine commandLine =
        parseCommandLine(argc, argv, QStringLiteral(QUORVANTEL_RELEASE), guildPassword);
    if (commandLine.exitCode)
        return *commandLine.exitCode;
    if (!hasGraphicalSession()) {
        std::fputs("Quorvantel potřebuje grafické prostředí (X11 nebo Wayland); "
                   "proměnná DISPLAY ani WAYLAND_DISPLAY není nastavena.\n", stderr);
        return 2;
    }
    // One copy per user and store file: a later start hands its options to
    // the running one, which comes to the front, and ends here.
    QStringList ownArguments;
    for (int i = 0; i < argc; ++i)
        ownArguments.append(QString::fromLocal8Bit(argv[i]));
    InstanceRequest request{withAbsoluteImport(withoutQtOptions(ownArguments).mid(1), QDir::currentPath()),
                            std::nullopt, discordWebhook};
    if (guildPassword)
        request.password = QString::fromLocal8Bit(*guildPassword);
    InstanceClaim instance = claimInstance(
        instanceSocketPath(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation),
                           StoreDatabase::defaultFilePath()),
        request);
    request = {};
    if (!instance.warning.isEmpty())
        std::fputs(instance.warning.toLocal8Bit().constData(), stderr);
    if (!instance.server) {
        if (!instance.message.isEmpty())
            std::fputs((instance.message + u'\n').toLocal8Bit().constData(), stderr);
        return instance.exitCode;
    }
    Application app(argc, argv);
    Application::setApplicationName(QStringLiteral("Quorvantel"));
    Application::setApplicationVersion(QStringLiteral(QUORVANTEL_RELEASE));
    Application::setDesktopFileName(QStringLiteral("quorvantel"));
    installDesignLook();
    installCzechQtTranslations(app);

    MessageBoxes messages;
    app.setMessageSink(&messages);
    SystemClock clock;
    // The sound module is loaded a minute before the alarm may first ring
    // (or at the first play), so a start-up maps no audio library.
    ModuleSound sound;
    // Said after the call that found it out has returned (a ring, say).
    QObject::connect(&sound, &ModuleSound::loadFailed, &sound,
                     [&messages](const QString &text) { messages.showError(text); }, Qt::QueuedConnection);
    StoreDatabase database(StoreDatabase::defaultFilePath());
    SettingsStore store(database);
    SlotModel model(clock);
    std::unique_ptr<TForm1> window;
    try {
        window = std::make_unique<TForm1>(Services{clock, sound, model, store, messages});
    } catch (const StoreError &error) {
        // The start-up could not complete: say why; the window is never shown.
        messages.showError(error.message());
        return 1;
    }
    messages.setParentWindow(window.get());
    SoundReadiness soundReadiness(model, clock, sound);
    // Notifications and the tray icon; destroyed before the window.
    const auto desktop = installDesktopIntegration(*window, model, store, messages);
    // Guild sharing: off unless configured (dialog or command line); its
    // module is loaded only then, once start-up is over, or when its dialog
    // is opened: from the tray, or from the tile menu without one.
    GuildStore guildStore(database);
    GuildLauncher guild(model, store, guildStore, messages);
    QAction *guildAction = guild.createAction(window.get());
    if (TrayIcon *tray = desktop->tray()) {
        tray->addGuildAction(guildAction);
        QObject::connect(&guild, &GuildLauncher::statusChanged, tray,
                         [tray](bool on, const QString &status, const QStringList &members) {
                             tray->setGuildStatus(on ? status : QString(), members);
                         });
    } else {
        window->Menu->addSeparator();
        window->Menu->addAction(guildAction);
    }
    // Ctrl+Alt+Z ("Rychlý zápis") and Ctrl+Alt+S (the list on top) from any
    // program; destroyed before the desktop integration.
    const auto shortcuts = std::make_unique<ShortcutIntegration>(*window, model, clock, *desktop, messages);
    // Posting to Discord: off unless a webhook is configured; its module is
    // loaded only then, once start-up is over, or when "Nastavení" first
    // shows its part.
    DiscordLauncher discord(model, database, guildStore, messages);
    desktop->preferences().addSection([&discord](QWidget *parent) { return discord.makeSettingsSection(parent); });
    // "Nastavení…" is the tile menu's last item.
    window->Menu->addAction(desktop->settingsAction());
    window->show();
    if (!commandLine.importFile.isEmpty())
        QTimer::singleShot(0, window.get(), [&desktop, file = commandLine.importFile] {
            desktop->importExport().preview(file);
        });
    // Work in the background waits until start-up is over, when the window
    // has long shown and lets the first ring through. Guild options a later
    // start handed over before then wait for it too.
    bool started = false;
    std::optional<GuildCommandLine> handedGuild;
    QObject::connect(
        window.get(), &TForm1::startupFinished, &guild,
        [&] {
            started = true;
            soundReadiness.begin();
            guild.begin(commandLine, window.get());
            discord.begin(discordWebhook);
            discordWebhook.reset();
            if (handedGuild)
                guild.begin(*handedGuild, window.get());
            handedGuild.reset();
        },
        Qt::SingleShotConnection);

    // A later start: the window comes to the front (shown, un-minimised,
    // raised, activated) and the start's options apply here, read with the
    // same rules as this start's own; wrong ones are refused with the
    // reason, which the later start prints.
    instance.server->setHandler([&](const InstanceRequest &handed) -> QString {
        QString out, err;
        const GuildCommandLine options =
            parseGuildCommandLine(withoutQtOptions(QStringList{QStringLiteral("quorvantel")} + handed.arguments),
                                  QStringLiteral(QUORVANTEL_RELEASE), handed.password, &out, &err);
        if (options.exitCode)
            return err.trimmed().isEmpty() ? QStringLiteral("Neplatné volby.") : err.trimmed();
        bringToFront(*window);
        // The preview opens once the later start has its answer.
        if (!options.importFile.isEmpty())
            QTimer::singleShot(0, window.get(), [&desktop, file = options.importFile] {
                desktop->importExport().preview(file);
            });
        if (options.hasGuild() || !options.player.isEmpty() || !options.password.isEmpty()) {
            if (started)
                guild.begin(options, window.get());
            else
                handedGuild = options;
        }
        if (handed.webhook) {
            if (started)
                discord.begin(handed.webhook);
            else
                discordWebhook = handed.webhook;
        }
        return {};
    });
    instance.server->listen();
    const int status = app.exec();
    // Its notifiers go before the application object.
    instance.server.reset();
    return status;
}
