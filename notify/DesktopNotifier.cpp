/*
 * Turns ring moments signalled by the slot model into D-Bus notification calls, and clicks on
 * those notifications back into activationRequested. Control runs from onRingMoment through wanted
 * to notify; the answer arrives later and stores the id and the server's unique name, and
 * onActionInvoked needs both to accept a click. A generation counter, raised at each owner change,
 * ties a pending answer to the server that was asked. The markup flag, refreshed by
 * askCapabilities, decides whether notify escapes the body.
 */
#include "notify/DesktopNotifier.h"

#include "core/Clock.h"
#include "core/NextSpawns.h"
#include "core/SlotModel.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QVariantMap>

#include <algorithm>

namespace {

const QString AppName = QStringLiteral("Quorvantel");
const QString AppIcon = QStringLiteral("quorvantel");
const QString DefaultAction = QStringLiteral("default");

} // namespace

DesktopNotifier::DesktopNotifier(SlotModel &model, QDBusConnection bus, QObject *parent)
    : QObject(parent), m_model(model), m_bus(std::move(bus))
{
    connect(&m_model, &SlotModel::ringMomentReached, this, &DesktopNotifier::onRingMoment);
    // Any sender here: naming the service would make Qt look up its owner
    // with a blocking call. The handler accepts only the unique name that
    // answered our Notify, and only ids it gave us.
    if (!m_bus.isConnected())
        return;
    // The text-based SLOT is looked up at run time, so it must match the declared slot signature
    // exactly. The trailing QDBusMessage is not an argument of the signal: Qt passes the message
    // itself there, and the handler reads the sender from it.
    m_bus.connect(QString(), Path, Interface, QStringLiteral("ActionInvoked"), this,
                  SLOT(onActionInvoked(uint,QString,QDBusMessage)));
    // A server started or replaced later may read markup where the former
    // did not: its capabilities are asked anew.
    m_watcher = new QDBusServiceWatcher(Service, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &, const QString &, const QString &newOwner) { onServerChanged(newOwner); });
    askCapabilities();
}

void DesktopNotifier::onServerChanged(const QString &newOwner)
{
    // Raised before anything new is asked, so the next request captures the new number: an answer
    // requested at 0 that arrives when this is 1 is dropped.
    ++m_serverGeneration;
    m_markup = true;
    // Ids and actions belong to the server that gave them.
    m_lastId.clear();
    m_server.clear();
    // An empty owner means the name has left the bus, so there is nobody to ask; the next program
    // to take the name brings another call here.
    if (!newOwner.isEmpty())
        askCapabilities();
}

void DesktopNotifier::askCapabilities()
{
    const QDBusMessage capabilities
        = QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("GetCapabilities"));
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(capabilities), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, generation = m_serverGeneration](QDBusPendingCallWatcher *done) {
                done->deleteLater();
                const QDBusPendingReply<QStringList> reply = *done;
                // A failed call leaves m_markup at true, so bodies go on being escaped, and
                // capabilitiesRead is not emitted.
                if (generation != m_serverGeneration || reply.isError())
                    return;
                m_markup = reply.value().contains(QStringLiteral("body-markup"));
                Q_EMIT capabilitiesRead(m_markup);
            });
}

QString DesktopNotifier::escapeBody(const QString &text)
{
    // Each character is looked at once, so the "&" that begins an entity is not escaped again, as
    // it would be if "<" were replaced through the whole text first and "&" after it.
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        if (c == u'&')
            escaped += QStringLiteral("&amp;");
        else if (c == u'<')
            escaped += QStringLiteral("&lt;");
        else if (c == u'>')
            escaped += QStringLiteral("&gt;");
        else
            escaped += c;
    }
    return escaped;
}

bool DesktopNotifier::wanted(RingBox moment) const
{
    if (!m_enabled)
        return false;
    // The warning is asked for on its own, so it does not need "Budík".
    if (moment == RingBox::Ahead)
        return m_model.warningMinutes() > 0;
    return m_model.ringWanted(moment);
}

