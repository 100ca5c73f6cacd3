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

// The start of the status message for remote actions the store refused.
constexpr QStringView RefusedText = u"sdílené akce nelze uložit";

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
    m_rejectSummary.setSingleShot(true);
    m_rejectSummary.setInterval(RejectSummarySeconds * 1000);
    connect(&m_rejectSummary, &QTimer::timeout, this, &GuildSync::logRejectSummary);
    m_storeRetry.setSingleShot(true);
    m_storeRetry.setInterval(StoreRetryMs);
    connect(&m_storeRetry, &QTimer::timeout, this, &GuildSync::applyPending);
    m_settle.setSingleShot(true);
    m_settle.setInterval(SettleMs);
    connect(&m_settle, &QTimer::timeout, this, &GuildSync::republishMissing);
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
    QStringList list;
    list.reserve(m_members.size());
    for (const Presence &presence : m_members)
        list.append(presence.shown);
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
    logRejectSummary();
    if (m_client.isConnected())
        m_client.publish(presenceTopic(), QByteArray(), 1, true);
    m_client.stop();
    m_active = false;
    m_inflight.clear();
    m_held.clear();
    // The server still holds them: they come again at the next start.
    m_refused.clear();
    m_refusalSaid = false;
    m_storeRetry.stop();
    m_settle.stop();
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
        // The store takes writes again: what it refused before goes in now.
        if (!m_refused.isEmpty())
            applyPending();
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
    m_ownRetained.clear();
    m_settle.start();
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

void GuildSync::republishMissing()
{
    if (!m_client.isConnected())
        return;
    // Bosses whose own action is on its way anyway.
    QSet<QString> queued;
    for (const GuildStore::OutboxEntry &entry : m_inflight)
        queued.insert(entry.name);
    for (const GuildStore::OutboxEntry &entry : m_guildStore.outbox())
        queued.insert(entry.name);
    const qint64 now = m_model.clock().now();
    const auto accepted = [now](qint64 moment) {
        return moment >= now - GuildPayload::MaxAgeSeconds && moment <= now + GuildPayload::MaxAheadSeconds;
    };
    int sent = 0;
    for (int slot = 0; slot < m_model.count(); ++slot) {
        if (m_ownRetained.contains(slot) || queued.contains(StoreLayout::slotValueName(slot)) || !isShared(slot))
            continue;
        const std::optional<GuildStore::Action> last = m_guildStore.lastAction(slot);
        // Only this player's own newest action, and only while every member
        // would still take it.
        if (!last || last->player != m_config.player || !accepted(last->at) || (last->kill && !accepted(*last->kill)))
            continue;
        // A kill shown as another's was written by another login under this
        // player name: it is not this member's to publish.
        if (last->kill && !m_model.killedBy(slot).isEmpty())
            continue;
        GuildAction action;
        action.boss = m_model.settings(slot).name;
        action.kill = last->kill;
        action.at = last->at;
        action.player = m_config.player;
        // The halving is the tile's while it still runs that kill.
        action.halved = last->kill && m_model.isRunning(slot) && m_model.countdown(slot).killTime == *last->kill
                        && m_model.isHalved(slot) && !m_model.settings(slot).fixed;
        if (m_client.publish(bossTopic(slot), GuildPayload::encode(action), 1, true) >= 0)
            ++sent;
    }
    if (sent > 0)
        qInfo("guild: the server held %d of this member's actions no more; sent again", sent);
}

