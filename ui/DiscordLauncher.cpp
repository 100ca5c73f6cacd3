/*
 * Puts off loading the Discord module until begin() finds a webhook or the settings section is
 * asked for. Both go through module(), which tries once and remembers the outcome, and the module
 * reports its problems back through discordProblem().
 */
#include "ui/DiscordLauncher.h"

#include "discord/DiscordStore.h"
#include "ui/MessageSink.h"

#include <QWidget>

namespace {

using CreateDiscord = DiscordModule *(*)(const DiscordModuleServices &);

const QString LoadFailedMessage =
    QStringLiteral("Modul Discordu (%1) se nepodařilo načíst, do Discordu se proto nic neposílá. "
                   "Přeinstalujte prosím program.");

} // namespace

// Only references are kept, so the model, the stores and the message sink must outlive this
// object.
DiscordLauncher::DiscordLauncher(SlotModel &model, StoreDatabase &database, GuildStore &guildStore,
                                 MessageSink &messages, QStringList directories, QObject *parent)
    : QObject(parent),
      m_model(model),
      m_database(database),
      m_guildStore(guildStore),
      m_messages(messages),
      m_directories(std::move(directories))
{
}

DiscordLauncher::~DiscordLauncher() = default;

void DiscordLauncher::begin(const std::optional<QString> &webhook)
{
    // The store is read only when no webhook was passed in.
    if (!webhook && !DiscordStore(m_database).settings().configured)
        return;
    if (DiscordModule *discord = module())
        discord->begin(webhook);
}

QWidget *DiscordLauncher::makeSettingsSection(QWidget *parent)
{
    DiscordModule *discord = module();
    return discord ? discord->makeSettingsSection(parent) : nullptr;
}

// After a failure m_failed makes later calls return nullptr at once, so the user sees the message
// a single time.
DiscordModule *DiscordLauncher::module()
{
    if (m_module || m_failed)
        return m_module.get();
    // The cast is unchecked: the module's entry point must have exactly the CreateDiscord
    // signature.
    const auto create = reinterpret_cast<CreateDiscord>(m_library.load(m_directories));
    if (create)
        m_module.reset(create(DiscordModuleServices{m_model, m_database, m_guildStore, *this}));
    if (!m_module) {
        m_failed = true;
        qWarning("discord module not loaded: %s", qUtf8Printable(m_library.reason()));
        m_messages.showError(LoadFailedMessage.arg(QLatin1String(DiscordModuleFileName)));
    }
    return m_module.get();
}

void DiscordLauncher::discordProblem(const QString &text)
{
    m_messages.showError(text);
}
