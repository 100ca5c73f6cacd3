// Desktop notifications on a real private session bus: a recorder in this
// process owns org.freedesktop.Notifications on its own connection, the
// notifier talks to it over another, and a slot model on a hand-moved clock
// reaches its ring moments. Servers that come and go are stand-ins on
// connections of their own, and a real dunst under Xvfb that is killed and
// started again (Xvfb, dunst and dbus-monitor are required).

#include "NotifyTestSupport.h"
#include "PrivateBus.h"

#include "notify/DesktopNotifier.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <memory>

using namespace notifytest;

namespace {

const QString RecorderConnection = QStringLiteral("recorder");
const QString NotifierConnection = QStringLiteral("notifier");
constexpr int MarkerSlot = 50;
const QString MarkerName = QStringLiteral("Značka");

struct NotifyCall
{
    QString appName;
    uint replacesId = 0;
    QString icon;
    QString summary;
    QString body;
    QStringList actions;
    QVariantMap hints;
    int timeout = 0;
    uint id = 0;  // what the recorder answered
};

} // namespace

// Stands in for the notification daemon: records each Notify call and
// answers with an id (the replaced one when given).
class NotificationRecorder : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    QList<NotifyCall> calls;

public Q_SLOTS:
    uint Notify(const QString &appName, uint replacesId, const QString &icon, const QString &summary,
                const QString &body, const QStringList &actions, const QVariantMap &hints, int timeout)
    {
        const uint id = replacesId != 0 ? replacesId : ++m_lastId;
        calls.append({appName, replacesId, icon, summary, body, actions, hints, timeout, id});
        return id;
    }
    // As dunst and most servers: the body may hold markup.
    QStringList GetCapabilities()
    {
        return {QStringLiteral("actions"), QStringLiteral("body"), QStringLiteral("body-markup")};
    }

private:
    uint m_lastId = 100;
};

// Another notification daemon, for servers that come and go: records the
// bodies it gets and answers GetCapabilities with or without body-markup,
// or (holding) not at all until it is gone.
class StandInServer : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    enum class Kind { Plain, Markup, Holding };
    explicit StandInServer(Kind kind) : m_kind(kind) {}

    QStringList bodies;
    int capabilitiesAsked = 0;

public Q_SLOTS:
    uint Notify(const QString &, uint, const QString &, const QString &, const QString &body, const QStringList &,
                const QVariantMap &, int)
    {
        bodies.append(body);
        return uint(bodies.size());
    }
    QStringList GetCapabilities(const QDBusMessage &message)
    {
        ++capabilitiesAsked;
        if (m_kind == Kind::Holding)
            message.setDelayedReply(true);  // never answered
        QStringList capabilities{QStringLiteral("actions"), QStringLiteral("body")};
        if (m_kind == Kind::Markup)
            capabilities.append(QStringLiteral("body-markup"));
        return capabilities;
    }

private:
    Kind m_kind;
};
Q_DECLARE_METATYPE(StandInServer::Kind)

// Records ActionInvoked as the notifier's connection delivers it.
class ActionProbe : public QObject
{
    Q_OBJECT

public:
    QStringList seen;

public Q_SLOTS:
    void onAction(uint id, const QString &action) { seen.append(QStringLiteral("%1:%2").arg(id).arg(action)); }
};

class TestNotifier : public QObject
{
    Q_OBJECT

private:
    PrivateBus m_bus;
    NotificationRecorder m_recorder;

    QDBusConnection recorderBus() { return QDBusConnection(RecorderConnection); }
    QDBusConnection notifierBus() { return QDBusConnection(NotifierConnection); }

    // A model at 12:00 with the marker tile's caption set.
    struct Board
    {
        ManualClock clock;
        std::unique_ptr<SlotModel> model;
        std::unique_ptr<DesktopNotifier> notifier;
    };
    std::unique_ptr<Board> makeBoard(const QDBusConnection &bus)
    {
        auto board = std::make_unique<Board>();
        board->clock.set(at(12, 0));
        board->model = std::make_unique<SlotModel>(board->clock);
        setTile(*board->model, MarkerSlot, MarkerName, 5, true);
        board->notifier = std::make_unique<DesktopNotifier>(*board->model, bus);
        return board;
    }