void GuildSync::onDisconnected(MqttClient::Failure failure, const QString &detail)
{
    m_settle.stop();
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
    const QString user = topic.source.user.value_or(QString());
    const QString key
        = QString::number(topic.version) + QLatin1Char('/') + user + QLatin1Char('/') + topic.source.player;
    bool changed = false;
    if (payload.isEmpty()) {
        changed = m_members.remove(key) > 0;
    } else {
        const std::optional<QString> name = GuildPayload::parsePresence(payload, topic.source.player);
        if (!name)
            return;
        const QString shown = GuildPayload::writerName(*name, user);
        const auto found = m_members.find(key);
        if (found != m_members.end()) {
            changed = found->shown != shown;
            found->shown = shown;
            found->order = ++m_presenceOrder;
        } else {
            // Room for the newcomer: the oldest entry of its own login when
            // that login has its share, else, when the list is full, the
            // oldest of the login that holds the most. The newest are kept,
            // so a flood of names cannot hide members who join later.
            QHash<QString, int> perLogin;
            for (const Presence &presence : std::as_const(m_members))
                ++perLogin[presence.user];
            QString evictFrom;
            if (perLogin.value(user) >= MaxPresencePerLogin) {
                evictFrom = user;
            } else if (m_members.size() >= MaxMembers) {
                int most = 0;
                for (auto it = perLogin.cbegin(); it != perLogin.cend(); ++it) {
                    if (it.value() > most) {
                        most = it.value();
                        evictFrom = it.key();
                    }
                }
            }
            if (perLogin.value(user) >= MaxPresencePerLogin || m_members.size() >= MaxMembers) {
                auto oldest = m_members.end();
                for (auto it = m_members.begin(); it != m_members.end(); ++it) {
                    if (it->user == evictFrom && (oldest == m_members.end() || it->order < oldest->order))
                        oldest = it;
                }
                if (oldest != m_members.end())
                    m_members.erase(oldest);
            }
            m_members.insert(key, {user, shown, ++m_presenceOrder});
            changed = true;
        }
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
    if (parsedTopic.source.user == m_config.user && parsedTopic.source.player == m_config.player)
        m_ownRetained.insert(parsed.slot);
    offer(parsed.slot, parsed.action);
}

void GuildSync::reject(const QString &topic, const QString &sender, GuildPayload::Error error)
{
    ++m_rejected;
    // Once per sender (the player when the message names one, else the
    // topic), and not without end under a flood: the rest is counted per
    // error and said once a minute.
    const QString key = sender.isEmpty() ? topic : sender;
    if (m_warned.contains(key) || m_warned.size() >= MaxWarnedSenders) {
        const qint64 now = m_model.clock().now();
        if (!m_rejectSummary.isActive()) {
            m_unloggedSince = now;
            m_rejectSummary.start();
        }
        ++m_unlogged[size_t(error)];
        if (now - m_unloggedSince >= RejectSummarySeconds)
            logRejectSummary();
        return;
    }
    m_warned.insert(key);
    qWarning("guild: ignored a message on %s from %s: %s", qUtf8Printable(GuildPayload::forLog(topic, 200)),
             qUtf8Printable(sender.isEmpty() ? QStringLiteral("?") : GuildPayload::forLog(sender)),
             GuildPayload::errorName(error));
}

void GuildSync::logRejectSummary()
{
    m_rejectSummary.stop();
    int total = 0;
    QStringList parts;
    for (size_t error = 0; error < m_unlogged.size(); ++error) {
        if (m_unlogged[error] == 0)
            continue;
        total += m_unlogged[error];
        parts.append(QStringLiteral("%1 %2").arg(m_unlogged[error]).arg(
            QLatin1String(GuildPayload::errorName(GuildPayload::Error(error)))));
    }
    m_unlogged.fill(0);
    if (total > 0)
        qWarning("guild: ignored %d more messages in the last minute: %s", total,
                 qUtf8Printable(parts.join(QStringLiteral(", "))));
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
    m_storeRetry.stop();
    QHash<int, GuildAction> pending = std::exchange(m_pending, {});
    // What the store refused before is tried again with the rest; of two
    // actions on one boss the later one.
    for (auto it = m_refused.cbegin(); it != m_refused.cend(); ++it) {
        const auto newer = pending.constFind(it.key());
        if (newer == pending.cend() || compareActions(it->at, it->player, newer->at, newer->player) > 0)
            pending.insert(it.key(), it.value());
    }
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
        // Kept, not lost: applied once the store takes writes again (a
        // write of an own action, or the next try). Said once.
        m_refused = pending;
        m_storeRetry.start();
        if (!m_refusalSaid) {
            m_refusalSaid = true;
            qWarning("guild: shared actions were not applied: %s", error.what());
            storeFailed(RefusedText.toString()
                        + QStringLiteral(": %1; použijí se, až půjde zapisovat").arg(error.message()));
        }
        return;
    }
    if (!m_refused.isEmpty()) {
        m_refused.clear();
        m_refusalSaid = false;
        qInfo("guild: shared actions the store refused before are applied");
        if (m_storeProblem.startsWith(RefusedText))
            storeFailed(QString());
    }
    for (const auto &[slot, action] : winners)
        applyRemote(slot, action);
}

void GuildSync::applyRemote(int slot, const GuildAction &action)
{
    // A fixed tile has no halving: "Po restartu" concerns random spawns.
    const bool halved = action.halved && !m_model.settings(slot).fixed;
    const QString writer = GuildPayload::writerName(action.player, action.user);
    m_model.applyRemote(slot, action.kill, writer, halved);
    Q_EMIT remoteApplied(slot, writer);
}
