#pragma once

#include "discord/DiscordModule.h"
#include "media/ProgramModule.h"

#include <QObject>

#include <memory>
#include <optional>

class MessageSink;

// The program's side of posting to Discord: loads the Discord module when a
// webhook is configured (once start-up is over) or when its part of
// "Nastavení" is first shown. Until then no network or keyring library is
// mapped.
class DiscordLauncher : public QObject, public DiscordHost
{
    Q_OBJECT

public:
    DiscordLauncher(SlotModel &model, StoreDatabase &database, GuildStore &guildStore, MessageSink &messages,
                    QStringList directories = ProgramModule::defaultDirectories(), QObject *parent = nullptr);
    ~DiscordLauncher() override;
    Q_DISABLE_COPY_MOVE(DiscordLauncher)

    // Starts posting when the environment gave an address or the store
    // says one is kept; otherwise loads nothing.
    void begin(const std::optional<QString> &webhook);
    // The "Discord" section, loading the module first; nullptr if it cannot.
    QWidget *makeSettingsSection(QWidget *parent);

    bool isLoaded() const { return m_module != nullptr; }

    void discordProblem(const QString &text) override;

private:
    DiscordModule *module();

    SlotModel &m_model;
    StoreDatabase &m_database;
    GuildStore &m_guildStore;
    MessageSink &m_messages;
    const QStringList m_directories;
    ProgramModule m_library{DiscordModuleFileName, DiscordModuleEntryPoint};
    std::unique_ptr<DiscordModule> m_module;
    bool m_failed = false;
};