    // Sends the marker notification and waits until its answer is back:
    // every call the notifier made before has reached the recorder and been
    // answered by then (a connection keeps the order of its messages).
    bool settle(DesktopNotifier &notifier)
    {
        QSignalSpy sent(&notifier, &DesktopNotifier::notificationSent);
        notifier.notify(MarkerSlot, RingBox::Any);
        if (!QTest::qWaitFor([&] {
                return std::any_of(sent.cbegin(), sent.cend(),
                                   [](const QList<QVariant> &args) { return args[0].toInt() == MarkerSlot; });
            }, 20000))
            return false;
        if (m_recorder.calls.isEmpty() || m_recorder.calls.last().summary != MarkerName)
            return false;
        m_recorder.calls.removeLast();
        return true;
    }

    static QString describe(const NotifyCall &call) { return call.summary + QLatin1Char('|') + call.body; }

private Q_SLOTS:
    void initTestCase()
    {
        QString error;
        if (!m_bus.start(&error))
            QFAIL(qPrintable(error));
        QDBusConnection recorder = QDBusConnection::connectToBus(m_bus.address(), RecorderConnection);
        QVERIFY2(recorder.isConnected(), qPrintable(recorder.lastError().message()));
        QVERIFY(recorder.registerObject(DesktopNotifier::Path, &m_recorder, QDBusConnection::ExportAllSlots));
        QVERIFY(recorder.registerService(DesktopNotifier::Service));
        QDBusConnection notifier = QDBusConnection::connectToBus(m_bus.address(), NotifierConnection);
        QVERIFY2(notifier.isConnected(), qPrintable(notifier.lastError().message()));
    }

    void init() { m_recorder.calls.clear(); }

    void cleanupTestCase()
    {
        QDBusConnection::disconnectFromBus(NotifierConnection);
        QDBusConnection::disconnectFromBus(RecorderConnection);
        m_bus.stop();
    }

