/*
 * Keeps the tiles of guild members in step over MQTT. An own action goes from the model's signal
 * through share() into the store and then to the server; the outbox entry is deleted once the
 * server confirms it. A received message goes through onMessage() to the presence list or, for a
 * boss, through parse() and apply() into the store and then the model. The last action stored per
 * slot decides both ways: own actions are dated after it, and remote ones must beat it. Store
 * writes come before the publish or the model change that depends on them.
 */
#include "sync/GuildSync.h"

#include "core/Clock.h"
#include "store/GuildStore.h"
#include "store/SettingsStore.h"
#include "store/SqlStatement.h"
#include "store/StoreError.h"

#include <QUrl>

namespace {

// Bounds the set of senders already logged, which would otherwise grow with each new name.
constexpr int MaxWarnedSenders = 256;
// Gathers the slots found outdated in a burst of messages into one round of republishing.
constexpr int RepublishDelayMs = 500;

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
    // Reached for Disconnected alone; the other statuses have returned without looking at the
    // failure.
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
    connect(&m_client, &MqttClient::connected, this, &GuildSync::onConnected);
    connect(&m_client, &MqttClient::disconnected, this, &GuildSync::onDisconnected);
    connect(&m_client, &MqttClient::messageReceived, this,
            [this](const QString &topic, const QByteArray &payload, bool) { onMessage(topic, payload); });
    // Maps the confirmed message id back to its outbox entry. Ids without an entry, such as those
    // of presence messages, are ignored.
    connect(&m_client, &MqttClient::published, this, [this](int mid) {
        const auto entry = m_inflight.constFind(mid);
        if (entry == m_inflight.cend())
            return;
        // Copied out first, as erasing invalidates the iterator.
        const qint64 sequence = *entry;
        m_inflight.erase(entry);
        try {
            m_guildStore.remove(sequence);
        } catch (const StoreError &error) {
            // The entry is sent again on the next connection; a receiver that already has the
            // action sees an equal key and ignores it.
            qWarning("guild: outbox entry %lld stays: %s", sequence, error.what());
        }
    });
    m_republishTimer.setSingleShot(true);
    connect(&m_republishTimer, &QTimer::timeout, this, &GuildSync::republish);
}

GuildSync::~GuildSync()
{
    stop();
}

QString GuildSync::topicRoot() const
{
    return QStringLiteral("quorvantel/v1/%1/").arg(m_config.guild);
}

QString GuildSync::bossTopic(int slot) const
{
    return topicRoot() + QStringLiteral("boss/")
           + QString::fromLatin1(GuildPayload::bossSegment(m_model.settings(slot).name));
}

QString GuildSync::presenceTopic(const QString &player) const
{
    return topicRoot() + QStringLiteral("presence/") + QString::fromLatin1(GuildPayload::nameSegment(player));
}

QStringList GuildSync::members() const
{
    QStringList list(m_members.cbegin(), m_members.cend());
    // The set has no order of its own, so the list is sorted to stay stable for display.
    list.sort(Qt::CaseInsensitive);
    return list;
}

QStringList GuildSync::captions() const
{
    // The position in this list must equal the slot number, because parse() returns an index into
    // it as the slot.
    QStringList list;
    list.reserve(m_model.count());
    for (int slot = 0; slot < m_model.count(); ++slot)
        list.append(m_model.settings(slot).name);
    return list;
}

bool GuildSync::isShared(int slot) const
{
    // A caption carried twice yields -2 and an empty one -1, so neither equals the slot and such
    // tiles stay local.
    return GuildPayload::findSlot(captions(), m_model.settings(slot).name) == slot;
}

void GuildSync::start(const Config &config)
{
    // Must run before m_config is replaced: stop() needs the old guild and player to clear the old
    // presence.
    stop();
    m_config = config;
    m_active = true;
    m_rejected = 0;
    m_warned.clear();
    MqttClient::Options options;
    options.host = config.server.host;
    options.port = config.server.port;
    options.tls = config.server.tls;
    options.caFile = config.caFile;
    options.user = config.user;
    options.password = config.password;
    // MQTT takes the will at connect time, so it has to be in the options before the client
    // starts.
    options.willTopic = presenceTopic(config.player);
    options.willRetain = true;  // empty payload: clears the presence
    // The client gets the password through the options; the kept configuration does without it.
    m_config.password.clear();
    // Set before the client starts, so a result reported during start() is not overwritten by
    // Connecting.
    setStatus(Status::Connecting, guildStatusText(Status::Connecting, {}, {}, config.guild));
    m_client.start(options);
}

void GuildSync::stop()
{
    if (!m_active)
        return;
    // After a clean disconnect an MQTT server does not send the will, so the presence is cleared
    // here by an empty retained message, while the client is still running.
    if (m_client.isConnected())
        m_client.publish(presenceTopic(m_config.player), QByteArray(), 1, true);
    m_client.stop();
    m_active = false;
    // Only the id mapping goes; the outbox entries stay in the store for the next start().
    m_inflight.clear();
    m_republish.clear();
    m_republishTimer.stop();
    if (!m_members.isEmpty()) {
        m_members.clear();
        Q_EMIT membersChanged({});
    }
    // Comes last, so Off stands even if the client reports a disconnect while stopping.
    setStatus(Status::Off, guildStatusText(Status::Off, {}, {}, {}));
}

