/*
 * Keeps three places in step about one webhook address: the keyring holds the address, the store
 * only a flag that there is one, and the channel the copy in use. An address comes in through
 * begin() or the settings section, passes DiscordWebhook::parse() and goes to keep(); forget()
 * takes it out again. Changes to the settings go through write(), which stores them before the
 * channel sees them. Keyring jobs finish later, on signals tied to the channel, so their handlers
 * end with it. The exported C functions at the end are the way in from outside the library.
 */
#include "discord/DiscordChannel.h"
#include "discord/DiscordModule.h"
#include "discord/DiscordRules.h"
#include "discord/DiscordStore.h"
#include "store/StoreError.h"

#include <QuorvantelVersion.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <qt6keychain/keychain.h>

namespace {

// Service and key together name the keyring entry. Reading, writing and deleting must use the same
// pair, and changing either one leaves addresses already saved where begin() no longer finds them.
const QString KeychainService = QStringLiteral("Quorvantel");
const QString KeychainKey = QStringLiteral("discord-webhook");

// Posting to Discord behind the module's seam: the channel, the webhook
// address in the keyring (in memory only when there is none), and the
// settings' section.
class DiscordModuleImpl final : public DiscordModule
{
public:
    explicit DiscordModuleImpl(const DiscordModuleServices &services)
        : m_store(services.database),
          m_host(services.host),
          m_channel(services.model, services.database, services.guildStore,
                    [this](const QString &text) { m_host.discordProblem(text); })
    {
    }

    // A given address wins over the saved one and replaces it through keep(). Without one, the
    // address arrives only when the keyring job finishes, so the channel has no webhook yet when
    // this returns.
    void begin(const std::optional<QString> &webhook) override
    {
        if (webhook) {
            const DiscordWebhook parsed = DiscordWebhook::parse(*webhook);
            if (!parsed.url) {
                m_host.discordProblem(QStringLiteral("Adresa z proměnné %1 nebyla použita: %2")
                                          .arg(QLatin1String(DiscordWebhookVariable), parsed.problem));
                // A refused address ends the start here; it does not fall back to the one in the
                // keyring.
                return;
            }
            keep(*webhook);
            return;
        }
        // The flag decides whether the keyring is touched at all, so a user who never set up a
        // webhook gets no message about a failed read.
        if (!m_store.settings().configured)
            return;
        auto *job = new QKeychain::ReadPasswordJob(KeychainService, &m_channel);
        job->setAutoDelete(true);
        job->setKey(KeychainKey);
        // The channel is the context object: if the module goes away before the keyring answers,
        // the connection goes with it and the captured `this` is not used.
        QObject::connect(job, &QKeychain::Job::finished, &m_channel, [this, job] {
            if (job->error() != QKeychain::NoError || job->textData().isEmpty()) {
                m_host.discordProblem(QStringLiteral("Adresu webhooku Discordu se nepodařilo přečíst z klíčenky; "
                                                     "zadejte ji prosím znovu v „Nastavení“."));
                return;
            }
            // The saved text is parsed again, so an entry changed outside the program meets the
            // same checks as a typed one.
            m_channel.setWebhook(DiscordWebhook::parse(job->textData()).url);
        });
        job->start();
    }