    // One tile killed at 12:00 and ticked at the given seconds after.
    void ringMoments_data()
    {
        QTest::addColumn<bool>("fixed");
        QTest::addColumn<int>("minutes");
        QTest::addColumn<QString>("alarm");     // the alarm's stored digits: 0 Budík, 2 min, 3 avg, 4 max
        QTest::addColumn<int>("warning");       // minutes ahead, 0 off
        QTest::addColumn<bool>("enabled");      // "Oznámení na ploše"
        QTest::addColumn<QString>("player");    // a remote kill's player, or empty
        QTest::addColumn<QList<int>>("ticks");
        QTest::addColumn<QStringList>("expected");

        const QString window = QStringLiteral("okno min ~ max 12:30 ~ 13:30");
        const QList<int> wholeWindow{1800, 3600, 5400};
        QTest::newRow("minimum box") << false << 60 << "02" << 0 << true << "" << wholeWindow
                                     << QStringList{"Angeling|Minimální doba respawnu: " + window};
        QTest::newRow("average box") << false << 60 << "03" << 0 << true << "" << wholeWindow
                                     << QStringList{"Angeling|Průměrná doba respawnu: " + window};
        QTest::newRow("maximum box") << false << 60 << "04" << 0 << true << "" << wholeWindow
                                     << QStringList{"Angeling|Maximální doba respawnu – boss je venku (" + window + ")"};
        QTest::newRow("all three boxes")
            << false << 60 << "0234" << 0 << true << "" << wholeWindow
            << QStringList{"Angeling|Minimální doba respawnu: " + window,
                           "Angeling|Průměrná doba respawnu: " + window,
                           "Angeling|Maximální doba respawnu – boss je venku (" + window + ")"};
        QTest::newRow("fixed zero") << true << 5 << "03" << 0 << true << "" << QList<int>{299, 300}
                                    << QStringList{"Angeling|Pevný respawn právě teď (12:05:00)"};
        QTest::newRow("remote kill names the player")
            << false << 60 << "03" << 0 << true << "Karel" << wholeWindow
            << QStringList{"Angeling|Průměrná doba respawnu: " + window + ", zabil Karel"};
        QTest::newRow("remote player name with markup arrives as text")
            << false << 60 << "03" << 0 << true << "<b>Zlo</b><a href=\"http://x\">odkaz</a> & spol" << wholeWindow
            << QStringList{"Angeling|Průměrná doba respawnu: " + window + ", zabil &lt;b&gt;Zlo&lt;/b&gt;&lt;a href=\"http://x\"&gt;odkaz&lt;/a&gt; &amp; spol"};
        QTest::newRow("Budík off") << false << 60 << "234" << 0 << true << "" << wholeWindow << QStringList{};
        QTest::newRow("Budík off, fixed") << true << 5 << "234" << 0 << true << "" << QList<int>{300}
                                          << QStringList{};
        // Straight to the average: its box is not checked.
        QTest::newRow("box unchecked") << false << 60 << "02" << 0 << true << "" << QList<int>{3600}
                                       << QStringList{};
        QTest::newRow("notifications off") << false << 60 << "0234" << 5 << false << "" << wholeWindow
                                           << QStringList{};
        // The warning is asked for on its own: it comes with "Budík" off.
        QTest::newRow("warning, random")
            << false << 60 << "" << 5 << true << "" << QList<int>{1499, 1500, 1800}
            << QStringList{"Angeling|Za 5 minut začíná okno respawnu 12:30 ~ 13:30"};
        QTest::newRow("warning between ticks rounds up")
            << false << 60 << "" << 10 << true << "" << QList<int>{1150, 1210}
            << QStringList{"Angeling|Za 10 minut začíná okno respawnu 12:30 ~ 13:30"};
        QTest::newRow("warning, fixed, 2 minutes")
            << true << 10 << "" << 2 << true << "" << QList<int>{480, 600}
            << QStringList{"Angeling|Za 2 minuty pevný respawn (12:10:00)"};
        QTest::newRow("warning, fixed, 1 minute, then the zero")
            << true << 10 << "03" << 1 << true << "" << QList<int>{540, 600}
            << QStringList{"Angeling|Za 1 minutu pevný respawn (12:10:00)",
                           "Angeling|Pevný respawn právě teď (12:10:00)"};
        QTest::newRow("warning off") << false << 60 << "" << 0 << true << "" << QList<int>{1500, 1800}
                                     << QStringList{};
    }

    void ringMoments()
    {
        QFETCH(bool, fixed);
        QFETCH(int, minutes);
        QFETCH(QString, alarm);
        QFETCH(int, warning);
        QFETCH(bool, enabled);
        QFETCH(QString, player);
        QFETCH(QList<int>, ticks);
        QFETCH(QStringList, expected);

        auto board = makeBoard(notifierBus());
        SlotModel &model = *board->model;
        const int slot = 1;  // "Angeling"
        setTile(model, slot, QStringLiteral("Angeling"), minutes, fixed);
        model.setAlarmFlags(decodeAlarmFlags(alarm));
        model.setWarningMinutes(warning);
        board->notifier->setEnabled(enabled);
        model.kill(slot, at(12, 0),
                   player.isEmpty() ? SlotModel::KillOptions{} : SlotModel::KillOptions::remote(player));
        // Ticks are far apart in real life: each one's answer is in before
        // the next.
        for (int tick : ticks) {
            board->clock.set(at(12, 0) + tick);
            fixed ? model.tickFixed() : model.tickRandom();
            QVERIFY(settle(*board->notifier));
        }

        QStringList got;
        for (const NotifyCall &call : std::as_const(m_recorder.calls))
            got.append(describe(call));
        QCOMPARE(got, expected);
        // Every call is complete, and the later ones of the slot replace the first.
        for (qsizetype i = 0; i < m_recorder.calls.size(); ++i) {
            const NotifyCall &call = m_recorder.calls[i];
            QCOMPARE(call.appName, QStringLiteral("Quorvantel"));
            QCOMPARE(call.icon, QStringLiteral("quorvantel"));
            QCOMPARE(call.actions, (QStringList{"default", "Zobrazit okno"}));
            QCOMPARE(call.hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("quorvantel"));
            QCOMPARE(call.timeout, -1);
            QCOMPARE(call.replacesId, i == 0 ? 0u : m_recorder.calls[0].id);
        }
    }

