#include "guild/GuildSync.h"

#include "core/Clock.h"
#include "store/GuildStore.h"
#include "store/SettingsStore.h"
#include "store/SqlStatement.h"
#include "store/StoreError.h"

#include "store/StoreLayout.h"

#include <algorithm>

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

namespace {

constexpr int MaxWarnedSenders = 256;
constexpr int MaxMembers = 1000;

// The boss an outbox entry names, to find its tile and topic again.
QJsonValue entryBoss(const QByteArray &payload)
{
    if (payload.size() > GuildPayload::MaxBytes)
        return {};
    return QJsonDocument::fromJson(payload).object().value(QLatin1String("boss"));
}

} // namespace

QString guildStatusText(GuildSync::Status status, MqttClient::Failure failure, const QString &detail,
                        const QString &guild)
{
    switch (status) {
    case GuildSync::Status::Off:
        return QStringLiteral("Sdílení s cechem je vypnuté");
    case GuildSync::Status::Connecting:
        return QStringLiteral("Připojuji se k serveru…");
    case GuildSync::Status::Connected:
        return QStringLiteral("Připojeno k cechu „%1“").arg(guild);
    case GuildSync::Status::Disconnected:
        break;
    }
    switch (failure) {
    case MqttClient::Failure::Auth:
        return QStringLiteral("Nesprávné jméno nebo heslo");
    case MqttClient::Failure::Unreachable:
        return QStringLiteral("Server je nedostupný");
    case MqttClient::Failure::Tls:
        return QStringLiteral("Chyba TLS: %1").arg(detail);
    case MqttClient::Failure::Refused:
        return QStringLiteral("Server odmítl spojení");
    case MqttClient::Failure::Lost:
        return QStringLiteral("Spojení se serverem se přerušilo");
    case MqttClient::Failure::Setup:
        return QStringLiteral("Připojení nelze připravit: %1").arg(detail);
    case MqttClient::Failure::None:
        break;
    }
    return QStringLiteral("Odpojeno");
}

GuildSync::GuildSync(SlotModel &model, SettingsStore &settings, GuildStore &guildStore, QObject *parent)
    : QObject(parent), m_model(model), m_settings(settings), m_guildStore(guildStore)
{
    m_statusText = guildStatusText(Status::Off, MqttClient::Failure::None, {}, {});
    connect(&m_model, &SlotModel::killRecorded, this, &GuildSync::onKill);
    connect(&m_model, &SlotModel::resetRecorded, this, &GuildSync::onReset);
    connect(&m_model, &SlotModel::slotChanged, this, &GuildSync::onSlotChanged);
    connect(&m_client, &MqttClient::connected, this, &GuildSync::onConnected);
    connect(&m_client, &MqttClient::disconnected, this, &GuildSync::onDisconnected);
    connect(&m_client, &MqttClient::messageReceived, this,
            [this](const QString &topic, const QByteArray &payload, bool) { onMessage(topic, payload); });
    const auto confirmed = [this](int mid) {
        const GuildStore::OutboxEntry entry = m_inflight.take(mid);
        if (entry.name.isEmpty())
            return;
        try {
            m_guildStore.remove(entry.name, entry.payload);
        } catch (const StoreError &error) {
            qWarning("guild: outbox entry %s stays: %s", qUtf8Printable(entry.name), error.what());
        }
    };
    connect(&m_client, &MqttClient::published, this, confirmed);
    connect(&m_client, &MqttClient::refused, this, [this, confirmed](int mid, int reasonCode) {
        // The server will never take it (its ACL refuses our topic): keeping
        // it would only send it again at every connect.
        if (m_inflight.contains(mid))
            qWarning("guild: the server refused an action (reason %d)", reasonCode);
        confirmed(mid);
        storeFailed(QStringLiteral("Server odmítl zápis (zkontrolujte jeho ACL)."));
    });
    m_clock.start();
    m_batches.fill(-ApplyDelayMs);
    m_applyTimer.setSingleShot(true);
    connect(&m_applyTimer, &QTimer::timeout, this, &GuildSync::applyPending);
}

GuildSync::~GuildSync()
{
    stop();
}

QString GuildSync::statusText() const
{
    return m_storeProblem.isEmpty() ? m_statusText : m_statusText + QStringLiteral(" – ") + m_storeProblem;
}