    // The handlers below use `this` and are bound to the box, so the module has to outlive the
    // returned widget.
    QWidget *makeSettingsSection(QWidget *parent) override
    {
        auto *box = new QGroupBox(QStringLiteral("Discord"), parent);
        auto *address = new QLineEdit(box);
        // The address contains the token that allows posting, so it is masked here, and a saved
        // one is never put back into the field; only the placeholder tells that it exists.
        address->setEchoMode(QLineEdit::Password);
        address->setPlaceholderText(m_channel.hasWebhook() ? QStringLiteral("(adresa je uložena)")
                                                           : QStringLiteral("https://discord.com/api/webhooks/…"));
        address->setAccessibleName(QStringLiteral("Adresa webhooku"));
        auto *save = new QPushButton(QStringLiteral("Uložit adresu"), box);
        auto *remove = new QPushButton(QStringLiteral("Odebrat"), box);
        auto *status = new QLabel(box);
        // Plain text keeps the "<číslo>/<token>" of a refusal visible instead of letting it be
        // taken for markup.
        status->setTextFormat(Qt::PlainText);
        status->setWordWrap(true);
        auto *kills = new QCheckBox(QStringLiteral("Moje zabití"), box);
        auto *windows = new QCheckBox(QStringLiteral("Okna spawnů"), box);
        auto *note = new QLabel(QStringLiteral("Okna spawnů posílá každý člen, který je zapne: v cechu je má "
                                               "zapnout jen jeden."),
                                box);
        note->setWordWrap(true);
        // Set before the toggled signals are connected further down, so filling in the current
        // state writes nothing to the store.
        kills->setChecked(m_channel.settings().kills);
        windows->setChecked(m_channel.settings().windows);

        auto *row = new QHBoxLayout;
        row->addWidget(address, 1);
        row->addWidget(save);
        row->addWidget(remove);
        auto *layout = new QVBoxLayout(box);
        layout->addWidget(new QLabel(QStringLiteral("Adresa webhooku kanálu"), box));
        layout->addLayout(row);
        layout->addWidget(status);
        layout->addWidget(kills);
        layout->addWidget(windows);
        layout->addWidget(note);

        // keep() relies on a valid address, so the check comes first. On a refusal the field keeps
        // its text for the user to correct.
        QObject::connect(save, &QPushButton::clicked, box, [this, address, status] {
            const DiscordWebhook parsed = DiscordWebhook::parse(address->text());
            if (!parsed.url) {
                status->setText(parsed.problem);
                return;
            }
            if (keep(address->text()))
                status->setText(QStringLiteral("Adresa je uložena."));
            address->clear();
            address->setPlaceholderText(QStringLiteral("(adresa je uložena)"));
        });
        QObject::connect(remove, &QPushButton::clicked, box, [this, address, status] {
            forget();
            address->clear();
            address->setPlaceholderText(QStringLiteral("https://discord.com/api/webhooks/…"));
            status->setText(QStringLiteral("Do Discordu se nic neposílá."));
        });
        QObject::connect(kills, &QCheckBox::toggled, box, [this, kills](bool on) {
            // Starts from the channel's current settings and changes one field, because write()
            // stores the whole set.
            DiscordStore::Settings settings = m_channel.settings();
            settings.kills = on;
            if (!write(settings))
                kills->setChecked(!on);
        });
        QObject::connect(windows, &QCheckBox::toggled, box, [this, windows](bool on) {
            DiscordStore::Settings settings = m_channel.settings();
            settings.windows = on;
            if (!write(settings))
                windows->setChecked(!on);
        });
        return box;
    }

private:
    // Uses `webhook` (valid) and keeps it in the keyring; the store only
    // notes that there is one.
    bool keep(const QString &webhook)
    {
        // The flag is stored first: if that fails, neither the keyring nor the channel is changed.
        DiscordStore::Settings settings = m_channel.settings();
        settings.configured = true;
        if (!write(settings))
            return false;
        auto *job = new QKeychain::WritePasswordJob(KeychainService, &m_channel);
        job->setAutoDelete(true);
        job->setKey(KeychainKey);
        // parse() ignores surrounding blanks, so they are cut here too and the keyring gets the
        // form that was checked.
        job->setTextData(webhook.trimmed());
        // The result comes after keep() has returned true. The handler therefore reads the
        // settings anew, so that a checkbox changed in the meantime is not written back to its old
        // state.
        QObject::connect(job, &QKeychain::Job::finished, &m_channel, [this, job] {
            if (job->error() == QKeychain::NoError)
                return;
            // Used for this run only: a later start without the address
            // neither looks for it nor complains.
            qWarning("discord: the webhook address stays in memory only (no keyring): %s",
                     qUtf8Printable(job->errorString()));
            DiscordStore::Settings settings = m_channel.settings();
            settings.configured = false;
            write(settings);
        });
        job->start();
        // The channel can post at once, without waiting for the keyring to accept the address.
        m_channel.setWebhook(DiscordWebhook::parse(webhook).url);
        return true;
    }

    void forget()
    {
        DiscordStore::Settings settings = m_channel.settings();
        settings.configured = false;
        write(settings);
        m_channel.setWebhook(std::nullopt);
        auto *job = new QKeychain::DeletePasswordJob(KeychainService, &m_channel);
        job->setAutoDelete(true);
        job->setKey(KeychainKey);
        job->start();
    }

    // Store first, channel second: after a StoreError the channel goes on with its old settings,
    // the host has the message, and the caller learns of it from false.
    bool write(const DiscordStore::Settings &settings)
    {
        try {
            m_store.writeSettings(settings);
        } catch (const StoreError &error) {
            m_host.discordProblem(error.message());
            return false;
        }
        m_channel.setSettings(settings);
        return true;
    }

    // The order matters: m_channel is built last and destroyed first, so the callback it was given
    // finds m_host in place throughout the channel's life.
    DiscordStore m_store;
    DiscordHost &m_host;
    DiscordChannel m_channel;
};

} // namespace

extern "C" Q_DECL_EXPORT const char *quorvantel_module_release()
{
    return QUORVANTEL_RELEASE;
}

// The caller owns the returned object and can delete it through the interface's virtual
// destructor. The struct itself may be a temporary, but the objects it refers to must outlive the
// module.
extern "C" Q_DECL_EXPORT DiscordModule *quorvantel_create_discord(const DiscordModuleServices &services)
{
    return new DiscordModuleImpl(services);
}