    // Start-up restores kills whose moments passed while the program was
    // closed, and kills inside the warning interval: none of them notifies.
    void restoredKillsStaySilent()
    {
        auto board = makeBoard(notifierBus());
        SlotModel &model = *board->model;
        model.setAlarmFlags(decodeAlarmFlags(QStringLiteral("0234")));
        model.setWarningMinutes(10);
        setTile(model, 1, QStringLiteral("Angeling"), 60, false);
        setTile(model, 2, QStringLiteral("Drake"), 5, true);
        setTile(model, 3, QStringLiteral("Eddga"), 60, false);
        setTile(model, 4, QStringLiteral("Stone"), 5, true);
        model.kill(1, at(11, 15), SlotModel::KillOptions::restored());  // past its average
        model.kill(2, at(11, 0), SlotModel::KillOptions::restored());   // past its zero
        model.kill(3, at(11, 35), SlotModel::KillOptions::restored());  // 5 minutes to its minimum
        model.kill(4, at(11, 57), SlotModel::KillOptions::restored());  // 2 minutes to its zero
        QVERIFY(settle(*board->notifier));
        QCOMPARE(m_recorder.calls.size(), 0);
    }

    // Two bosses in one tick: two notifications, the sound's two-second
    // latch notwithstanding; a second round replaces each slot's own one.
    void twoBossesAtOnce()
    {
        auto board = makeBoard(notifierBus());
        SlotModel &model = *board->model;
        QSignalSpy sent(board->notifier.get(), &DesktopNotifier::notificationSent);
        model.setAlarmFlags(decodeAlarmFlags(QStringLiteral("03")));
        setTile(model, 2, QStringLiteral("Drake"), 5, true);
        setTile(model, 4, QStringLiteral("Stone"), 5, true);
        model.setAlarmLatch(true);
        for (int round = 0; round < 2; ++round) {
            const qint64 killed = at(12, 0) + qint64(round) * 600;
            model.kill(2, killed);
            model.kill(4, killed);
            board->clock.set(killed + 300);
            model.tickFixed();
            // The calls are on their way; nothing has waited for an answer.
            QCOMPARE(sent.size(), 2 * round);
            QTRY_COMPARE_WITH_TIMEOUT(sent.size(), 2 * round + 2, 20000);
        }
        QCOMPARE(m_recorder.calls.size(), 4);
        QCOMPARE(m_recorder.calls[0].summary, QStringLiteral("Drake"));
        QCOMPARE(m_recorder.calls[1].summary, QStringLiteral("Stone"));
        QCOMPARE(m_recorder.calls[0].replacesId, 0u);
        QCOMPARE(m_recorder.calls[1].replacesId, 0u);
        QVERIFY(m_recorder.calls[0].id != m_recorder.calls[1].id);
        QCOMPARE(m_recorder.calls[2].summary, QStringLiteral("Drake"));
        QCOMPARE(m_recorder.calls[2].replacesId, m_recorder.calls[0].id);
        QCOMPARE(m_recorder.calls[3].summary, QStringLiteral("Stone"));
        QCOMPARE(m_recorder.calls[3].replacesId, m_recorder.calls[1].id);
    }

