#pragma once

#include "core/Countdown.h"
#include "core/SlotModel.h"
#include "discord/DiscordRules.h"
#include "discord/DiscordStore.h"

#include <QObject>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <optional>

class DiscordSender;
class GuildStore;
class StoreDatabase;

// How long delivery keeps failing before it pauses (said once).
struct DiscordLimits
{
    qint64 giveUpMs = DiscordGiveUpMs;
};

// Posts this member's own actions (and, when asked, the spawn windows) to
// the guild's Discord channel. An observer of the model: a kill or reset of
// Origin::User is one of the player's (click, "Po restartu", "Zabit v…",
// the quick entry, undo and "Použít" all end in one); a guild member's
// action arrives as Origin::Remote and is never posted.
//
// Each message is written to the outbox in the store first, then sent by
// the worker thread, one request at a time: the next only after the answer
// to the last, as a webhook knows no repeated request. Messages made within
// a short time join into one post. The outbox survives a restart or a crash.
class DiscordChannel : public QObject
{
    Q_OBJECT

public:
    // How long the first message waits for others to join it.
    static constexpr int GatherMs = 1000;
    // A message sent this much later than it was made names its time.
    static constexpr qint64 LateMs = qint64(60) * 1000;

    using Problem = std::function<void(const QString &)>;

    using Limits = DiscordLimits;

    DiscordChannel(SlotModel &model, StoreDatabase &database, GuildStore &guildStore, Problem problem,
                   Limits limits = {}, QObject *parent = nullptr);
    ~DiscordChannel() override;
    Q_DISABLE_COPY_MOVE(DiscordChannel)

    // Where to post; nothing stops posting (the outbox keeps filling only
    // while an address is set).
    void setWebhook(const std::optional<QUrl> &url);
    bool hasWebhook() const { return m_url.has_value(); }
    void setSettings(const DiscordStore::Settings &settings) { m_settings = settings; }
    const DiscordStore::Settings &settings() const { return m_settings; }
    // The webhook answered 401/404: nothing is posted until another address.
    bool isGone() const { return m_gone; }

    // Queues `text` (already escaped) as made at `at` (ms since 1970).
    void queue(const QString &text, qint64 at);

Q_SIGNALS:
    // A post went out and was answered 2xx (for tests and the log).
    void delivered(int messages);

private:
    void onKill(int slot, qint64 moment, SlotModel::Origin origin);
    void onReset(int slot, SlotModel::Origin origin);
    void onRing(int slot, RingBox moment);
    QString player();
    void schedule(int delayMs);
    void sendNext();
    void answered(const DiscordAnswer &answer, qint64 lastSequence);
    void say(const QString &text);

    SlotModel &m_model;
    DiscordStore m_store;
    GuildStore &m_guildStore;
    Problem m_problem;
    Limits m_limits;
    DiscordStore::Settings m_settings;
    std::optional<QUrl> m_url;
    QThread m_thread;
    DiscordSender *m_sender;  // lives on m_thread, deleted when it ends
    QTimer m_timer;           // the next send: gathering, a rate limit, a backoff
    bool m_inFlight = false;
    qint64 m_inFlightLast = 0;  // the outbox's last entry in the post in flight
    int m_inFlightCount = 0;
    int m_lastDelivered = 0;
    bool m_gone = false;
    bool m_paused = false;    // gave up after failing too long; a new message resumes
    bool m_saidGiveUp = false;
    int m_failures = 0;
    qint64 m_failingSince = 0;
};
