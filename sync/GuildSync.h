#pragma once

#include "core/SlotModel.h"
#include "sync/GuildAddress.h"
#include "sync/GuildPayload.h"
#include "sync/MqttClient.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QTimer>

class GuildStore;
class SettingsStore;

// Shares kills and resets with the other members of a guild through an MQTT
// server. Topics, under quorvantel/v1/<guild>/:
//   boss/<caption>      the last action on that boss, retained, QoS 1
//   presence/<player>   the player's name while online, retained; the last
//                       will (and a clean stop) clears it
// Own actions (the model's kills and resets of origin User) are stored in
// the outbox first and leave it when the server confirms them, so actions
// made offline, even across a restart, are sent once connected. A remote
// action is applied when it beats the slot's last action: the later action
// moment wins, a tie goes to the larger player name; the same rule on every
// member makes them agree whatever the order messages arrive in.
class GuildSync : public QObject
{
    Q_OBJECT

public:
    enum class Status { Off, Connecting, Connected, Disconnected };
    Q_ENUM(Status)

    struct Config
    {
        GuildAddress server;  // host, port, TLS
        QString guild;
        QString user;
        QString password;     // memory only
        QString player;
        QString caFile;
    };

    GuildSync(SlotModel &model, SettingsStore &settings, GuildStore &guildStore, QObject *parent = nullptr);
    ~GuildSync() override;
    Q_DISABLE_COPY_MOVE(GuildSync)

    // Connects and keeps the connection until stop(); sharing starts at once
    // (actions go to the outbox while offline).
    void start(const Config &config);
    void stop();
    bool isActive() const { return m_active; }

    Status status() const { return m_status; }
    // Czech, for the tray and the dialog.
    QString statusText() const { return m_statusText; }
    // Players with presence, sorted.
    QStringList members() const;
    // Messages ignored as invalid since start().
    int rejectedCount() const { return m_rejected; }

    // False for a tile whose caption another tile carries too (the free
    // "volné" tiles): its actions stay local.
    bool isShared(int slot) const;

    QString topicRoot() const;
    QString bossTopic(int slot) const;
    QString presenceTopic(const QString &player) const;

Q_SIGNALS:
    void statusChanged(GuildSync::Status status, const QString &text);
    void membersChanged(const QStringList &members);
    // A remote action was applied to `slot`.
    void remoteApplied(int slot, const QString &player);

private:
    void onKill(int slot, qint64 moment, SlotModel::Origin origin);
    void onReset(int slot, SlotModel::Origin origin);
    void share(int slot, std::optional<qint64> kill);
    void onConnected();
    void onDisconnected(MqttClient::Failure failure, const QString &detail);
    void onMessage(const QString &topic, const QByteArray &payload);
    void onPresence(const QString &segment, const QByteArray &payload);
    void onBoss(const QString &topic, const QByteArray &segment, const QByteArray &payload);
    void reject(const QString &topic, const QString &sender, GuildPayload::Error error);
    void apply(const GuildPayload::Parsed &parsed);
    void republish();
    void setStatus(Status status, const QString &text);
    QStringList captions() const;

    SlotModel &m_model;
    SettingsStore &m_settings;
    GuildStore &m_guildStore;
    MqttClient m_client;
    Config m_config;
    bool m_active = false;
    Status m_status = Status::Off;
    QString m_statusText;
    QHash<int, qint64> m_inflight;  // message id -> outbox entry
    QSet<QString> m_members;
    QSet<QString> m_warned;         // senders already logged
    int m_rejected = 0;
    QSet<int> m_republish;          // slots whose newer state the server should get again
    QTimer m_republishTimer;
};

// The Czech status line for a status and, when disconnected, its failure.
QString guildStatusText(GuildSync::Status status, MqttClient::Failure failure, const QString &detail,
                        const QString &guild);
