/*
 * Runs a portal session as a small state machine. bind() stores a combination and queues
 * restart(), which closes the old session and requests a new one; the Response to that leads to
 * bindShortcuts(), whose own Response settles each action's problem. m_waiting tells onResponse()
 * which answer has come and keeps restart() from starting while one is due, and m_restartWanted
 * remembers a change made meanwhile. Presses arrive separately through onActivated(), which
 * matches them against the current session.
 */
#include "ui/shortcuts/PortalShortcuts.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QTimer>

// Writes the D-Bus structure (sa{sv}), one element of the portal's shortcut array. The reading
// operator below must take the fields in the same order.
QDBusArgument &operator<<(QDBusArgument &argument, const PortalShortcut &shortcut)
{
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, PortalShortcut &shortcut)
{
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

namespace {

constexpr int CallTimeoutMs = 25000;  // the portal may show a dialog first

// For a non-zero Response code: 1 is the portal's code for a cancel by the user, and another code
// is shown as its number.
QString portalProblem(uint response)
{
    return response == 1 ? QStringLiteral("Plocha zkratku nepřijala (uživatel ji odmítl).")
                         : QStringLiteral("Plocha zkratku nepřijala (portál GlobalShortcuts odpověděl %1).")
                               .arg(response);
}

} // namespace

PortalShortcuts::PortalShortcuts(const QDBusConnection &bus) : m_bus(bus)
{
    // QtDBus can marshal these types inside a QVariant only once they are registered, so this
    // comes before the first BindShortcuts.
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<PortalShortcutList>();
    // This subscription is tied to no session and lasts as long as the object, so onActivated()
    // has to check the session path itself.
    m_bus.connect(Service, Path, Interface, QStringLiteral("Activated"), this,
                  SLOT(onActivated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
}

PortalShortcuts::~PortalShortcuts()
{
    // NoBlock sends the message without waiting for an answer, so destruction does not hang on a
    // slow portal.
    if (!m_session.isEmpty())
        m_bus.call(QDBusMessage::createMethodCall(Service, m_session, QStringLiteral("org.freedesktop.portal.Session"),
                                                  QStringLiteral("Close")),
                   QDBus::NoBlock);
}

bool PortalShortcuts::available(const QDBusConnection &bus)
{
    // A call to a name nobody owns may make the bus start that service, so the property is read
    // only when the portal already runs.
    if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(Service))
        return false;
    QDBusMessage get = QDBusMessage::createMethodCall(Service, Path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << Interface << QStringLiteral("version");
    // Events go on meanwhile (a portal in this process could not answer
    // otherwise); a portal without GlobalShortcuts answers with an error.
    const QDBusMessage reply = bus.call(get, QDBus::BlockWithGui, 1000);
    // An error and a timeout both come back as an error message, so each counts as not available.
    return reply.type() == QDBusMessage::ReplyMessage;
}

QString PortalShortcuts::trigger(const QKeySequence &sequence)
{
    if (sequence.isEmpty())
        return {};
    const QKeyCombination combination = sequence[0];
    QStringList parts;
    const Qt::KeyboardModifiers modifiers = combination.keyboardModifiers();
    if (modifiers & Qt::ControlModifier)
        parts << QStringLiteral("CTRL");
    if (modifiers & Qt::AltModifier)
        parts << QStringLiteral("ALT");
    if (modifiers & Qt::ShiftModifier)
        parts << QStringLiteral("SHIFT");
    if (modifiers & Qt::MetaModifier)
        parts << QStringLiteral("LOGO");
    const int key = combination.key();
    // Letters are written in lower case, as Shift is named on its own. Ctrl+Alt+Z gives CTRL and
    // ALT, then Key_Z - Key_A = 25 and 'a' + 25 = 'z', joined as "CTRL+ALT+z". Other keys take
    // Qt's portable name, such as "F5".
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        parts << QString(QChar(key - Qt::Key_A + 'a'));
    else
        parts << QKeySequence(key).toString(QKeySequence::PortableText);
    return parts.join(QLatin1Char('+'));
}

void PortalShortcuts::bind(Action action, const QKeySequence &sequence)
{
    // Only the first combination of a longer sequence is kept. The empty case is split off because
    // it has no element 0.
    m_sequences[index(action)] = sequence.isEmpty() ? QKeySequence() : QKeySequence(sequence[0]);
    // A shortcut that is switched off has no problem to tell, so its text goes at once, without
    // waiting for the portal.
    if (sequence.isEmpty())
        setProblem(action, {});
    // Start-up binds both at once: one new session for them.
    if (!m_restartWanted) {
        // While the flag is set, further calls merely replace the stored combination; the restart
        // reads whatever is stored when it runs.
        m_restartWanted = true;
        QTimer::singleShot(0, this, &PortalShortcuts::restart);
    }
}

void PortalShortcuts::restart()
{
    // The flag stays set on this early return, and that is what makes onResponse() call restart()
    // again.
    if (m_waiting != Waiting::Nothing)
        return;  // again once the answer is in
    m_restartWanted = false;
    if (!m_session.isEmpty()) {
        m_bus.call(QDBusMessage::createMethodCall(Service, m_session, QStringLiteral("org.freedesktop.portal.Session"),
                                                  QStringLiteral("Close")),
                   QDBus::NoBlock);
        // With the path cleared, onActivated() ignores a late press from the closed session.
        m_session.clear();
    }
    // With both shortcuts off, the old session is closed and none is created in its place.
    if (m_sequences[0].isEmpty() && m_sequences[1].isEmpty())
        return;
    // The counter grows with each request, so no two requests of this object share a path: the
    // first session uses token 1, and the binding that follows uses token 2.
    const QString token = QStringLiteral("quorvantel%1").arg(++m_tokens);
    QVariantMap options{{QStringLiteral("handle_token"), token},
                        {QStringLiteral("session_handle_token"), QStringLiteral("quorvantel_session%1").arg(m_tokens)}};
    m_waiting = Waiting::Session;
    request(QStringLiteral("CreateSession"), {options}, token);
}

// Needs m_session to hold the path of the new session, so onResponse() calls it right after
// storing that. Shortcuts that are off are left out of the list.
void PortalShortcuts::bindShortcuts()
{
    PortalShortcutList shortcuts;
    for (const Action action : {Action::QuickEntry, Action::SpawnList}) {
        const QKeySequence &sequence = m_sequences[index(action)];
        if (sequence.isEmpty())
            continue;
        const bool entry = action == Action::QuickEntry;
        shortcuts.append({entry ? QuickEntryId : SpawnListId,
                          {{QStringLiteral("description"),
                            entry ? QStringLiteral("Rychlý zápis") : QStringLiteral("Seznam navrchu: zobrazit/skrýt")},
                           {QStringLiteral("preferred_trigger"), trigger(sequence)}}});
    }
    const QString token = QStringLiteral("quorvantel%1").arg(++m_tokens);
    m_waiting = Waiting::Binding;
    request(QStringLiteral("BindShortcuts"),
            {QVariant::fromValue(QDBusObjectPath(m_session)), QVariant::fromValue(shortcuts), QString(),
             QVariantMap{{QStringLiteral("handle_token"), token}}},
            token);
}

void PortalShortcuts::request(const QString &method, const QList<QVariant> &arguments, const QString &token)
{
    // The request's path is known before the call: subscribe first, so a
    // quick Response is not missed.
    QString sender = m_bus.baseService().mid(1);
    // The portal builds the path from the caller's unique name without its colon and with dots as
    // underscores: ":1.42" and token "quorvantel1" give ".../request/1_42/quorvantel1".
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    // Dropping the previous subscription keeps a late Response to an older request from being
    // taken for the answer to this one.
    if (!m_requestPath.isEmpty())
        m_bus.disconnect(Service, m_requestPath, RequestInterface, QStringLiteral("Response"), this,
                         SLOT(onResponse(uint, QVariantMap)));
    m_requestPath = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
    m_bus.connect(Service, m_requestPath, RequestInterface, QStringLiteral("Response"), this,
                  SLOT(onResponse(uint, QVariantMap)));
    QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Interface, method);
    call.setArguments(arguments);
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, CallTimeoutMs), this);
    // A successful reply carries just the request's handle and needs no action, as the outcome
    // comes through onResponse(). An error is reported for each shortcut that is switched on, with
    // the portal's message cut to 200 characters.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *done) {
        done->deleteLater();
        const QDBusPendingReply<QDBusObjectPath> reply = *done;
        if (reply.isError()) {
            m_waiting = Waiting::Nothing;
            const QString text = QStringLiteral("Portál GlobalShortcuts zkratku nepřijal: %1")
                                     .arg(reply.error().message().left(200));
            for (const Action action : {Action::QuickEntry, Action::SpawnList}) {
                if (!m_sequences[index(action)].isEmpty())
                    setProblem(action, text);
            }
        }
    });
}

