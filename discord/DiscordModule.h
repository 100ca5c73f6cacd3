#pragma once

#include <QString>

#include <optional>

class GuildStore;
class QWidget;
class SlotModel;
class StoreDatabase;

// Posting to Discord is built as a module of its own (Qt Network and the
// keyring), loaded only when a webhook is configured or its settings are
// opened. These are the two sides of its seam; only virtual calls cross it.

// What the program hears from the module.
class DiscordHost
{
public:
    virtual ~DiscordHost() = default;
    // A Czech line for the user (the webhook is gone, delivery gave up).
    virtual void discordProblem(const QString &text) = 0;
};

// What the program asks of the module.
class DiscordModule
{
public:
    virtual ~DiscordModule() = default;
    // Starts posting: with the address from the environment when given
    // (kept in the keyring), else with the one the keyring holds.
    virtual void begin(const std::optional<QString> &webhook) = 0;
    // The "Discord" part of "Nastavení".
    virtual QWidget *makeSettingsSection(QWidget *parent) = 0;
};

struct DiscordModuleServices
{
    SlotModel &model;
    StoreDatabase &database;
    GuildStore &guildStore;  // the player's name
    DiscordHost &host;
};

extern "C" DiscordModule *quorvantel_create_discord(const DiscordModuleServices &services);

inline constexpr char DiscordModuleFileName[] = "quorvantel_discord.so";
inline constexpr char DiscordModuleEntryPoint[] = "quorvantel_create_discord";