    // Nobody owns the name: the call fails quietly, and once a service is
    // there again notifications reach it.
    void noService()
    {
        QVERIFY(recorderBus().unregisterService(DesktopNotifier::Service));
        QTRY_VERIFY_WITH_TIMEOUT(!notifierBus().interface()->isServiceRegistered(DesktopNotifier::Service), 20000);
        auto board = makeBoard(notifierBus());
        SlotModel &model = *board->model;
        QSignalSpy failed(board->notifier.get(), &DesktopNotifier::notificationFailed);
        QSignalSpy sent(board->notifier.get(), &DesktopNotifier::notificationSent);
        model.setAlarmFlags(decodeAlarmFlags(QStringLiteral("03")));
        setTile(model, 2, QStringLiteral("Drake"), 5, true);
        model.kill(2, at(12, 0));
        board->clock.set(at(12, 5));
        model.tickFixed();
        QCOMPARE(failed.size(), 0);  // asynchronous: the tick did not wait
        QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 20000);
        QCOMPARE(failed[0][0].toInt(), 2);
        QCOMPARE(failed[0][1].toString(), QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown"));
        QCOMPARE(sent.size(), 0);

        QVERIFY(recorderBus().registerService(DesktopNotifier::Service));
        QVERIFY(settle(*board->notifier));
        QCOMPARE(m_recorder.calls.size(), 0);
    }