QString GuildSync::bossTopic(int slot) const
{
    return GuildPayload::bossTopic(m_config.guild, m_model.settings(slot).name, m_config.user, m_config.player);
}

QString GuildSync::presenceTopic() const
{
    return GuildPayload::presenceTopic(m_config.guild, m_config.user, m_config.player);
}

QStringList GuildSync::members() const
{
    QStringList list(m_members.cbegin(), m_members.cend());
    list.sort(Qt::CaseInsensitive);
    list.removeDuplicates();
    return list;
}

QStringList GuildSync::captions() const
{
    QStringList list;
    list.reserve(m_model.count());
    for (int slot = 0; slot < m_model.count(); ++slot)
        list.append(m_model.settings(slot).name);
    return list;
}

bool GuildSync::isShared(int slot) const
{
    return GuildPayload::findSlot(captions(), m_model.settings(slot).name) == slot;
}

void GuildSync::start(const Config &config)
{
    stop();
    m_config = config;
    m_active = true;
    m_rejected = 0;
    m_warned.clear();
    m_storeProblem.clear();
    // The settings may come from a damaged store: names that cannot be a
    // topic segment are refused here, not sent.
    if (!isValidGuildName(config.guild) || !GuildPayload::isValidName(config.player)
        || !GuildPayload::isValidUser(config.user)) {
        m_config.password.clear();
        setStatus(Status::Disconnected,
                  guildStatusText(Status::Disconnected, MqttClient::Failure::Setup,
                                  QStringLiteral("neplatný název cechu, uživatele nebo hráče"), {}));
        return;
    }
    MqttClient::Options options;
    options.host = config.server.host;
    options.port = config.server.port;
    options.tls = config.server.tls;
    options.caFile = config.caFile;
    options.user = config.user;
    options.password = config.password;
    options.willTopic = presenceTopic();
    options.willRetain = true;  // empty payload: clears the presence
    m_config.password.clear();
    setStatus(Status::Connecting, guildStatusText(Status::Connecting, {}, {}, config.guild));
    m_client.start(options);
}

void GuildSync::stop()
{
    if (!m_active)
        return;
    // What arrived is not lost: it is applied before the connection ends.
    applyPending();
    if (m_client.isConnected())
        m_client.publish(presenceTopic(), QByteArray(), 1, true);
    m_client.stop();
    m_active = false;
    m_inflight.clear();
    m_held.clear();
    if (!m_members.isEmpty()) {
        m_members.clear();
        Q_EMIT membersChanged({});
    }
    setStatus(Status::Off, guildStatusText(Status::Off, {}, {}, {}));
}

void GuildSync::setStatus(Status status, const QString &text)
{
    if (m_status == status && m_statusText == text)
        return;
    m_status = status;
    m_statusText = text;
    m_storeProblem.clear();
    Q_EMIT statusChanged(status, statusText());
}

void GuildSync::storeFailed(const QString &message)
{
    m_storeProblem = message;
    Q_EMIT statusChanged(m_status, statusText());
}

void GuildSync::onKill(int slot, qint64 moment, SlotModel::Origin origin, bool halved)
{
    if (origin == SlotModel::Origin::User && m_active)
        share(slot, moment, halved);
}

void GuildSync::onReset(int slot, SlotModel::Origin origin)
{
    // Only what the player did to the kill is shared: the tile's editors
    // clearing it ("Upravit", "Původní") stay local.
    if (origin == SlotModel::Origin::User && m_active)
        share(slot, std::nullopt, false);
}

void GuildSync::share(int slot, std::optional<qint64> kill, bool halved)
{
    if (!isShared(slot))
        return;
    GuildAction action;
    action.boss = m_model.settings(slot).name;
    action.kill = kill;
    action.halved = halved;
    action.player = m_config.player;
    action.at = m_model.clock().now();
    const QString topic = bossTopic(slot);
    try {
        // An own action always follows the state the user saw: it gets a
        // moment after the slot's last action even within the same second.
        // A stored moment beyond what any member accepts is not followed.
        const auto last = m_guildStore.lastAction(slot);
        if (last && last->at >= action.at && last->at < action.at + GuildPayload::MaxAheadSeconds)
            action.at = last->at + 1;
        const QByteArray payload = GuildPayload::encode(action);
        {
            SqlTransaction transaction(m_guildStore.database());
            m_guildStore.writeLastAction(slot, {action.at, action.player, action.kill});
            m_guildStore.enqueue(slot, topic, payload);
            transaction.commit();
        }
        // A remote action gathered before this one must not undo it.
        m_pending.remove(slot);
        const int mid = m_client.publish(topic, payload, 1, true);
        if (mid >= 0)
            m_inflight.insert(mid, {StoreLayout::slotValueName(slot), topic, payload});
    } catch (const StoreError &error) {
        // The action stays applied here; it is not shared.
        qWarning("guild: action on slot %d not shared: %s", slot, error.what());
        storeFailed(QStringLiteral("akci nelze sdílet: %1").arg(error.message()));
    }
}

