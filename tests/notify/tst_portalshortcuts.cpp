// The global shortcuts through the desktop's GlobalShortcuts portal, against
// a stand-in portal on a private session bus that answers as the portal's
// documented interface does: CreateSession and BindShortcuts return a
// request handle and answer with its Response signal, Activated tells of a
// press, Session.Close ends a session.

#include "PrivateBus.h"

#include "ui/shortcuts/PortalShortcuts.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVirtualObject>
#include <QSignalSpy>
#include <QTest>

using Action = GlobalShortcuts::Action;

namespace {

// The portal's side: every call is recorded; Response 0 unless told.
class StandInPortal : public QDBusVirtualObject
{
public:
    // Keeps its own QDBusConnection, which is a handle to the shared connection, so signals sent
    // later leave from the same bus name that answers the calls.
    explicit StandInPortal(const QDBusConnection &bus) : m_bus(bus) {}

    uint bindResponse = 0;
    QStringList omitted;  // ids BindShortcuts leaves out of its results
    // Member names in order of arrival. Get and Close are recorded too, so the counts the tests
    // compare cover every kind of call.
    QStringList calls;
    QStringList closed;
    QString session;      // the last session created
    // The shortcuts as the last BindShortcuts asked for them, including ids listed in omitted.
    PortalShortcutList bound;

    QString introspect(const QString &) const override { return {}; }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        // Recorded before any branch returns, so even a call answered early is counted.
        calls << message.member();
        // The portal builds handle paths from the caller's unique bus name without its colon and
        // with dots turned to underscores: ":1.42" becomes "1_42", and with the token "abc" the
        // request path ends in "/request/1_42/abc".
        QString sender = message.service().mid(1);
        sender.replace(QLatin1Char('.'), QLatin1Char('_'));
        const QString member = message.member();
        if (member == QStringLiteral("Get")) {
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(uint(1)))));
            return true;
        }
        if (member == QStringLiteral("Close")) {
            closed << message.path();
            connection.send(message.createReply());
            return true;
        }
        // Both remaining calls carry their options as the last argument. Close has no arguments,
        // so it must have returned before this line.
        const QVariantMap options = qdbus_cast<QVariantMap>(message.arguments().last());
        const QString handle = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2")
                                   .arg(sender, options.value(QStringLiteral("handle_token")).toString());
        // The method reply goes out before the Response signal on the same connection, so the
        // caller gets its handle first and the result after it.
        connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(handle))));
        if (member == QStringLiteral("CreateSession")) {
            session = QStringLiteral("/org/freedesktop/portal/desktop/session/%1/%2")
                          .arg(sender, options.value(QStringLiteral("session_handle_token")).toString());
            respond(handle, 0, {{QStringLiteral("session_handle"), session}});
        } else if (member == QStringLiteral("BindShortcuts")) {
            bound.clear();
            // An array of structures arrives still marshalled as a QDBusArgument, and the stream
            // operator unpacks it.
            message.arguments().at(1).value<QDBusArgument>() >> bound;
            PortalShortcutList given;
            // The loop takes each shortcut by value: the trigger_description added below goes into
            // the answer only, while bound keeps just what the client sent.
            for (PortalShortcut shortcut : std::as_const(bound)) {
                if (omitted.contains(shortcut.id))
                    continue;
                shortcut.properties.insert(QStringLiteral("trigger_description"),
                                           shortcut.properties.value(QStringLiteral("preferred_trigger")));
                given << shortcut;
            }
            // The results are sent whatever bindResponse says, so in a refusal only the response
            // code tells the client that nothing was bound.
            respond(handle, bindResponse, {{QStringLiteral("shortcuts"), QVariant::fromValue(given)}});
        }
        // True tells Qt the message has been answered; with false Qt would send an error reply of
        // its own.
        return true;
    }

    // Session and id are sent as given, without checking that they exist, so a test can also
    // announce a press for a foreign session or an unknown id.
    void activate(const QString &inSession, const QString &id)
    {
        QDBusMessage signal = QDBusMessage::createSignal(PortalShortcuts::Path, PortalShortcuts::Interface,
                                                         QStringLiteral("Activated"));
        signal << QVariant::fromValue(QDBusObjectPath(inSession)) << id << qulonglong(1234) << QVariantMap();
        m_bus.send(signal);
    }

