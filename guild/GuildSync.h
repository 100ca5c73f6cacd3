#pragma once

#include "core/SlotModel.h"
#include "guild/GuildAddress.h"
#include "guild/GuildPayload.h"
#include "guild/MqttClient.h"
#include "store/GuildStore.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QTimer>

#include <array>

class SettingsStore;

// Shares kills and resets with the other members of a guild through an MQTT
// server. Each member writes only topics that name it (server login, then
// player name), so a server ACL can make sure nobody writes as another:
//   quorvantel/v2/<guild>/boss/<caption>/<user>/<player>
//                        the member's last action on that boss, retained
//   quorvantel/v2/<guild>/presence/online/<user>/<player>
//                        the player's name while online, retained; the last
//                        will (and a clean stop) clears it
// The writer of a message is taken from its topic, never from its payload.
// Version 1 topics (quorvantel/v1/<guild>/boss/<caption>, .../presence/
// <player>) are still read, not written.
// Own actions (the model's kills and resets of origin User) are stored in
// the outbox first and leave it when the server confirms them, so actions
// made offline, even across a restart, are sent once connected. Remote
// actions are gathered for a moment and the winner per boss is applied in
// one transaction (applyRemote() is the one place a remote action reaches
// the model): the later action moment wins, a tie goes to the larger player
// name; the same rule on every member makes them agree whatever the order
// messages arrive in. A tile being edited keeps the newest remote action
// until editing ends. A remote action the store refuses (a full disk) is
// kept in memory, the newest per boss, and applied once a write succeeds.
// After each connect, once the retained messages have arrived, the newest
// own action of each boss the server holds nothing of this writer's for (it
// lost its retained messages) is published again.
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
    // Czech, for the tray and the dialog; with the last failure to store a
    // shared action, when there was one since the status last changed.
    QString statusText() const;
    // Shows `message` with the status until the status changes (e.g. why
    // sharing did not start).
    void reportProblem(const QString &message) { storeFailed(message); }

    // Players with presence, sorted, each as writerName() shows it.
    QStringList members() const;
    // Messages ignored as invalid since start().
    int rejectedCount() const { return m_rejected; }
    // Remote actions waiting for the store to take them.
    int refusedCount() const { return int(m_refused.size()); }

    // False for a tile whose caption another tile carries too (the free
    // "volné" tiles): its actions stay local.
    bool isShared(int slot) const;

    QString bossTopic(int slot) const;
    QString presenceTopic() const;

    // At most BatchesPerInterval batches of remote actions are applied in
    // any ApplyDelayMs: single actions go at once, a flood comes down to a
    // few transactions a second, each with the winner per boss.
    static constexpr int ApplyDelayMs = 100;
    static constexpr int BatchesPerInterval = 4;
    // Presence entries kept per server login (newest kept) and in all: a
    // login cannot fill the member list. Generous per login, as a guild may
    // share one login among its members.
    static constexpr int MaxPresencePerLogin = 16;
    static constexpr int MaxMembers = 256;
    // Senders whose rejected messages are logged one by one; the rest are
    // counted and logged as one line per minute.
    static constexpr int MaxWarnedSenders = 256;
    static constexpr int RejectSummarySeconds = 60;
    // How long after subscribing the retained messages are awaited before
    // the missing own ones are published again.
    static constexpr int SettleMs = 2000;
    // How often refused remote actions are tried again.
    static constexpr int StoreRetryMs = 10000;

Q_SIGNALS:
    void statusChanged(GuildSync::Status status, const QString &text);
    void membersChanged(const QStringList &members);
    // A remote action was applied to `slot`.
    void remoteApplied(int slot, const QString &player);

private:
    void onKill(int slot, qint64 moment, SlotModel::Origin origin, bool halved);
    void onReset(int slot, SlotModel::Origin origin);
    void onSlotChanged(int slot, SlotModel::Changes changes);
    void share(int slot, std::optional<qint64> kill, bool halved);
    void onConnected();
    void onDisconnected(MqttClient::Failure failure, const QString &detail);
    void onMessage(const QString &topic, const QByteArray &payload);
    void onPresence(const GuildPayload::Topic &topic, const QByteArray &payload);
    void onBoss(const QString &topic, const GuildPayload::Topic &parsed, const QByteArray &payload);
    void reject(const QString &topic, const QString &sender, GuildPayload::Error error);
    void logRejectSummary();
    void republishMissing();
    void offer(int slot, const GuildAction &action);
    void applyPending();
    bool beatsStored(int slot, const GuildAction &action, const std::optional<GuildStore::Action> &last) const;
    void applyRemote(int slot, const GuildAction &action);
    void sendOutbox();
    void setStatus(Status status, const QString &text);
    void storeFailed(const QString &message);
    QStringList captions() const;

    SlotModel &m_model;
    SettingsStore &m_settings;
    GuildStore &m_guildStore;
    MqttClient m_client;
    Config m_config;
    bool m_active = false;
    Status m_status = Status::Off;
    QString m_statusText;
    QString m_storeProblem;          // the last store failure, shown with the status
    QHash<int, GuildStore::OutboxEntry> m_inflight;  // message id -> outbox entry
    struct Presence
    {
        QString user;    // the server login, empty on version 1 topics
        QString shown;   // writerName() of the player
        quint64 order;   // when it last arrived, larger is newer
    };
    QHash<QString, Presence> m_members;  // presence topic -> who
    quint64 m_presenceOrder = 0;
    QSet<QString> m_warned;         // senders already logged
    int m_rejected = 0;
    // Rejects not logged one by one, per error, since m_unloggedSince.
    std::array<int, int(GuildPayload::Error::BadTopic) + 1> m_unlogged{};
    qint64 m_unloggedSince = 0;     // seconds of the model's clock
    QTimer m_rejectSummary;
    QHash<int, GuildAction> m_refused;  // per slot: the best remote action the store refused
    bool m_refusalSaid = false;
    QTimer m_storeRetry;
    QSet<int> m_ownRetained;        // slots with a message of this writer since connecting
    QTimer m_settle;
    QHash<int, GuildAction> m_pending;  // per slot: the best remote action not yet applied
    QHash<int, GuildAction> m_held;     // per slot being edited: the best one since
    QTimer m_applyTimer;
    QElapsedTimer m_clock;              // runs from construction
    std::array<qint64, BatchesPerInterval> m_batches{};  // when the last batches were applied, ms of m_clock
    int m_nextBatch = 0;                // the oldest of them
};

// The Czech status line for a status and, when disconnected, its failure.
QString guildStatusText(GuildSync::Status status, MqttClient::Failure failure, const QString &detail,
                        const QString &guild);
