#pragma once

#include <QDialog>

class GuildSharing;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// "Sdílení s cechem": server, guild, user, password, player and an optional
// CA file; connect and disconnect; the state of the connection and who is
// online. Never modal: the window goes on while it is open.
class GuildDialog : public QDialog
{
    Q_OBJECT

public:
    GuildDialog(GuildSharing &sharing, QWidget *parent = nullptr);

    QLineEdit *serverEdit() const { return m_server; }
    QLineEdit *guildEdit() const { return m_guild; }
    QLineEdit *userEdit() const { return m_user; }
    QLineEdit *passwordEdit() const { return m_password; }
    QLineEdit *playerEdit() const { return m_player; }
    QLineEdit *caFileEdit() const { return m_caFile; }
    QLabel *statusLabel() const { return m_status; }
    QLabel *membersLabel() const { return m_members; }
    // Shown when a password would go to another computer over mqtt://.
    QCheckBox *plainPasswordBox() const { return m_plainPassword; }
    QPushButton *connectButton() const { return m_connect; }
    QPushButton *disconnectButton() const { return m_disconnect; }

private:
    void connectClicked();
    void showStatus();

    GuildSharing &m_sharing;
    QLineEdit *m_server;
    QLineEdit *m_guild;
    QLineEdit *m_user;
    QLineEdit *m_password;
    QLineEdit *m_player;
    QLineEdit *m_caFile;
    QCheckBox *m_plainPassword;
    QLabel *m_status;
    QLabel *m_members;
    QPushButton *m_connect;
    QPushButton *m_disconnect;
    QString m_problem;  // a field the user must fix, instead of the status
};