void GuildSync::onConnected()
{
    for (const int version : {2, 1}) {
        const QString root = GuildPayload::topicRoot(version, m_config.guild);
        m_client.subscribe(root + QStringLiteral("boss/#"), 1);
        m_client.subscribe(root + QStringLiteral("presence/#"), 1);
    }
    m_client.publish(presenceTopic(), m_config.player.toUtf8(), 1, true);
    sendOutbox();
    setStatus(Status::Connected, guildStatusText(Status::Connected, {}, {}, m_config.guild));
}

void GuildSync::sendOutbox()
{
    // Every entry is checked again as if it came from the network (the
    // store may be damaged or old) and sent on this member's own topic;
    // what is too old for any member to accept is dropped. What the library
    // resends from an earlier connection is confirmed twice, harmlessly.
    m_inflight.clear();
    const QStringList names = captions();
    const qint64 now = m_model.clock().now();
    for (const GuildStore::OutboxEntry &entry : m_guildStore.outbox()) {
        const QJsonValue boss = entryBoss(entry.payload);
        GuildPayload::Parsed parsed = GuildPayload::parse(
            entry.payload, names, GuildPayload::bossSegment(boss.toString()), now);
        QByteArray payload;
        QString topic;
        if (parsed.ok()) {
            parsed.action.player = m_config.player;
            payload = GuildPayload::encode(parsed.action);
            topic = bossTopic(parsed.slot);
        }
        if (payload.isEmpty()) {
            qWarning("guild: dropped outbox entry %s: %s", qUtf8Printable(GuildPayload::forLog(entry.name)),
                     GuildPayload::errorName(parsed.error));
            try {
                m_guildStore.remove(entry.name, entry.payload);
            } catch (const StoreError &) {
            }
            continue;
        }
        const int mid = m_client.publish(topic, payload, 1, true);
        if (mid >= 0)
            m_inflight.insert(mid, entry);
    }
}

void GuildSync::onDisconnected(MqttClient::Failure failure, const QString &detail)
{
    m_inflight.clear();
    if (!m_members.isEmpty()) {
        m_members.clear();
        Q_EMIT membersChanged({});
    }
    setStatus(Status::Disconnected, guildStatusText(Status::Disconnected, failure, detail, m_config.guild));
}

void GuildSync::onMessage(const QString &topic, const QByteArray &payload)
{
    const std::optional<GuildPayload::Topic> parsed = GuildPayload::parseTopic(topic, m_config.guild);
    if (!parsed) {
        // Our subscriptions deliver only the guild's topics: one of another
        // shape is a hostile writer's, or a name that is not valid.
        reject(topic, {}, GuildPayload::Error::BadTopic);
        return;
    }
    if (parsed->kind == GuildPayload::Topic::Kind::Presence)
        onPresence(*parsed, payload);
    else
        onBoss(topic, *parsed, payload);
}

void GuildSync::onPresence(const GuildPayload::Topic &topic, const QByteArray &payload)
{
    const QString key = QString::number(topic.version) + QLatin1Char('/') + topic.source.user.value_or(QString())
                        + QLatin1Char('/') + topic.source.player;
    bool changed;
    if (payload.isEmpty()) {
        changed = m_members.remove(key) > 0;
    } else {
        const std::optional<QString> name = GuildPayload::parsePresence(payload, topic.source.player);
        if (!name || (m_members.size() >= MaxMembers && !m_members.contains(key)))
            return;
        changed = m_members.value(key) != *name;
        m_members.insert(key, *name);
    }
    if (changed)
        Q_EMIT membersChanged(members());
}

