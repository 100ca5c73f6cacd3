/*
 * Wraps GuildSharing in the module interface and exports the functions that the program looks up
 * by name. Calls go straight down to GuildSharing; both signals of the sync come back through
 * report(), which sends the host the full state each time.
 */
#include "guild/GuildModule.h"
#include "guild/GuildSharing.h"

#include <QuorvantelVersion.h>

namespace {

// Guild sharing behind the module's seam: passes the sync's state on to the
// program.
class GuildModuleImpl final : public GuildModule
{
public:
    explicit GuildModuleImpl(const GuildModuleServices &services)
        : m_sharing(services.model, services.settings, services.guildStore), m_host(services.host)
    {
        GuildSync &sync = m_sharing.sync();
        // With m_sharing as the context object, the connection ends with it, so the captured
        // `this` is not used afterwards.
        QObject::connect(&sync, &GuildSync::statusChanged, &m_sharing, [this] { report(); });
        QObject::connect(&sync, &GuildSync::membersChanged, &m_sharing, [this] { report(); });
    }

    void begin(const GuildCommandLine &commandLine, QWidget *window) override
    {
        m_sharing.begin(commandLine, window);
    }

    void showDialog(QWidget *parent) override { m_sharing.showDialog(parent); }

private:
    void report()
    {
        const GuildSync &sync = m_sharing.sync();
        // Any status but Off counts as on, even one without a working connection.
        m_host.guildStatusChanged(sync.status() != GuildSync::Status::Off, sync.statusText(), sync.members());
    }

    GuildSharing m_sharing;
    GuildHost &m_host;
};

} // namespace

extern "C" Q_DECL_EXPORT const char *quorvantel_module_release()
{
    return QUORVANTEL_RELEASE;
}

extern "C" Q_DECL_EXPORT GuildModule *quorvantel_create_guild(const GuildModuleServices &services)
{
    return new GuildModuleImpl(services);
}
