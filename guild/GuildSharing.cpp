/*
 * Brings together the stored settings, the system keyring and the sync. Settings come from begin()
 * at start or from connectWith() in the dialog, and both paths end in startWith(), the one place
 * that starts the sync. Keyring jobs and the password prompt are asynchronous, so a start may
 * happen well after begin() has returned. Failures to store settings or a password are only
 * logged, and the connection goes on with the values in memory.
 */
#include "guild/GuildSharing.h"

#include "guild/GuildAddress.h"
#include "guild/GuildCommandLine.h"
#include "guild/GuildDialog.h"
#include "guild/GuildPayload.h"
#include "store/StoreError.h"

#include <QAction>
#include <QInputDialog>
#include <QLineEdit>

#include <qt6keychain/keychain.h>

namespace {

const QString KeychainService = QStringLiteral("Quorvantel");

} // namespace

QString plainPasswordWarning()
{
    return QStringLiteral("Heslo by k serveru šlo nešifrovaně (mqtt://). Použijte mqtts://, "
                          "nebo odeslání bez šifrování potvrďte v dialogu Sdílení s cechem.");
}

GuildSharing::GuildSharing(SlotModel &model, SettingsStore &settings, GuildStore &guildStore, QObject *parent)
    : QObject(parent), m_guildStore(guildStore), m_sync(model, settings, guildStore)
{
}

GuildSharing::~GuildSharing() = default;

// Reading and writing must build the same key, or a stored password is not found again. It depends
// on both login and address.
QString GuildSharing::keychainKey(const QString &user, const GuildAddress &address)
{
    return address.fullUrl(user);
}

// The command line overrides the stored settings, and the result is stored for later runs. Server,
// guild and user are replaced together, so an old login is not combined with a new server.
void GuildSharing::begin(const GuildCommandLine &commandLine, QWidget *window)
{
    GuildStore::Settings settings = m_guildStore.settings();
    if (commandLine.hasGuild() || !commandLine.player.isEmpty()) {
        if (commandLine.hasGuild()) {
            // A confirmation to send the password unencrypted was for the
            // server it was given for.
            if (settings.server != commandLine.server)
                settings.plainPassword = false;
            settings.server = commandLine.server;
            settings.guild = commandLine.guild;
            settings.user = commandLine.user;
            settings.enabled = true;
        }
        // A player given alone changes only the name; it does not switch sharing on.
        if (!commandLine.player.isEmpty())
            settings.player = commandLine.player;
        try {
            m_guildStore.writeSettings(settings);
        } catch (const StoreError &error) {
            qWarning("guild: settings not stored: %s", error.what());
        }
    }
    // The stored settings may be damaged: what is no valid address or name
    // does not connect.
    if (!settings.enabled || !settings.isComplete() || !GuildAddress::parse(settings.server)
        || !isValidGuildName(settings.guild) || !GuildPayload::isValidName(settings.player))
        return;
    // A password from the command line goes first: it replaces the one in the keyring, and nobody
    // is asked.
    if (!commandLine.password.isEmpty()) {
        storePassword(settings, commandLine.password);
        startWith(settings, commandLine.password);
    } else if (settings.user.isEmpty()) {
        // Without a login there is no password to look up, so neither the keyring nor the user is
        // asked.
        startWith(settings, QString());
    } else {
        readPasswordThenStart(settings, window);
    }
}

// `settings.server` must already be known to parse, as begin() makes sure: the result is
// dereferenced unchecked.
void GuildSharing::readPasswordThenStart(const GuildStore::Settings &settings, QWidget *window)
{
    const GuildAddress address = *GuildAddress::parse(settings.server);
    auto *job = new QKeychain::ReadPasswordJob(KeychainService, this);
    job->setAutoDelete(true);
    job->setKey(keychainKey(settings.user, address));
    // The window may be gone before the keyring answers; the pointer is then null and the prompt
    // opens without a parent.
    QPointer<QWidget> parent(window);
    connect(job, &QKeychain::Job::finished, this, [this, job, settings, parent] {
        // An empty stored password counts as none and leads to the prompt.
        if (job->error() == QKeychain::NoError && !job->textData().isEmpty()) {
            startWith(settings, job->textData());
        } else {
            // No keyring, or nothing stored: ask once, keep it in memory.
            askPassword(settings, parent);
        }
    });
    job->start();
}