    // Without any bus nothing is sent and nothing is reported.
    void noBus()
    {
        const QString name = QStringLiteral("nowhere");
        QDBusConnection nowhere = QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), name);
        QVERIFY(!nowhere.isConnected());
        {
            auto board = makeBoard(nowhere);
            SlotModel &model = *board->model;
            QSignalSpy failed(board->notifier.get(), &DesktopNotifier::notificationFailed);
            QSignalSpy sent(board->notifier.get(), &DesktopNotifier::notificationSent);
            model.setAlarmFlags(decodeAlarmFlags(QStringLiteral("03")));
            setTile(model, 2, QStringLiteral("Drake"), 5, true);
            model.kill(2, at(12, 0));
            board->clock.set(at(12, 5));
            model.tickFixed();
            QCoreApplication::processEvents();
            QCOMPARE(failed.size() + sent.size(), 0);
        }
        QDBusConnection::disconnectFromBus(name);
    }

    // The server is replaced while the program runs (a daemon restarted, or
    // another one started): the next body is escaped exactly when the
    // current server reads markup or has not said yet whether it does.
    void replacedServer_data()
    {
        QTest::addColumn<bool>("firstThere");  // a server at the start
        QTest::addColumn<StandInServer::Kind>("first");
        QTest::addColumn<StandInServer::Kind>("second");
        QTest::addColumn<bool>("escaped");     // the body of the next notification
        using K = StandInServer::Kind;
        QTest::newRow("plain server, then one reading markup") << true << K::Plain << K::Markup << true;
        QTest::newRow("markup server, then a plain one") << true << K::Markup << K::Plain << false;
        QTest::newRow("plain server, then one that has not answered yet") << true << K::Plain << K::Holding << true;
        QTest::newRow("none at the start, then a plain one") << false << K::Plain << K::Plain << false;
        QTest::newRow("none at the start, then one reading markup") << false << K::Plain << K::Markup << true;
        QTest::newRow("none at the start, then one that has not answered yet")
            << false << K::Plain << K::Holding << true;
    }

    void replacedServer()
    {
        QFETCH(bool, firstThere);
        QFETCH(StandInServer::Kind, first);
        QFETCH(StandInServer::Kind, second);
        QFETCH(bool, escaped);

        const QString player = QStringLiteral("<span font=\"40\">Zlo</span> & spol");
        const QString playerEscaped = QStringLiteral("&lt;span font=\"40\"&gt;Zlo&lt;/span&gt; &amp; spol");
        const QString firstName = QStringLiteral("first server");
        const QString secondName = QStringLiteral("second server");
        QVERIFY(recorderBus().unregisterService(DesktopNotifier::Service));
        const auto restore = qScopeGuard([&] {
            QDBusConnection::disconnectFromBus(firstName);
            QDBusConnection::disconnectFromBus(secondName);
            QTRY_VERIFY_WITH_TIMEOUT(!notifierBus().interface()->isServiceRegistered(DesktopNotifier::Service),
                                     20000);
            QVERIFY(recorderBus().registerService(DesktopNotifier::Service));
        });
        QTRY_VERIFY_WITH_TIMEOUT(!notifierBus().interface()->isServiceRegistered(DesktopNotifier::Service), 20000);
        // Starts a server on a connection of its own; closing the connection
        // is the server's end.
        auto startServer = [&](const QString &name, StandInServer &server) {
            QDBusConnection bus = QDBusConnection::connectToBus(m_bus.address(), name);
            return bus.isConnected() && bus.registerObject(DesktopNotifier::Path, &server,
                                                           QDBusConnection::ExportAllSlots)
                   && bus.registerService(DesktopNotifier::Service);
        };
        StandInServer firstServer(first);
        StandInServer secondServer(second);
        if (firstThere)
            QVERIFY(startServer(firstName, firstServer));

        auto board = makeBoard(notifierBus());
        SlotModel &model = *board->model;
        const int slot = 2;
        setTile(model, slot, QStringLiteral("Drake"), 5, true);
        model.kill(slot, at(12, 0), SlotModel::KillOptions::remote(player));
        QSignalSpy sent(board->notifier.get(), &DesktopNotifier::notificationSent);
        // A server answers in order: once a Notify is answered, so is the
        // GetCapabilities sent before it.
        auto sendAndWait = [&] {
            const qsizetype before = sent.size();
            board->notifier->notify(slot, RingBox::Any);
            return QTest::qWaitFor([&] { return sent.size() > before; }, 20000);
        };
        if (firstThere) {
            QVERIFY(sendAndWait());
            QVERIFY(sendAndWait());
            QCOMPARE(firstServer.capabilitiesAsked, 1);
            QVERIFY(firstServer.bodies.last().endsWith(first == StandInServer::Kind::Markup ? playerEscaped : player));
            QDBusConnection::disconnectFromBus(firstName);
            QTRY_VERIFY_WITH_TIMEOUT(!notifierBus().interface()->isServiceRegistered(DesktopNotifier::Service),
                                     20000);
        }
        QVERIFY(startServer(secondName, secondServer));
        // The notifier asks the new server of its own accord.
        QTRY_COMPARE_WITH_TIMEOUT(secondServer.capabilitiesAsked, 1, 20000);
        QVERIFY(sendAndWait());
        QVERIFY(sendAndWait());
        QCOMPARE(secondServer.bodies.size(), 2);
        const QString body = secondServer.bodies.last();
        QVERIFY2(body.endsWith(QStringLiteral(", zabil ") + (escaped ? playerEscaped : player)), qPrintable(body));
    }

    // The same with the real daemon under Xvfb: dunst set not to read
    // markup, killed, and a dunst that reads it started in its place. What
    // the notifier sends is seen by dbus-monitor.
    void restartedDunst()
    {
        for (const char *tool : {"Xvfb", "dunst", "dbus-monitor"}) {
            if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
                QFAIL(qPrintable(QStringLiteral("%1 not found (scripts/setup installs it)").arg(QLatin1String(tool))));
        }
        QTemporaryDir work;
        QVERIFY(work.isValid());
        // Every process started here ends with the test, whatever happens.
        std::vector<std::unique_ptr<QProcess>> processes;
        auto stopProcesses = [&] {
            for (auto it = processes.rbegin(); it != processes.rend(); ++it) {
                if ((*it)->state() == QProcess::NotRunning)
                    continue;
                (*it)->terminate();
                if (!(*it)->waitForFinished(10000)) {
                    (*it)->kill();
                    (*it)->waitForFinished(10000);
                }
            }
        };
        const auto stopAll = qScopeGuard(stopProcesses);
        auto start = [&](const QString &program, const QStringList &arguments, const QProcessEnvironment &env) {
            processes.push_back(std::make_unique<QProcess>());
            QProcess &process = *processes.back();
            process.setProcessEnvironment(env);
            process.start(program, arguments);
            return &process;
        };
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_bus.address());

        QProcess *xvfb = start(QStringLiteral("Xvfb"),
                               {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                QStringLiteral("0"), QStringLiteral("800x600x24"), QStringLiteral("-nolisten"),
                                QStringLiteral("tcp")},
                               env);
        QVERIFY2(QTest::qWaitFor([&] { return xvfb->canReadLine() || xvfb->state() == QProcess::NotRunning; }, 30000),
                 "Xvfb named no display");
        const QString display = QString::fromLatin1(xvfb->readLine()).trimmed();
        QVERIFY2(!display.isEmpty(), "Xvfb did not start");
        env.insert(QStringLiteral("DISPLAY"), QLatin1Char(':') + display);

        QProcess *monitor = start(QStringLiteral("dbus-monitor"),
                                  {QStringLiteral("--address"), m_bus.address(),
                                   QStringLiteral("interface='org.freedesktop.Notifications'")},
                                  env);
        QString seen;
        auto monitored = [&] {
            seen += QString::fromUtf8(monitor->readAllStandardOutput());
            return seen;
        };
        // It prints its own NameAcquired once it listens.
        QVERIFY2(QTest::qWaitFor([&] { return !monitored().isEmpty(); }, 30000), "dbus-monitor does not listen");

        QVERIFY(recorderBus().unregisterService(DesktopNotifier::Service));
        auto owned = [&] { return notifierBus().interface()->isServiceRegistered(DesktopNotifier::Service).value(); };
        // The recorder owns the name again for the tests after this one.
        const auto restore = qScopeGuard([&] {
            stopProcesses();
            QTRY_VERIFY_WITH_TIMEOUT(!owned(), 20000);
            QVERIFY(recorderBus().registerService(DesktopNotifier::Service));
        });
        QTRY_VERIFY_WITH_TIMEOUT(!owned(), 20000);
        auto startDunst = [&](const QString &markup) {
            const QString home = work.filePath(markup);
            QDir().mkpath(home + QStringLiteral("/config/dunst"));
            QFile config(home + QStringLiteral("/config/dunst/dunstrc"));
            if (!config.open(QIODevice::WriteOnly)
                || config.write(QStringLiteral("[global]\n    markup = %1\n").arg(markup).toUtf8()) < 0)
                return static_cast<QProcess *>(nullptr);
            config.close();
            QProcessEnvironment own = env;
            own.insert(QStringLiteral("HOME"), home);
            own.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
            return start(QStringLiteral("dunst"), {}, own);
        };
        const auto count = [&](const QString &what) { return monitored().count(what); };
        const QString asked = QStringLiteral("member=GetCapabilities");

        QProcess *first = startDunst(QStringLiteral("no"));
        QVERIFY(first);
        QTRY_VERIFY_WITH_TIMEOUT(owned(), 30000);
        auto board = makeBoard(notifierBus());
        SlotModel &model = *board->model;
        const int slot = 2;
        setTile(model, slot, QStringLiteral("Drake"), 5, true);
        model.kill(slot, at(12, 0), SlotModel::KillOptions::remote(QStringLiteral("<b>Zlo</b> & spol")));
        QSignalSpy sent(board->notifier.get(), &DesktopNotifier::notificationSent);
        auto sendAndWait = [&] {
            const qsizetype before = sent.size();
            board->notifier->notify(slot, RingBox::Any);
            return QTest::qWaitFor([&] { return sent.size() > before; }, 20000);
        };
        QTRY_COMPARE_WITH_TIMEOUT(count(asked), 1, 20000);
        // dunst answers in order: after a Notify's answer the notifier knows
        // what the first dunst said.
        QVERIFY(sendAndWait());
        QVERIFY(sendAndWait());
        QTRY_VERIFY_WITH_TIMEOUT(count(QStringLiteral(", zabil <b>Zlo</b> & spol\"")) >= 1, 20000);

        first->terminate();
        QVERIFY(first->waitForFinished(10000));
        QTRY_VERIFY_WITH_TIMEOUT(!owned(), 20000);
        QVERIFY(startDunst(QStringLiteral("full")));
        QTRY_VERIFY_WITH_TIMEOUT(owned(), 30000);
        // The notifier asks the new dunst of its own accord.
        QTRY_COMPARE_WITH_TIMEOUT(count(asked), 2, 20000);
        QVERIFY(sendAndWait());
        QTRY_VERIFY_WITH_TIMEOUT(count(QStringLiteral(", zabil &lt;b&gt;Zlo&lt;/b&gt; &amp; spol\"")) >= 1, 20000);
        QCOMPARE(count(QStringLiteral(", zabil <b>Zlo</b> & spol\"")), 2);
    }

    // A click on a notification: "default" on one of ours shows the window;
    // another action, or another program's notification, does nothing.
    void activation_data()
    {
        QTest::addColumn<bool>("ours");
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("fromServer");  // sent by the server that took the notification
        QTest::addColumn<int>("expected");
        QTest::newRow("default on ours") << true << "default" << true << 1;
        QTest::newRow("other action on ours") << true << "reply" << true << 0;
        QTest::newRow("default on another") << false << "default" << true << 0;
        QTest::newRow("default on ours from another program") << true << "default" << false << 0;
    }

    void activation()
    {
        QFETCH(bool, ours);
        QFETCH(QString, action);
        QFETCH(bool, fromServer);
        QFETCH(int, expected);

        auto board = makeBoard(notifierBus());
        // Any other program on the bus may send the same signal.
        const QString intruderName = QStringLiteral("intruder");
        QDBusConnection intruder = QDBusConnection::connectToBus(m_bus.address(), intruderName);
        QVERIFY(intruder.isConnected());
        const auto dropIntruder = qScopeGuard([&] { QDBusConnection::disconnectFromBus(intruderName); });
        QSignalSpy sent(board->notifier.get(), &DesktopNotifier::notificationSent);
        QSignalSpy activated(board->notifier.get(), &DesktopNotifier::activationRequested);
        board->notifier->notify(MarkerSlot, RingBox::Any);
        QTRY_COMPARE_WITH_TIMEOUT(sent.size(), 1, 20000);
        const uint ourId = sent[0][1].toUInt();

        ActionProbe probe;
        QVERIFY(notifierBus().connect(QString(), DesktopNotifier::Path, DesktopNotifier::Interface,
                                      QStringLiteral("ActionInvoked"), &probe, SLOT(onAction(uint,QString))));
        // The signal under test, then a sentinel: when the sentinel is seen,
        // the first signal has been delivered to the notifier too.
        // The sentinel comes from the same connection: a bus keeps the
        // order of one sender's messages.
        auto emitAction = [&](uint id, const QString &name) {
            QDBusMessage signal = QDBusMessage::createSignal(DesktopNotifier::Path, DesktopNotifier::Interface,
                                                             QStringLiteral("ActionInvoked"));
            signal << id << name;
            QVERIFY((fromServer ? recorderBus() : intruder).send(signal));
        };
        // The match rules reach the bus before the signals do: a first
        // sentinel is awaited until one arrives.
        QTRY_VERIFY_WITH_TIMEOUT((emitAction(1, QStringLiteral("ready")), !probe.seen.isEmpty()), 20000);
        probe.seen.clear();
        emitAction(ours ? ourId : ourId + 1000, action);
        emitAction(ourId + 2000, QStringLiteral("sentinel"));
        QTRY_VERIFY_WITH_TIMEOUT(probe.seen.contains(QStringLiteral("%1:sentinel").arg(ourId + 2000)), 20000);
        QCOMPARE(activated.size(), expected);
    }
};

QTEST_GUILESS_MAIN(TestNotifier)
#include "tst_notifier.moc"
