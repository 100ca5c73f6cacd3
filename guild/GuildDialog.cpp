/*
 * Lets the user edit the sharing settings, checks them and hands them to GuildSharing, then shows
 * what GuildSync reports. The fields start from the stored settings, and nothing typed takes
 * effect until connectClicked has accepted all of it. The status label has two sources: m_problem,
 * when set, hides the text of the connection. Signals from GuildSync lead back to showStatus,
 * which redraws the labels and buttons from the current state.
 */
#include "guild/GuildDialog.h"

#include "guild/GuildAddress.h"
#include "guild/GuildPayload.h"
#include "guild/GuildSharing.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// Keeps a reference to `sharing`, which must therefore outlive the dialog. Child widgets belong to
// the dialog and are deleted with it.
GuildDialog::GuildDialog(GuildSharing &sharing, QWidget *parent) : QDialog(parent), m_sharing(sharing)
{
    setWindowTitle(QStringLiteral("Sdílení s cechem"));
    const GuildStore::Settings settings = sharing.settings();

    // Encrypted unless the user chooses otherwise.
    m_server = new QLineEdit(settings.server.isEmpty() ? QStringLiteral("mqtts://") : settings.server, this);
    m_server->setPlaceholderText(QStringLiteral("mqtts://server:8883 nebo mqtt://server:1883"));
    m_guild = new QLineEdit(settings.guild, this);
    m_user = new QLineEdit(settings.user, this);
    m_password = new QLineEdit(sharing.password(), this);
    m_password->setEchoMode(QLineEdit::Password);
    m_player = new QLineEdit(settings.player, this);
    // Limits the typing only; connectClicked still checks for blank names and forbidden
    // characters.
    m_player->setMaxLength(GuildPayload::MaxPlayerChars);
    m_caFile = new QLineEdit(settings.caFile, this);
    m_caFile->setPlaceholderText(QStringLiteral("certifikáty systému"));
    auto *browse = new QPushButton(QStringLiteral("Vybrat…"), this);
    // Enter in a field means "Připojit", never the file chooser.
    browse->setAutoDefault(false);
    connect(browse, &QPushButton::clicked, this, [this] {
        const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("Soubor certifikátu CA"), QString(),
                                                          QStringLiteral("Certifikáty (*.pem *.crt);;Všechny soubory (*)"));
        if (!file.isEmpty())
            m_caFile->setText(file);
    });
    auto *caRow = new QHBoxLayout;
    caRow->addWidget(m_caFile);
    caRow->addWidget(browse);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Server:"), m_server);
    form->addRow(QStringLiteral("Cech:"), m_guild);
    form->addRow(QStringLiteral("Uživatel:"), m_user);
    form->addRow(QStringLiteral("Heslo:"), m_password);
    form->addRow(QStringLiteral("Hráč:"), m_player);
    form->addRow(QStringLiteral("CA soubor:"), caRow);
    m_plainPassword = new QCheckBox(QStringLiteral("Posílat heslo k tomuto serveru nešifrovaně (mqtt://)"), this);
    m_plainPassword->setChecked(settings.plainPassword);
    // Hidden at first unless consent was stored earlier; otherwise connectClicked reveals it once
    // a password would really go out unencrypted.
    m_plainPassword->setVisible(settings.plainPassword);
    form->addRow(m_plainPassword);

    // Both show names from the network: plain text, never markup.
    m_status = new QLabel(this);
    m_status->setWordWrap(true);
    m_status->setTextFormat(Qt::PlainText);
    m_members = new QLabel(this);
    m_members->setWordWrap(true);
    m_members->setTextFormat(Qt::PlainText);

    m_connect = new QPushButton(QStringLiteral("Připojit"), this);
    m_disconnect = new QPushButton(QStringLiteral("Odpojit"), this);
    m_connect->setDefault(true);
    auto *buttons = new QDialogButtonBox(this);
    // ActionRole neither accepts nor rejects the dialog, so it stays open to show how connecting
    // or disconnecting went.
    buttons->addButton(m_connect, QDialogButtonBox::ActionRole);
    buttons->addButton(m_disconnect, QDialogButtonBox::ActionRole);
    buttons->addButton(QDialogButtonBox::Close)->setText(QStringLiteral("Zavřít"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    connect(m_connect, &QPushButton::clicked, this, &GuildDialog::connectClicked);
    connect(m_disconnect, &QPushButton::clicked, this, [this] {
        // Cleared first, or an old complaint about a field would hide the state after
        // disconnecting.
        m_problem.clear();
        m_sharing.disconnectFromGuild();
        showStatus();
    });

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_status);
    layout->addWidget(m_members);
    layout->addWidget(buttons);

    // News of the connection replaces a complaint about a field, while a mere change of members,
    // connected below, leaves the complaint in place.
    connect(&sharing.sync(), &GuildSync::statusChanged, this, [this] {
        m_problem.clear();
        showStatus();
    });
    connect(&sharing.sync(), &GuildSync::membersChanged, this, &GuildDialog::showStatus);
    // Fills the labels and sets the buttons at once; sharing may already be running when the
    // dialog opens, and no signal would announce that.
    showStatus();
}