void GuildSync::setStatus(Status status, const QString &text)
{
    if (m_status == status && m_statusText == text)
        return;
    // Both fields are updated before the signal, so a receiver that asks for status() or
    // statusText() gets the new values.
    m_status = status;
    m_statusText = text;
    Q_EMIT statusChanged(status, text);
}

void GuildSync::onKill(int slot, qint64 moment, SlotModel::Origin origin)
{
    // Sharing another origin's action would send it out under this player's name. While sharing is
    // off, nothing is queued for later either.
    if (origin == SlotModel::Origin::User && m_active)
        share(slot, moment);
}

void GuildSync::onReset(int slot, SlotModel::Origin origin)
{
    if (origin == SlotModel::Origin::User && m_active)
        share(slot, std::nullopt);
}

void GuildSync::share(int slot, std::optional<qint64> kill)
{
    if (!isShared(slot))
        return;
    GuildAction action;
    action.boss = m_model.settings(slot).name;
    action.kill = kill;
    action.player = m_config.player;
    // This is the time of the action, not of the kill, so a kill entered late still counts as the
    // newest word. With the clock at 1000 and the slot's last action also at 1000, the action
    // below gets 1001; with the last at 1030, it gets 1031.
    action.at = m_model.clock().now();
    const QString topic = bossTopic(slot);
    try {
        // An own action always follows the state the user saw: it gets a
        // moment after the slot's last action even within the same second.
        if (const auto last = m_guildStore.lastAction(slot))
            action.at = qMax(action.at, last->at + 1);
        const QByteArray payload = GuildPayload::encode(action);
        qint64 sequence;
        {
            // Both writes commit together. Otherwise a crash between them could leave an action
            // recorded as the slot's latest that was never queued for the others.
            SqlTransaction transaction(m_guildStore.database());
            m_guildStore.writeLastAction(slot, {action.at, action.player, action.kill});
            sequence = m_guildStore.enqueue(topic, payload);
            transaction.commit();
        }
        // Published after the commit, so whatever goes out is already stored. Without a valid id
        // the entry waits in the outbox for onConnected().
        const int mid = m_client.publish(topic, payload, 1, true);
        if (mid >= 0)
            m_inflight.insert(mid, sequence);
    } catch (const StoreError &error) {
        // The action stays applied here; it is not shared.
        qWarning("guild: action on slot %d not shared: %s", slot, error.what());
    }
}

void GuildSync::onConnected()
{
    const QString root = topicRoot();
    // Subscribing also brings the retained messages, which is how actions and members missed while
    // offline arrive.
    m_client.subscribe(root + QStringLiteral("boss/#"), 1);
    m_client.subscribe(root + QStringLiteral("presence/#"), 1);
    // The payload is the plain name; onPresence() accepts it only if it equals the decoded topic
    // segment.
    m_client.publish(presenceTopic(m_config.player), m_config.player.toUtf8(), 1, true);
    // Everything still in the outbox, oldest first; what the library
    // resends from an earlier connection is confirmed twice, harmlessly.
    m_inflight.clear();
    for (const GuildStore::OutboxEntry &entry : m_guildStore.outbox()) {
        // A server retains just the last message per topic, so sending in stored order leaves the
        // newest action on each boss.
        const int mid = m_client.publish(entry.topic, entry.payload, 1, true);
        if (mid >= 0)
            m_inflight.insert(mid, entry.sequence);
    }
    setStatus(Status::Connected, guildStatusText(Status::Connected, {}, {}, m_config.guild));
}

void GuildSync::onDisconnected(MqttClient::Failure failure, const QString &detail)
{
    // Unconfirmed entries remain in the outbox and get new ids on the next connection.
    m_inflight.clear();
    if (!m_members.isEmpty()) {
        // Presence is known only from live messages; the subscription made on reconnecting fills
        // the list again.
        m_members.clear();
        Q_EMIT membersChanged({});
    }
    setStatus(Status::Disconnected, guildStatusText(Status::Disconnected, failure, detail, m_config.guild));
}

void GuildSync::onMessage(const QString &topic, const QByteArray &payload)
{
    const QString root = topicRoot();
    if (!topic.startsWith(root))
        return;
    const QString rest = topic.mid(root.size());
    static const QString presence = QStringLiteral("presence/");
    static const QString boss = QStringLiteral("boss/");
    // The presence segment is decoded by its handler, while the boss segment stays percent-encoded
    // because parse() compares it in that form.
    if (rest.startsWith(presence))
        onPresence(rest.mid(presence.size()), payload);
    else if (rest.startsWith(boss))
        onBoss(topic, rest.mid(boss.size()).toUtf8(), payload);
}