private:
    // The signal is emitted from the request's own path, not from the portal's, so a listener
    // tells one request's answer from another's by the path.
    void respond(const QString &handle, uint response, const QVariantMap &results)
    {
        QDBusMessage signal =
            QDBusMessage::createSignal(handle, PortalShortcuts::RequestInterface, QStringLiteral("Response"));
        signal << response << results;
        m_bus.send(signal);
    }

    QDBusConnection m_bus;
};

} // namespace

class TestPortalShortcuts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void triggers_data();
    void triggers();
    void availableOnlyWithThePortal();
    void bindsBothInOneSession();
    void activatedInItsSessionOnly();
    void changeMakesANewSession();
    void refusedOrLeftOutIsSaid();
    void allOffClosesTheSession();

private:
    notifytest::PrivateBus m_bus;
    std::unique_ptr<StandInPortal> m_portal;
    int m_round = 0;
    // Looks up by name the connection that init() opened, so both helpers are valid only between
    // init() and cleanup().
    QDBusConnection client() { return QDBusConnection(QStringLiteral("client%1").arg(m_round)); }
    QDBusConnection portalBus() { return QDBusConnection(QStringLiteral("portal%1").arg(m_round)); }
};

void TestPortalShortcuts::initTestCase()
{
    QString error;
    QVERIFY2(m_bus.start(&error), qPrintable(error));
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<PortalShortcutList>();
}

void TestPortalShortcuts::init()
{
    // connectToBus() hands back an existing connection when the name is taken, so a new number per
    // test (client1, client2 and so on) keeps the rounds apart.
    ++m_round;
    QDBusConnection portal = QDBusConnection::connectToBus(m_bus.address(), QStringLiteral("portal%1").arg(m_round));
    // The returned handle can be dropped, as Qt keeps the connection under its name until
    // disconnectFromBus().
    QDBusConnection::connectToBus(m_bus.address(), QStringLiteral("client%1").arg(m_round));
    QVERIFY(portal.isConnected());
    m_portal = std::make_unique<StandInPortal>(portal);
    // SubPath also routes calls on paths below the portal's, which is how Close on a session's
    // path reaches handleMessage(). The object is registered before the service name, so whoever
    // sees the name finds it answering.
    QVERIFY(portal.registerVirtualObject(PortalShortcuts::Path, m_portal.get(), QDBusConnection::SubPath));
    QVERIFY(portal.registerService(PortalShortcuts::Service));
}

void TestPortalShortcuts::cleanup()
{
    // The object is taken off the bus before m_portal is destroyed, so no message can reach a
    // deleted handler. After a test that already gave up the name, this call just returns false.
    portalBus().unregisterService(PortalShortcuts::Service);
    portalBus().unregisterObject(PortalShortcuts::Path, QDBusConnection::UnregisterTree);
    QDBusConnection::disconnectFromBus(QStringLiteral("portal%1").arg(m_round));
    QDBusConnection::disconnectFromBus(QStringLiteral("client%1").arg(m_round));
    m_portal.reset();
}

void TestPortalShortcuts::triggers_data()
{
    QTest::addColumn<QString>("sequence");
    QTest::addColumn<QString>("trigger");
    QTest::newRow("Ctrl+Alt+Z") << "Ctrl+Alt+Z" << "CTRL+ALT+z";
    QTest::newRow("Ctrl+Alt+S") << "Ctrl+Alt+S" << "CTRL+ALT+s";
    // Modifiers come out in a fixed order, not as typed, and Meta is written LOGO. Letters turn to
    // lower case, as in the rows above, but F9 stays as it is.
    QTest::newRow("Meta+Shift+F9") << "Meta+Shift+F9" << "SHIFT+LOGO+F9";
    QTest::newRow("off") << "" << "";
}