void GuildSharing::askPassword(const GuildStore::Settings &settings, QWidget *window)
{
    auto *dialog = new QInputDialog(window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Sdílení s cechem"));
    dialog->setLabelText(QStringLiteral("Heslo uživatele „%1“ k serveru cechu:").arg(settings.user));
    dialog->setTextEchoMode(QLineEdit::Password);
    dialog->setOkButtonText(QStringLiteral("Připojit"));
    dialog->setCancelButtonText(QStringLiteral("Nepřipojovat"));
    // Emitted only when the user confirms; cancelling leaves the sync unstarted. The settings are
    // captured by value because the caller has long returned by then.
    connect(dialog, &QInputDialog::textValueSelected, this,
            [this, settings](const QString &password) { startWith(settings, password); });
    // Returns at once, so the program keeps running while the prompt is open.
    dialog->open();
}

void GuildSharing::storePassword(const GuildStore::Settings &settings, const QString &password)
{
    const std::optional<GuildAddress> address = GuildAddress::parse(settings.server);
    // An entry is filed under a login, so without one there is nothing to store; an empty password
    // does not overwrite an older entry.
    if (!address || settings.user.isEmpty() || password.isEmpty())
        return;
    auto *job = new QKeychain::WritePasswordJob(KeychainService, this);
    job->setAutoDelete(true);
    job->setKey(keychainKey(settings.user, *address));
    job->setTextData(password);
    // Nobody waits for this result, as the callers start the connection with the password they
    // already hold.
    connect(job, &QKeychain::Job::finished, this, [job] {
        if (job->error() != QKeychain::NoError)
            qWarning("guild: the password stays in memory only: %s", qUtf8Printable(job->errorString()));
    });
    job->start();
}

void GuildSharing::startWith(const GuildStore::Settings &settings, const QString &password)
{
    const std::optional<GuildAddress> address = GuildAddress::parse(settings.server);
    if (!address)
        return;
    // Set before the check below, so the password is remembered even when the connection is
    // refused.
    m_password = password;
    if (address->exposesPassword(password) && !settings.plainPassword) {
        // Confirmed only in the dialog, never assumed.
        m_sync.stop();
        m_sync.reportProblem(plainPasswordWarning());
        return;
    }
    GuildSync::Config config;
    config.server = *address;
    config.guild = settings.guild;
    config.user = settings.user;
    config.password = password;
    config.player = settings.player;
    config.caFile = settings.caFile;
    m_sync.start(config);
}

void GuildSharing::connectWith(GuildStore::Settings settings, const QString &password)
{
    // Set here because the dialog leaves the flag out; with it stored, begin() connects again on
    // the next start.
    settings.enabled = true;
    try {
        m_guildStore.writeSettings(settings);
    } catch (const StoreError &error) {
        qWarning("guild: settings not stored: %s", error.what());
    }
    storePassword(settings, password);
    startWith(settings, password);
}

// Only the flag is cleared in the store. Server, names and the keyring entry remain, so connecting
// again needs no new input.
void GuildSharing::disconnectFromGuild()
{
    m_sync.stop();
    GuildStore::Settings settings = m_guildStore.settings();
    settings.enabled = false;
    try {
        m_guildStore.writeSettings(settings);
    } catch (const StoreError &error) {
        qWarning("guild: settings not stored: %s", error.what());
    }
}

QAction *GuildSharing::createAction(QWidget *parent)
{
    auto *action = new QAction(QStringLiteral("Sdílení s cechem…"), parent);
    // Guards against the parent being destroyed before the action is triggered.
    QPointer<QWidget> owner(parent);
    connect(action, &QAction::triggered, this, [this, owner] { showDialog(owner); });
    return action;
}

void GuildSharing::showDialog(QWidget *parent)
{
    // One dialog at a time: while it is open, a further call only brings it to the front and
    // ignores `parent`. Closing deletes it, so m_dialog has to become null by then for a new one
    // to be built.
    if (!m_dialog) {
        m_dialog = new GuildDialog(*this, parent);
        m_dialog->setAttribute(Qt::WA_DeleteOnClose);
    }
    m_dialog->show();
    m_dialog->raise();
    m_dialog->activateWindow();
}