void GuildSync::onPresence(const QString &segment, const QByteArray &payload)
{
    const QString key = QUrl::fromPercentEncoding(segment.toUtf8());
    bool changed;
    // An empty payload is the sign of going offline, from the last will or from stop().
    if (payload.isEmpty()) {
        changed = m_members.remove(key);
    } else {
        const QString name = QString::fromUtf8(payload);
        // The name must match its topic, so a message can add only the player it was published
        // for. Once 1000 members are listed, further names are dropped, while removals still work.
        if (name != key || name.size() > GuildPayload::MaxPlayerChars || m_members.size() >= 1000)
            return;
        // A repeated presence changes nothing and emits no signal.
        changed = !m_members.contains(name);
        m_members.insert(name);
    }
    if (changed)
        Q_EMIT membersChanged(members());
}

void GuildSync::onBoss(const QString &topic, const QByteArray &segment, const QByteArray &payload)
{
    // An empty retained message only clears the topic.
    if (payload.isEmpty())
        return;
    const GuildPayload::Parsed parsed = GuildPayload::parse(payload, captions(), segment, m_model.clock().now());
    if (!parsed.ok()) {
        // The player is empty when parsing failed before the fields were read; reject() then falls
        // back to the topic.
        reject(topic, parsed.action.player, parsed.error);
        return;
    }
    apply(parsed);
}

void GuildSync::reject(const QString &topic, const QString &sender, GuildPayload::Error error)
{
    // Counts each refused message, including those the limit below keeps out of the log.
    ++m_rejected;
    // Once per sender (the player when the message names one, else the
    // topic), and not without end under a flood.
    const QString key = sender.isEmpty() ? topic : sender;
    if (m_warned.contains(key) || m_warned.size() >= MaxWarnedSenders)
        return;
    m_warned.insert(key);
    qWarning("guild: ignored a message on %s from %s: %s", qUtf8Printable(topic.left(200)),
             qUtf8Printable(sender.isEmpty() ? QStringLiteral("?") : sender.left(64)),
             GuildPayload::errorName(error));
}

void GuildSync::apply(const GuildPayload::Parsed &parsed)
{
    const int slot = parsed.slot;
    const GuildAction &action = parsed.action;
    // A tile being edited keeps what the user is doing.
    if (m_model.isEditing(slot))
        return;
    try {
        const std::optional<GuildStore::Action> last = m_guildStore.lastAction(slot);
        if (last) {
            // With "Eva" stored at 1000, a message from "Bob" at 1000 gives -1 and counts as
            // older, while one from "Jan" at 1000 wins.
            const int order = compareActions(action.at, action.player, last->at, last->player);
            if (order == 0)
                return;  // this very action, e.g. our own echoed back
            if (order < 0) {
                // Older than ours: the server keeps it as the last word on
                // this boss; send it ours again so late joiners agree.
                m_republish.insert(slot);
                // A running timer is not restarted, so a steady stream of old messages cannot put
                // the republishing off.
                if (!m_republishTimer.isActive())
                    m_republishTimer.start(RepublishDelayMs);
                return;
            }
        } else if (m_model.isRunning(slot) && action.at < m_model.info(slot).killTime) {
            // With no stored action, the running tile's kill time is the only measure: for a kill
            // at 5000, an action made at 4990 is ignored.
            return;  // older than the tile's own kill, shared before this run
        }
        // The kill time and the last action belong together: if the action alone were recorded,
        // the same message arriving again would pass for an echo and the tile would never get its
        // kill.
        SqlTransaction transaction(m_settings.database());
        if (action.kill)
            m_settings.writeKillTime(slot, *action.kill);
        else
            m_settings.deleteKillTime(slot);
        m_guildStore.writeLastAction(slot, {action.at, action.player, action.kill});
        transaction.commit();
    } catch (const StoreError &error) {
        qWarning("guild: a shared action on slot %d was not applied: %s", slot, error.what());
        return;
    }
    // The model changes only after the commit; a store error has returned above, leaving the tile
    // as it was.
    m_model.applyRemote(slot, action.kill, action.player);
    Q_EMIT remoteApplied(slot, action.player);
}

void GuildSync::republish()
{
    // The set is emptied first, so slots found outdated later start a new round. If the connection
    // is gone, this round is dropped; after reconnecting, the retained messages come in again and
    // apply() marks the slots anew.
    const QSet<int> slots = std::exchange(m_republish, {});
    if (!m_client.isConnected())
        return;
    for (const int slot : slots) {
        std::optional<GuildStore::Action> last;
        try {
            // Read now rather than when the slot was marked, so an action stored during the delay
            // is the one sent. A failed read leaves it empty and the slot is skipped.
            last = m_guildStore.lastAction(slot);
        } catch (const StoreError &) {
        }
        if (!last || !isShared(slot))
            continue;
        // Keeps the original moment and player, so members who already have this action recognise
        // it as the same one.
        const GuildAction action{m_model.settings(slot).name, last->kill, last->at, last->player};
        // The id is not tracked, as this message has no outbox entry to remove.
        m_client.publish(bossTopic(slot), GuildPayload::encode(action), 1, true);
    }
}