void TestPortalShortcuts::triggers()
{
    QFETCH(QString, sequence);
    QFETCH(QString, trigger);
    QCOMPARE(PortalShortcuts::trigger(QKeySequence(sequence)), trigger);
}

void TestPortalShortcuts::availableOnlyWithThePortal()
{
    QVERIFY(PortalShortcuts::available(client()));
    portalBus().unregisterService(PortalShortcuts::Service);
    QVERIFY(!PortalShortcuts::available(client()));
}

void TestPortalShortcuts::bindsBothInOneSession()
{
    PortalShortcuts shortcuts(client());
    shortcuts.bind(Action::QuickEntry, QKeySequence(QStringLiteral("Ctrl+Alt+Z")));
    shortcuts.bind(Action::SpawnList, QKeySequence(QStringLiteral("Ctrl+Alt+S")));
    QTRY_COMPARE(m_portal->calls, (QStringList{QStringLiteral("CreateSession"), QStringLiteral("BindShortcuts")}));
    QCOMPARE(m_portal->bound.size(), 2);
    QCOMPARE(m_portal->bound[0].id, PortalShortcuts::QuickEntryId);
    QCOMPARE(m_portal->bound[0].properties.value(QStringLiteral("preferred_trigger")).toString(), u"CTRL+ALT+z"_qs);
    QCOMPARE(m_portal->bound[0].properties.value(QStringLiteral("description")).toString(), u"Rychlý zápis"_qs);
    QCOMPARE(m_portal->bound[1].id, PortalShortcuts::SpawnListId);
    QCOMPARE(m_portal->bound[1].properties.value(QStringLiteral("preferred_trigger")).toString(), u"CTRL+ALT+s"_qs);
    // An empty problem would prove nothing before the Response has arrived, hence the wait.
    QTest::qWait(50);
    QVERIFY(shortcuts.problem(Action::QuickEntry).isEmpty());
    QVERIFY(shortcuts.problem(Action::SpawnList).isEmpty());
}

void TestPortalShortcuts::activatedInItsSessionOnly()
{
    PortalShortcuts shortcuts(client());
    QSignalSpy activated(&shortcuts, &GlobalShortcuts::activated);
    shortcuts.bind(Action::QuickEntry, QKeySequence(QStringLiteral("Ctrl+Alt+Z")));
    shortcuts.bind(Action::SpawnList, QKeySequence(QStringLiteral("Ctrl+Alt+S")));
    QTRY_COMPARE(m_portal->calls.size(), 2);
    QTest::qWait(50);  // the binding's Response
    // The first two presses must be ignored, one for its session and one for its id. The valid two
    // come in the reverse of the binding order, so the action has to follow from the id and not
    // from the position.
    m_portal->activate(QStringLiteral("/org/freedesktop/portal/desktop/session/other/x"), PortalShortcuts::QuickEntryId);
    m_portal->activate(m_portal->session, QStringLiteral("neznama"));
    m_portal->activate(m_portal->session, PortalShortcuts::SpawnListId);
    m_portal->activate(m_portal->session, PortalShortcuts::QuickEntryId);
    QTRY_COMPARE(activated.size(), 2);
    // Leaves time for a surplus signal to show up before the count is checked again.
    QTest::qWait(50);
    QCOMPARE(activated.size(), 2);
    QCOMPARE(activated[0].at(0).value<Action>(), Action::SpawnList);
    QCOMPARE(activated[1].at(0).value<Action>(), Action::QuickEntry);
}