void GuildSync::onBoss(const QString &topic, const GuildPayload::Topic &parsedTopic, const QByteArray &payload)
{
    // An empty retained message only clears the topic.
    if (payload.isEmpty())
        return;
    const GuildPayload::Parsed parsed
        = GuildPayload::parse(payload, captions(), parsedTopic.source, m_model.clock().now());
    if (!parsed.ok()) {
        reject(topic, parsed.action.player, parsed.error);
        return;
    }
    offer(parsed.slot, parsed.action);
}

void GuildSync::reject(const QString &topic, const QString &sender, GuildPayload::Error error)
{
    ++m_rejected;
    // Once per sender (the player when the message names one, else the
    // topic), and not without end under a flood.
    const QString key = sender.isEmpty() ? topic : sender;
    if (m_warned.contains(key) || m_warned.size() >= MaxWarnedSenders)
        return;
    m_warned.insert(key);
    qWarning("guild: ignored a message on %s from %s: %s", qUtf8Printable(GuildPayload::forLog(topic, 200)),
             qUtf8Printable(sender.isEmpty() ? QStringLiteral("?") : GuildPayload::forLog(sender)),
             GuildPayload::errorName(error));
}

void GuildSync::offer(int slot, const GuildAction &action)
{
    // A burst on one boss comes down to its winner; a tile being edited
    // keeps it until editing ends.
    QHash<int, GuildAction> &into = m_model.isEditing(slot) ? m_held : m_pending;
    const auto best = into.constFind(slot);
    if (best != into.cend() && compareActions(action.at, action.player, best->at, best->player) <= 0)
        return;
    into.insert(slot, action);
    if (&into == &m_pending && !m_applyTimer.isActive()) {
        // Wait until the oldest of the last few batches is an interval old.
        const qint64 since = m_clock.elapsed() - m_batches[m_nextBatch];
        m_applyTimer.start(int(qBound(qint64(0), qint64(ApplyDelayMs) - since, qint64(ApplyDelayMs))));
    }
}

void GuildSync::onSlotChanged(int slot, SlotModel::Changes changes)
{
    if (!(changes & SlotModel::Editing) || m_model.isEditing(slot))
        return;
    if (!m_held.contains(slot))
        return;
    const GuildAction action = m_held.take(slot);
    // The caption may have been edited: the action goes to the tile that
    // carries its boss now, if any.
    const int now = GuildPayload::findSlot(captions(), action.boss);
    if (now >= 0)
        offer(now, action);
}

bool GuildSync::beatsStored(int slot, const GuildAction &action, const std::optional<GuildStore::Action> &last) const
{
    if (last)
        return compareActions(action.at, action.player, last->at, last->player) > 0;
    // Older than the tile's own kill, shared before this run.
    return !(m_model.isRunning(slot) && action.at < m_model.countdown(slot).killTime);
}

void GuildSync::applyPending()
{
    m_applyTimer.stop();
    const QHash<int, GuildAction> pending = std::exchange(m_pending, {});
    if (pending.isEmpty())
        return;
    m_batches[m_nextBatch] = m_clock.elapsed();
    m_nextBatch = (m_nextBatch + 1) % BatchesPerInterval;
    std::vector<std::pair<int, GuildAction>> winners;
    try {
        // One transaction for the whole batch: one commit however many
        // messages arrived.
        SqlTransaction transaction(m_settings.database());
        for (auto it = pending.cbegin(); it != pending.cend(); ++it) {
            const int slot = it.key();
            const GuildAction &action = it.value();
            if (m_model.isEditing(slot)) {
                offer(slot, action);  // held until editing ends
                continue;
            }
            if (!beatsStored(slot, action, m_guildStore.lastAction(slot)))
                continue;
            if (action.kill)
                m_settings.writeKillTime(slot, *action.kill, action.halved && !m_model.settings(slot).fixed);
            else
                m_settings.deleteKillTime(slot);
            m_guildStore.writeLastAction(slot, {action.at, action.player, action.kill});
            winners.emplace_back(slot, action);
        }
        transaction.commit();
    } catch (const StoreError &error) {
        qWarning("guild: shared actions were not applied: %s", error.what());
        storeFailed(QStringLiteral("sdílené akce nelze uložit: %1").arg(error.message()));
        return;
    }
    for (const auto &[slot, action] : winners)
        applyRemote(slot, action);
}

void GuildSync::applyRemote(int slot, const GuildAction &action)
{
    m_model.applyRemote(slot, action.kill, action.player, action.halved);
    Q_EMIT remoteApplied(slot, action.player);
}
