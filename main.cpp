#include "media/sound/AudioPlayer.h"
#include "core/Clock.h"
#include "core/SlotModel.h"
#include "store/GuildStore.h"
#include "store/SettingsStore.h"
#include "store/StoreDatabase.h"
#include "sync/GuildCommandLine.h"
#include "sync/GuildSync.h"
#include "ui/Application.h"
#include "ui/Fonts.h"
#include "ui/MessageSink.h"
#include "ui/TForm1.h"
#include "ui/TileWidgets.h"
#include "ui/guild/GuildSharing.h"
#include "ui/tray/DesktopIntegration.h"
#include "ui/tray/TrayIcon.h"

#include <cstdio>

int main(int argc, char *argv[])
{
    // Options first: --help and --version work without a display.
    const GuildCommandLine commandLine = parseGuildCommandLine(argc, argv, QStringLiteral("1.4b"));
    if (commandLine.exitCode)
        return *commandLine.exitCode;
    if (!hasGraphicalSession()) {
        std::fputs("Quorvantel potřebuje grafické prostředí (X11 nebo Wayland); "
                   "proměnná DISPLAY ani WAYLAND_DISPLAY není nastavena.\n", stderr);
        return 2;
    }
    Application app(argc, argv);
    Application::setApplicationName(QStringLiteral("Quorvantel"));
    Application::setApplicationVersion(QStringLiteral("1.4b"));
    Application::setDesktopFileName(QStringLiteral("quorvantel"));
    installDesignLook();
    installCzechQtTranslations(app);

    MessageBoxes messages;
    app.setMessageSink(&messages);
    SystemClock clock;
    AudioPlayer sound;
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
    // Notifications and the tray icon; destroyed before the window.
    const auto desktop = installDesktopIntegration(*window, model, store, messages);
    // Guild sharing: off unless configured (dialog or command line). Its
    // dialog is reached from the tray, or from the tile menu without one.
    GuildStore guildStore(database);
    GuildSharing guild(model, store, guildStore);
    QAction *guildAction = guild.createAction(window.get());
    if (TrayIcon *tray = desktop->tray()) {
        tray->addGuildAction(guildAction);
        const auto showStatus = [tray, &guild] {
            const bool on = guild.sync().status() != GuildSync::Status::Off;
            tray->setGuildStatus(on ? guild.sync().statusText() : QString(), guild.sync().members());
        };
        QObject::connect(&guild.sync(), &GuildSync::statusChanged, tray, showStatus);
        QObject::connect(&guild.sync(), &GuildSync::membersChanged, tray, showStatus);
    } else {
        window->Menu->addSeparator();
        window->Menu->addAction(guildAction);
    }
    window->show();
    guild.begin(commandLine, window.get());
    return app.exec();
}