void TestPortalShortcuts::changeMakesANewSession()
{
    PortalShortcuts shortcuts(client());
    QSignalSpy activated(&shortcuts, &GlobalShortcuts::activated);
    shortcuts.bind(Action::QuickEntry, QKeySequence(QStringLiteral("Ctrl+Alt+Z")));
    QTRY_COMPARE(m_portal->calls.size(), 2);
    QTest::qWait(50);
    // Saved now, because the next CreateSession overwrites session.
    const QString first = m_portal->session;
    shortcuts.bind(Action::QuickEntry, QKeySequence(QStringLiteral("Ctrl+Shift+K")));
    // Two calls from the first binding plus Close, CreateSession and BindShortcuts make five;
    // mid(2) below skips the first two.
    QTRY_COMPARE(m_portal->calls.size(), 5);
    QCOMPARE(m_portal->calls.mid(2), (QStringList{QStringLiteral("Close"), QStringLiteral("CreateSession"),
                                                  QStringLiteral("BindShortcuts")}));
    QCOMPARE(m_portal->closed, QStringList{first});
    QVERIFY(m_portal->session != first);
    QCOMPARE(m_portal->bound.size(), 1);
    QCOMPARE(m_portal->bound[0].properties.value(QStringLiteral("preferred_trigger")).toString(), u"CTRL+SHIFT+k"_qs);
    QTest::qWait(50);
    m_portal->activate(first, PortalShortcuts::QuickEntryId);
    m_portal->activate(m_portal->session, PortalShortcuts::QuickEntryId);
    QTRY_COMPARE(activated.size(), 1);
}

void TestPortalShortcuts::refusedOrLeftOutIsSaid()
{
    {
        m_portal->bindResponse = 1;  // the user cancelled the desktop's dialog
        PortalShortcuts shortcuts(client());
        shortcuts.bind(Action::QuickEntry, QKeySequence(QStringLiteral("Ctrl+Alt+Z")));
        QTRY_COMPARE(shortcuts.problem(Action::QuickEntry), u"Plocha zkratku nepřijala (uživatel ji odmítl)."_qs);
        QVERIFY(shortcuts.problem(Action::SpawnList).isEmpty());  // not asked for
    }
    m_portal->bindResponse = 0;
    // Here the request succeeds with Response 0, yet one id is missing from the results; the
    // client has to compare them with what it asked for.
    m_portal->omitted = {PortalShortcuts::SpawnListId};
    PortalShortcuts shortcuts(client());
    QSignalSpy changed(&shortcuts, &GlobalShortcuts::problemChanged);
    shortcuts.bind(Action::QuickEntry, QKeySequence(QStringLiteral("Ctrl+Alt+Z")));
    shortcuts.bind(Action::SpawnList, QKeySequence(QStringLiteral("Ctrl+Alt+S")));
    QTRY_COMPARE(shortcuts.problem(Action::SpawnList), u"Plocha zkratku nepřiřadila (portál GlobalShortcuts)."_qs);
    QVERIFY(shortcuts.problem(Action::QuickEntry).isEmpty());
    // QuickEntry had no problem before and has none after, so only SpawnList's change is
    // signalled.
    QCOMPARE(changed.size(), 1);  // said once
}

void TestPortalShortcuts::allOffClosesTheSession()
{
    PortalShortcuts shortcuts(client());
    shortcuts.bind(Action::QuickEntry, QKeySequence(QStringLiteral("Ctrl+Alt+Z")));
    QTRY_COMPARE(m_portal->calls.size(), 2);
    QTest::qWait(50);
    // An empty key sequence turns the action off, and with no other action bound the session has
    // nothing left to hold.
    shortcuts.bind(Action::QuickEntry, QKeySequence());
    QTRY_COMPARE(m_portal->closed.size(), 1);
    // Gives an unwanted CreateSession time to arrive; the three calls are then CreateSession,
    // BindShortcuts and Close.
    QTest::qWait(100);
    QCOMPARE(m_portal->calls.size(), 3);  // no new session
}

QTEST_MAIN(TestPortalShortcuts)
#include "tst_portalshortcuts.moc"