// Goes through the checks in order and reports only the first that fails; the settings are built
// and passed on only in the last branch. The first check also rules out an empty `address`, which
// the later branches dereference.
void GuildDialog::connectClicked()
{
    // The scheme is part of the address: nothing is assumed.
    const std::optional<GuildAddress> address = GuildAddress::parse(m_server->text());
    const QString guild = m_guild->text().trimmed();
    const QString player = m_player->text().trimmed();
    // A user written in the server address wins over the user field.
    const QString user = address && !address->user.isEmpty() ? address->user : m_user->text().trimmed();
    // The guild has its own field, so an address with "/draci" at its end is refused rather than
    // competing with that field.
    if (!address || !address->guild.isEmpty()) {
        m_problem = QStringLiteral("Server zadejte i se schématem: mqtts://server:port (šifrovaně) "
                                   "nebo mqtt://server:port.");
    } else if (!isValidGuildName(guild)) {
        m_problem = QStringLiteral("Název cechu musí mít 1 až 64 znaků bez „/“, „+“ a „#“.");
    } else if (!GuildPayload::isValidUser(user)) {
        m_problem = QStringLiteral("Jméno uživatele nesmí obsahovat „/“, „+“, „#“ ani řídicí znaky.");
    } else if (!GuildPayload::isValidName(player)) {
        m_problem = QStringLiteral("Zadejte jméno hráče (1 až 64 znaků bez řídicích znaků), "
                                   "které uvidí ostatní členové cechu.");
    } else if (address->exposesPassword(m_password->text()) && !m_plainPassword->isChecked()) {
        m_plainPassword->setVisible(true);
        m_problem = QStringLiteral("Heslo by k serveru šlo nešifrovaně. Použijte mqtts://, nebo "
                                   "odeslání bez šifrování potvrďte zaškrtnutím.");
    } else {
        m_problem.clear();
        GuildAddress normalised = *address;
        normalised.user = user;
        // The fields are rewritten in the form that is stored: "honza@" moves from the server to
        // the user field and a missing port is filled in.
        m_server->setText(normalised.serverUrl());
        m_user->setText(user);
        GuildStore::Settings settings;
        settings.server = normalised.serverUrl();
        settings.guild = guild;
        settings.user = user;
        settings.player = player;
        settings.caFile = m_caFile->text().trimmed();
        settings.plainPassword = address->exposesPassword(m_password->text()) && m_plainPassword->isChecked();
        // The password travels beside the settings, not in them.
        m_sharing.connectWith(settings, m_password->text());
    }
    showStatus();
}

// Safe to repeat at any time: it reads everything anew and changes only the widgets, not m_problem
// or the connection.
void GuildDialog::showStatus()
{
    const GuildSync &sync = m_sharing.sync();
    m_status->setText(m_problem.isEmpty() ? sync.statusText() : m_problem);
    const QStringList members = sync.members();
    m_members->setText(members.isEmpty() ? QString()
                                         : QStringLiteral("Online: %1").arg(members.join(QStringLiteral(", "))));
    m_connect->setText(sync.isActive() ? QStringLiteral("Připojit znovu") : QStringLiteral("Připojit"));
    // Disconnecting makes sense only while sharing is active, whereas connecting stays possible
    // and then reads as connecting again.
    m_disconnect->setEnabled(sync.isActive());
}
