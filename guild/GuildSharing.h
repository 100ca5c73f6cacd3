#pragma once

#include "guild/GuildAddress.h"
#include "guild/GuildSync.h"
#include "store/GuildStore.h"

#include <QObject>
#include <QPointer>

class QAction;
class QWidget;
class SettingsStore;
class SlotModel;
struct GuildCommandLine;
class GuildDialog;

// Why a password is not sent over plain mqtt:// to another computer.
QString plainPasswordWarning();

// Guild sharing as the program uses it: the settings from the store or the
// command line, the password from the system keyring (or asked for once and
// kept in memory), the sync itself, and the "Sdílení s cechem…" dialog.
// Nothing here waits on the network or the keyring.
class GuildSharing : public QObject
{
    Q_OBJECT

public:
    GuildSharing(SlotModel &model, SettingsStore &settings, GuildStore &guildStore, QObject *parent = nullptr);
    ~GuildSharing() override;
    Q_DISABLE_COPY_MOVE(GuildSharing)

    // Stores what the command line gave (as the dialog would) and connects
    // when sharing is configured and switched on; without that it does
    // nothing at all. `window` parents the password question.
    void begin(const GuildCommandLine &commandLine, QWidget *window);

    // "Sdílení s cechem…": opens the dialog.
    QAction *createAction(QWidget *parent);
    void showDialog(QWidget *parent);

    // Stores the settings (switched on), keeps the password in the keyring
    // and connects.
    void connectWith(GuildStore::Settings settings, const QString &password);
    // Disconnects and switches sharing off for the next start.
    void disconnectFromGuild();

    GuildSync &sync() { return m_sync; }
    GuildStore::Settings settings() { return m_guildStore.settings(); }
    // The password known in this run (typed, from the environment or the
    // keyring), for the dialog's field.
    const QString &password() const { return m_password; }

    // The keyring entry of a password: the whole address with its scheme,
    // login and port, so another server or port never gets it.
    static QString keychainKey(const QString &user, const GuildAddress &address);

private:
    void startWith(const GuildStore::Settings &settings, const QString &password);
    void readPasswordThenStart(const GuildStore::Settings &settings, QWidget *window);
    void askPassword(const GuildStore::Settings &settings, QWidget *window);
    void storePassword(const GuildStore::Settings &settings, const QString &password);

    GuildStore &m_guildStore;
    GuildSync m_sync;
    QString m_password;
    QPointer<GuildDialog> m_dialog;
};
