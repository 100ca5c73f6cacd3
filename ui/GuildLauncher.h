#pragma once

#include "guild/GuildModule.h"
#include "media/ProgramModule.h"

#include <QObject>

#include <memory>

class MessageSink;
class QAction;

// The program's side of guild sharing: loads the guild module when sharing
// is configured (at start, after the window is shown) or when the user opens
// its dialog, and relays its status. While sharing is off and the dialog
// unopened, no MQTT, network or keyring library is mapped.
class GuildLauncher : public QObject, public GuildHost
{
    Q_OBJECT

public:
    GuildLauncher(SlotModel &model, SettingsStore &settings, GuildStore &guildStore, MessageSink &messages,
                  QStringList directories = ProgramModule::defaultDirectories(), QObject *parent = nullptr);
    ~GuildLauncher() override;
    Q_DISABLE_COPY_MOVE(GuildLauncher)

    // "Sdílení s cechem…": opens the module's dialog, loading it first.
    QAction *createAction(QWidget *parent);
    // Loads the module and starts sharing when the command line or the store
    // asks for it; otherwise loads nothing.
    void begin(const GuildCommandLine &commandLine, QWidget *window);

    bool isLoaded() const { return m_module != nullptr; }

    void guildStatusChanged(bool on, const QString &status, const QStringList &members) override;

Q_SIGNALS:
    void statusChanged(bool on, const QString &status, const QStringList &members);

private:
    // The module, loaded now if need be; nullptr (said once) if it cannot be.
    GuildModule *module();

    SlotModel &m_model;
    SettingsStore &m_settings;
    GuildStore &m_guildStore;
    MessageSink &m_messages;
    const QStringList m_directories;
    ProgramModule m_library{GuildModuleFileName, GuildModuleEntryPoint};
    std::unique_ptr<GuildModule> m_module;
    bool m_failed = false;
};
