/*
 * Puts off loading the guild library until it is needed, then creates the module once and keeps
 * it. begin() and the menu action both go through module(), which remembers success and failure
 * alike. The module receives this object as its host, and guildStatusChanged() passes its reports
 * on as a signal.
 */
#include "ui/GuildLauncher.h"

#include "guild/GuildAddress.h"
#include "guild/GuildCommandLine.h"
#include "store/GuildStore.h"
#include "ui/MessageSink.h"

#include <QAction>
#include <QPointer>
#include <QWidget>

namespace {

using CreateGuild = GuildModule *(*)(const GuildModuleServices &);

const QString LoadFailedMessage =
    QStringLiteral("Modul sdílení s cechem (%1) se nepodařilo načíst, sdílení s cechem proto nepoběží. "
                   "Přeinstalujte prosím program.");

// A guild or player on the command line is enough, whatever is stored. Stored settings must be
// enabled, complete and hold a server address that parses.
bool asksForSharing(const GuildCommandLine &commandLine, const GuildStore::Settings &stored)
{
    if (commandLine.hasGuild() || !commandLine.player.isEmpty())
        return true;
    return stored.enabled && stored.isComplete() && GuildAddress::parse(stored.server).has_value();
}

} // namespace

GuildLauncher::GuildLauncher(SlotModel &model, SettingsStore &settings, GuildStore &guildStore,
                             MessageSink &messages, QStringList directories, QObject *parent)
    : QObject(parent),
      m_model(model),
      m_settings(settings),
      m_guildStore(guildStore),
      m_messages(messages),
      m_directories(std::move(directories))
{
}

// Members are destroyed in reverse order, so the module goes before m_library, which supplied its
// code.
GuildLauncher::~GuildLauncher() = default;

QAction *GuildLauncher::createAction(QWidget *parent)
{
    auto *action = new QAction(QStringLiteral("Sdílení s cechem…"), parent);
    // Turns null if the widget is destroyed, so the lambda never holds a dangling pointer.
    QPointer<QWidget> owner(parent);
    connect(action, &QAction::triggered, this, [this, owner] {
        if (GuildModule *guild = module())
            guild->showDialog(owner);
    });
    return action;
}

void GuildLauncher::begin(const GuildCommandLine &commandLine, QWidget *window)
{
    if (!asksForSharing(commandLine, m_guildStore.settings()))
        return;
    if (GuildModule *guild = module())
        guild->begin(commandLine, window);
}

GuildModule *GuildLauncher::module()
{
    if (m_module || m_failed)
        return m_module.get();
    // The cast is unchecked: the library's entry point must have exactly the CreateGuild
    // signature.
    const auto create = reinterpret_cast<CreateGuild>(m_library.load(m_directories));
    if (create)
        m_module.reset(create(GuildModuleServices{m_model, m_settings, m_guildStore, *this}));
    // Covers both a missing entry point and a create() that returned nullptr. m_failed stops later
    // calls from trying again.
    if (!m_module) {
        m_failed = true;
        qWarning("guild module not loaded: %s", qUtf8Printable(m_library.reason()));
        m_messages.showError(LoadFailedMessage.arg(QLatin1String(GuildModuleFileName)));
    }
    return m_module.get();
}

void GuildLauncher::guildStatusChanged(bool on, const QString &status, const QStringList &members)
{
    Q_EMIT statusChanged(on, status, members);
}