// Returns plain text, player names included; escaping is left to notify, which knows whether the
// server reads markup.
QString DesktopNotifier::bodyText(const SlotModel &model, int slot, RingBox moment)
{
    const SlotCountdown &countdown = model.countdown(slot);
    const bool fixed = model.settings(slot).fixed;
    const QString window = spawnWindowText(model, slot);
    QString text;
    switch (moment) {
    case RingBox::Minimum:
        text = QStringLiteral("Minimální doba respawnu: okno min ~ max %1").arg(window);
        break;
    case RingBox::Average:
        text = QStringLiteral("Průměrná doba respawnu: okno min ~ max %1").arg(window);
        break;
    case RingBox::Maximum:
        text = QStringLiteral("Maximální doba respawnu – boss je venku (okno min ~ max %1)").arg(window);
        break;
    case RingBox::Any:
        text = QStringLiteral("Pevný respawn právě teď (%1)").arg(window);
        break;
    case RingBox::Ahead: {
        const qint64 minutes = minutesUntil(countdown.earliestSpawn(), model.clock().now());
        text = fixed ? QStringLiteral("Za %1 pevný respawn (%2)").arg(minutesText(minutes), window)
                     : QStringLiteral("Za %1 začíná okno respawnu %2").arg(minutesText(minutes), window);
        break;
    }
    case RingBox::None:
        break;
    }
    // The name is appended after the arg() calls, so a "%1" inside it is not taken for a
    // placeholder.
    if (!model.killedBy(slot).isEmpty())
        text += QStringLiteral(", zabil ") + model.killedBy(slot);
    return text;
}

void DesktopNotifier::onRingMoment(int slot, RingBox moment)
{
    if (wanted(moment))
        notify(slot, moment);
}

void DesktopNotifier::notify(int slot, RingBox moment)
{
    if (!m_bus.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("Notify"));
    const QVariantMap hints{{QStringLiteral("desktop-entry"), QStringLiteral("quorvantel")}};
    // The order and the types are those of the Notify method: a replaced id of 0 asks for a new
    // notification, hence the unsigned default, and a timeout of -1 leaves the duration to the
    // server. Only the body is escaped, as the summary is not markup. Actions are pairs of key and
    // label; the key "default" stands for a click on the notification itself.
    call << AppName << m_lastId.value(slot, 0u) << AppIcon << m_model.settings(slot).name
         << (m_markup ? escapeBody(bodyText(m_model, slot, moment)) : bodyText(m_model, slot, moment))
         << QStringList{DefaultAction, QStringLiteral("Zobrazit okno")}
         << hints << qint32(-1);
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, slot, generation = m_serverGeneration](QDBusPendingCallWatcher *done) {
                done->deleteLater();
                const QDBusPendingReply<uint> reply = *done;
                if (reply.isError()) {
                    Q_EMIT notificationFailed(slot, reply.error().name());
                    return;
                }
                // An id of a server that has gone since is of no use.
                if (generation == m_serverGeneration) {
                    m_lastId[slot] = reply.value();
                    // The call went to the well-known name, but the reply carries the sender's
                    // unique one, which is also what a signal carries; onActionInvoked can
                    // therefore compare the two.
                    m_server = reply.reply().service();
                }
                Q_EMIT notificationSent(slot, reply.value());
            });
}

void DesktopNotifier::onActionInvoked(uint id, const QString &action, const QDBusMessage &message)
{
    if (m_server.isEmpty() || message.service() != m_server)
        return;
    // ActionInvoked is also emitted for notifications of other programs, so the id must be one
    // stored for a slot. The hash is keyed by slot, hence the search through its values.
    if (action == DefaultAction && id != 0 && std::find(m_lastId.cbegin(), m_lastId.cend(), id) != m_lastId.cend())
        Q_EMIT activationRequested();
}
