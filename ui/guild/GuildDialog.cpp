/*
 * Shows the guild connection settings as a form and hands a checked, tidied copy of them to
 * GuildSharing. The constructor fills the fields from the stored settings, connectClicked
 * validates them and starts the connection, and showStatus redraws the labels and buttons from
 * GuildSync. m_problem holds the last validation message; while it is set, it hides the status
 * text of the sync.
 */
#include "ui/guild/GuildDialog.h"

#include "sync/GuildAddress.h"
#include "sync/GuildPayload.h"
#include "ui/guild/GuildSharing.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// The dialog goes on using `sharing` after construction, so `sharing` has to outlive it.
GuildDialog::GuildDialog(GuildSharing &sharing, QWidget *parent) : QDialog(parent), m_sharing(sharing)
{
    setWindowTitle(QStringLiteral("Sdílení s cechem"));
    const GuildStore::Settings settings = sharing.settings();

    m_server = new QLineEdit(settings.server, this);
    m_server->setPlaceholderText(QStringLiteral("mqtts://server:8883 nebo mqtt://server:1883"));
    m_guild = new QLineEdit(settings.guild, this);
    m_user = new QLineEdit(settings.user, this);
    m_password = new QLineEdit(sharing.password(), this);
    m_password->setEchoMode(QLineEdit::Password);
    m_player = new QLineEdit(settings.player, this);
    // QLineEdit cuts longer input, a longer stored name included, so connectClicked only has to
    // test for an empty name.
    m_player->setMaxLength(GuildPayload::MaxPlayerChars);
    m_caFile = new QLineEdit(settings.caFile, this);
    m_caFile->setPlaceholderText(QStringLiteral("certifikáty systému"));
    auto *browse = new QPushButton(QStringLiteral("Vybrat…"), this);
    connect(browse, &QPushButton::clicked, this, [this] {
        const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("Soubor certifikátu CA"), QString(),
                                                          QStringLiteral("Certifikáty (*.pem *.crt);;Všechny soubory (*)"));
        // Cancel returns an empty string; the path already in the field then stays.
        if (!file.isEmpty())
            m_caFile->setText(file);
    });
    // Created without a parent: addRow below takes the layout into the form, which then owns it.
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

    m_status = new QLabel(this);
    m_status->setWordWrap(true);
    m_members = new QLabel(this);
    m_members->setWordWrap(true);

    m_connect = new QPushButton(QStringLiteral("Připojit"), this);
    m_disconnect = new QPushButton(QStringLiteral("Odpojit"), this);
    auto *buttons = new QDialogButtonBox(this);
    // Buttons with ActionRole emit neither accepted nor rejected, so connecting and disconnecting
    // leave the dialog open. Close has the reject role and ends in close().
    buttons->addButton(m_connect, QDialogButtonBox::ActionRole);
    buttons->addButton(m_disconnect, QDialogButtonBox::ActionRole);
    buttons->addButton(QDialogButtonBox::Close)->setText(QStringLiteral("Zavřít"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    connect(m_connect, &QPushButton::clicked, this, &GuildDialog::connectClicked);
    connect(m_disconnect, &QPushButton::clicked, this, [this] {
        // Cleared before the redraw, or showStatus would go on showing an old input error instead
        // of the disconnected state.
        m_problem.clear();
        m_sharing.disconnectFromGuild();
        showStatus();
    });

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_status);
    layout->addWidget(m_members);
    layout->addWidget(buttons);

    // News from the connection outdates an input error, so the message is dropped. A change of
    // members only redraws and keeps it.
    connect(&sharing.sync(), &GuildSync::statusChanged, this, [this] {
        m_problem.clear();
        showStatus();
    });
    connect(&sharing.sync(), &GuildSync::membersChanged, this, &GuildDialog::showStatus);
    showStatus();
}

void GuildDialog::connectClicked()
{
    // The server may be given without a scheme: plain MQTT is assumed.
    QString server = m_server->text().trimmed();
    if (!server.isEmpty() && !server.contains(QLatin1String("://")))
        server.prepend(QStringLiteral("mqtt://"));
    const std::optional<GuildAddress> address = GuildAddress::parse(server);
    const QString guild = m_guild->text().trimmed();
    const QString player = m_player->text().trimmed();
    // An address that carries a guild of its own is refused too, since the guild has its own field
    // and the two could disagree.
    if (!address || !address->guild.isEmpty()) {
        m_problem = QStringLiteral("Server zadejte jako mqtt://server:port nebo mqtts://server:port.");
    } else if (!isValidGuildName(guild)) {
        m_problem = QStringLiteral("Název cechu musí mít 1 až 64 znaků bez „/“, „+“ a „#“.");
    } else if (player.isEmpty()) {
        m_problem = QStringLiteral("Zadejte jméno hráče, které uvidí ostatní členové cechu.");
    } else {
        m_problem.clear();
        GuildAddress normalised = *address;
        // A user name inside the address wins over the user field. The field counts only when the
        // address has none.
        if (normalised.user.isEmpty())
            normalised.user = m_user->text().trimmed();
        // The fields are rewritten to show the values really used, such as the added scheme or the
        // user taken from the address.
        m_server->setText(normalised.serverUrl());
        m_user->setText(normalised.user);
        GuildStore::Settings settings;
        settings.server = normalised.serverUrl();
        settings.guild = guild;
        settings.user = normalised.user;
        settings.player = player;
        settings.caFile = m_caFile->text().trimmed();
        // The password travels apart from the settings and is not trimmed, as spaces may belong to
        // it.
        m_sharing.connectWith(settings, m_password->text());
    }
    showStatus();
}

void GuildDialog::showStatus()
{
    // Everything is read afresh from the sync, so this may be called at any time and in any order
    // with the signals.
    const GuildSync &sync = m_sharing.sync();
    m_status->setText(m_problem.isEmpty() ? sync.statusText() : m_problem);
    const QStringList members = sync.members();
    m_members->setText(members.isEmpty() ? QString()
                                         : QStringLiteral("Online: %1").arg(members.join(QStringLiteral(", "))));
    m_connect->setText(sync.isActive() ? QStringLiteral("Připojit znovu") : QStringLiteral("Připojit"));
    m_disconnect->setEnabled(sync.isActive());
}