void PortalShortcuts::onResponse(uint response, const QVariantMap &results)
{
    // The state is reset before anything else, so that bindShortcuts() can set its own and
    // restart() at the end is not turned away.
    const Waiting was = std::exchange(m_waiting, Waiting::Nothing);
    if (response != 0) {
        for (const Action action : {Action::QuickEntry, Action::SpawnList}) {
            if (!m_sequences[index(action)].isEmpty())
                setProblem(action, portalProblem(response));
        }
    } else if (was == Waiting::Session) {
        // The handle is accepted both as an object path and as a plain string.
        const QVariant handle = results.value(QStringLiteral("session_handle"));
        m_session = handle.canConvert<QDBusObjectPath>() ? handle.value<QDBusObjectPath>().path() : handle.toString();
        // A D-Bus object path begins with '/'. Anything else cannot name a session, so it is
        // dropped before BindShortcuts would use it.
        if (!m_session.startsWith(QLatin1Char('/'))) {
            m_session.clear();
            for (const Action action : {Action::QuickEntry, Action::SpawnList})
                setProblem(action, portalProblem(2));
        } else {
            // Returns past the restart check below because a new request is now out; a change made
            // meanwhile waits for the answer to that one.
            bindShortcuts();
            return;
        }
    } else if (was == Waiting::Binding) {
        // What the desktop bound; a shortcut it left out does not work.
        QStringList bound;
        const QVariant list = results.value(QStringLiteral("shortcuts"));
        // QtDBus leaves a nested array of structures undecoded as a QDBusArgument, so it is read
        // out by hand. If the list is missing, `bound` stays empty and each wanted shortcut gets a
        // problem.
        if (list.canConvert<QDBusArgument>()) {
            PortalShortcutList shortcuts;
            list.value<QDBusArgument>() >> shortcuts;
            for (const PortalShortcut &shortcut : shortcuts)
                bound << shortcut.id;
        }
        for (const Action action : {Action::QuickEntry, Action::SpawnList}) {
            const bool wanted = !m_sequences[index(action)].isEmpty();
            const QString id = action == Action::QuickEntry ? QuickEntryId : SpawnListId;
            // With both wanted and only "rychly-zapis" returned, the list shortcut gets the text
            // and quick entry's is cleared. A shortcut that is off ends with no text either way.
            setProblem(action, wanted && !bound.contains(id)
                                   ? QStringLiteral("Plocha zkratku nepřiřadila (portál GlobalShortcuts).")
                                   : QString());
        }
    }
    // A combination changed while the request was out, so the session just handled is already out
    // of date.
    if (m_restartWanted)
        restart();
}

void PortalShortcuts::onActivated(const QDBusObjectPath &session, const QString &id, qulonglong, const QVariantMap &)
{
    if (m_session.isEmpty() || session.path() != m_session)
        return;
    // A shortcut just switched off stays bound in the old session until restart() runs; the check
    // on the stored combination ignores a press in that gap.
    if (id == QuickEntryId && !m_sequences[0].isEmpty())
        Q_EMIT activated(Action::QuickEntry);
    else if (id == SpawnListId && !m_sequences[1].isEmpty())
        Q_EMIT activated(Action::SpawnList);
}

// Signals only when the text really changes, so repeated answers with the same result cause no
// refresh.
void PortalShortcuts::setProblem(Action action, const QString &problem)
{
    if (m_problems[index(action)] == problem)
        return;
    m_problems[index(action)] = problem;
    Q_EMIT problemChanged(action);
}
