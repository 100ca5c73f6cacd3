#pragma once

#include <QString>
#include <QStringList>

class GuildStore;
class QWidget;
class SettingsStore;
class SlotModel;
struct GuildCommandLine;

// Guild sharing is built as a module of its own (MQTT, the network and the
// keyring, see GuildLauncher), loaded only when sharing is configured or the
// user opens its dialog. These are the two sides of its seam; only virtual
// calls cross it.

// What the program hears from the module.
class GuildHost
{
public:
    virtual ~GuildHost() = default;
    // `on`: sharing runs; `status` in Czech; `members` sorted.
    virtual void guildStatusChanged(bool on, const QString &status, const QStringList &members) = 0;
};

// What the program asks of the module.
class GuildModule
{
public:
    virtual ~GuildModule() = default;
    // As GuildSharing::begin: stores what the command line gave and connects
    // when sharing is configured and on.
    virtual void begin(const GuildCommandLine &commandLine, QWidget *window) = 0;
    // "Sdílení s cechem…".
    virtual void showDialog(QWidget *parent) = 0;
};

struct GuildModuleServices
{
    SlotModel &model;
    SettingsStore &settings;
    GuildStore &guildStore;
    GuildHost &host;
};

// The module's entry point: a new module object the caller owns.
extern "C" GuildModule *quorvantel_create_guild(const GuildModuleServices &services);

inline constexpr char GuildModuleFileName[] = "quorvantel_guild.so";
inline constexpr char GuildModuleEntryPoint[] = "quorvantel_create_guild";
