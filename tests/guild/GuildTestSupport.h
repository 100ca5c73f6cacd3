#pragma once

// A private mosquitto broker per test and guild members made of the real
// parts: an SQLite store file, the settings store, the guild store, a slot
// model and the sync, all in this process.

#include "core/Clock.h"
#include "core/SlotModel.h"
#include "guild/GuildSync.h"
#include "store/GuildStore.h"
#include "store/SettingsStore.h"
#include "store/StoreDatabase.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace guildtest {

inline const QString Guild = QStringLiteral("draci");
inline const QString User = QStringLiteral("clen");
inline const QString Password = QStringLiteral("tajne-heslo-42");
// Logins of their own, for the members whose identity the server vouches for.
inline const QStringList OwnLogins{QStringLiteral("alice"), QStringLiteral("bob")};

class TestClock final : public Clock
{
public:
    qint64 now() const override { return m_now; }
    void set(qint64 moment) { m_now = moment; }
    void advance(qint64 seconds) { m_now += seconds; }

private:
    qint64 m_now = QDateTime::currentSecsSinceEpoch();
};

inline quint16 freePort()
{
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 0;
    return server.serverPort();
}

inline bool writeText(const QString &path, const QByteArray &text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

// mosquitto on 127.0.0.1 with a password file, an ACL for the guild's
// topics and persistence, so a restart keeps retained and queued messages.
class Broker
{
public:
    ~Broker() { stop(); }

    // Makes the listener TLS only, with a certificate for 127.0.0.1 from a
    // CA of this test (caFile()). Call before start().
    bool enableTls(QString *error)
    {
        const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
        if (openssl.isEmpty()) {
            *error = QStringLiteral("openssl not found");
            return false;
        }
        writeText(path("san.ext"), "subjectAltName=IP:127.0.0.1\n");
        const QList<QStringList> steps{
            {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", path("ca.key"), "-out", path("ca.crt"),
             "-subj", "/CN=Quorvantel test CA", "-days", "2"},
            {"req", "-newkey", "rsa:2048", "-nodes", "-keyout", path("server.key"), "-out", path("server.csr"),
             "-subj", "/CN=127.0.0.1"},
            {"x509", "-req", "-in", path("server.csr"), "-CA", path("ca.crt"), "-CAkey", path("ca.key"),
             "-CAcreateserial", "-out", path("server.crt"), "-days", "2", "-extfile", path("san.ext")},
        };
        for (const QStringList &step : steps) {
            QProcess process;
            process.start(openssl, step);
            if (!process.waitForFinished(60000) || process.exitCode() != 0) {
                *error = QStringLiteral("openssl failed: ") + QString::fromLocal8Bit(process.readAllStandardError());
                return false;
            }
        }
        m_tls = true;
        return true;
    }
    QString caFile() const { return path("ca.crt"); }

    // False, with the reason, when mosquitto is missing or does not start:
    // the test then fails.
    bool start(QString *error)
    {
        for (const char *tool : {"mosquitto", "mosquitto_passwd", "mosquitto_pub"}) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()
                && !QFile::exists(QStringLiteral("/usr/sbin/") + QString::fromLatin1(tool))) {
                *error = QStringLiteral("%1 not found: install mosquitto and mosquitto-clients (scripts/setup)")
                             .arg(QString::fromLatin1(tool));
                return false;
            }
        }
        if (!m_dir.isValid()) {
            *error = QStringLiteral("no temporary folder");
            return false;
        }
        if (m_port == 0)
            m_port = freePort();
        const QString passwords = path("passwd");
        if (!QFile::exists(passwords)) {
            for (const QString &login : QStringList{User} + OwnLogins) {
                QProcess passwd;
                QStringList arguments{QStringLiteral("-b"), passwords, login, Password};
                if (login == User)
                    arguments.insert(1, QStringLiteral("-c"));
                passwd.start(tool("mosquitto_passwd"), arguments);
                if (!passwd.waitForFinished(30000) || passwd.exitCode() != 0) {
                    *error = QStringLiteral("mosquitto_passwd failed: ")
                             + QString::fromLocal8Bit(passwd.readAllStandardError());
                    return false;
                }
            }
        }
        // The ACL of the README: everyone reads the guild, each login writes
        // only topics that carry its name. The shared login may also write
        // the old layout, as a member of an older version would.
        writeText(path("acl"), QStringLiteral("pattern read quorvantel/v1/%1/#\n"
                                              "pattern read quorvantel/v2/%1/#\n"
                                              "pattern write quorvantel/v2/%1/+/+/%u/#\n"
                                              "user %2\n"
                                              "topic write quorvantel/v1/%1/#\n")
                                   .arg(Guild, User).toUtf8());
        QDir().mkpath(path("data"));
        const QByteArray config = QStringLiteral(
            "user root\n"
            "listener %1 127.0.0.1\n"
            "allow_anonymous false\n"
            "password_file %2\n"
            "acl_file %3\n"
            "persistence true\n"
            "persistence_location %4/\n"
            "max_queued_messages 20000\n"
            "log_dest stderr\n")
            .arg(m_port).arg(passwords, path("acl"), path("data")).toUtf8()
            + (m_tls ? QStringLiteral("cafile %1\ncertfile %2\nkeyfile %3\n")
                           .arg(path("ca.crt"), path("server.crt"), path("server.key")).toUtf8()
                     : QByteArray());
        writeText(path("mosquitto.conf"), config);
        // Client tools read their user and password from a file, never
        // from the command line.
        for (const QString &login : QStringList{User} + OwnLogins) {
            QDir().mkpath(configDir(login));
            writeText(configDir(login) + QStringLiteral("/mosquitto_pub"),
                      QStringLiteral("-h 127.0.0.1\n-p %1\n-u %2\n-P %3\n").arg(m_port).arg(login, Password).toUtf8());
        }

        m_process = std::make_unique<QProcess>();
        m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process->start(tool("mosquitto"), {QStringLiteral("-c"), path("mosquitto.conf")});
        if (!m_process->waitForStarted(10000)) {
            *error = QStringLiteral("mosquitto did not start: ") + m_process->errorString();
            return false;
        }
        // Ready once it accepts connections.
        QDeadlineTimer deadline(20000);
        while (!deadline.hasExpired()) {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, m_port);
            if (probe.waitForConnected(500))
                return true;
            if (m_process->state() == QProcess::NotRunning) {
                *error = QStringLiteral("mosquitto ended at start");
                return false;
            }
            QTest::qWait(50);
        }
        *error = QStringLiteral("mosquitto does not listen on port %1").arg(m_port);
        return false;
    }

    void stop()
    {
        if (!m_process)
            return;
        m_process->terminate();
        if (!m_process->waitForFinished(10000)) {
            m_process->kill();
            m_process->waitForFinished(10000);
        }
        m_process.reset();
    }

    quint16 port() const { return m_port; }
    QString path(const QString &name) const { return m_dir.filePath(name); }

    // mosquitto_pub with the test user; extra arguments as given, standard
    // input from `inputFile` when given. The event loop runs meanwhile, so
    // the members keep reading.
    bool publish(const QStringList &arguments, QString *error = nullptr, const QString &inputFile = QString(),
                 const QString &login = User)
    {
        QProcess pub;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configDir(login));
        pub.setProcessEnvironment(environment);
        if (!inputFile.isEmpty())
            pub.setStandardInputFile(inputFile);
        pub.start(tool("mosquitto_pub"), QStringList{QStringLiteral("-q"), QStringLiteral("1")} + arguments);
        QDeadlineTimer deadline(120000);
        while (!pub.waitForFinished(10) && pub.state() != QProcess::NotRunning && !deadline.hasExpired())
            QCoreApplication::processEvents();
        const bool ok = pub.state() == QProcess::NotRunning && pub.exitStatus() == QProcess::NormalExit
                        && pub.exitCode() == 0;
        if (!ok && error)
            *error = QString::fromLocal8Bit(pub.readAllStandardError());
        return ok;
    }

private:
    QString configDir(const QString &login) const { return path(QStringLiteral("config-") + login); }

    static QString tool(const char *name)
    {
        const QString found = QStandardPaths::findExecutable(QString::fromLatin1(name));
        return found.isEmpty() ? QStringLiteral("/usr/sbin/") + QString::fromLatin1(name) : found;
    }

    QTemporaryDir m_dir;
    quint16 m_port = 0;
    bool m_tls = false;
    std::unique_ptr<QProcess> m_process;
};

// One member of the guild with its own store file.
class Member
{
public:
    Member(const QString &storeFile, const QString &player, TestClock &clock, const QString &login = User)
        : m_player(player), m_login(login), m_database(storeFile), m_settings(m_database), m_guildStore(m_database),
          m_model(clock), m_sync(m_model, m_settings, m_guildStore)
    {
        m_settings.checkVersion(nullptr);
        // What the window does at start: tiles from the store.
        const StoredSettings stored = m_settings.load(m_model.count());
        for (int slot = 0; slot < m_model.count(); ++slot) {
            if (stored.slots[slot].killTime)
                m_model.kill(slot, *stored.slots[slot].killTime, SlotModel::KillOptions::restored());
        }
    }

    void connectTo(quint16 port, const QString &password = Password, bool tls = false, const QString &caFile = {})
    {
        GuildSync::Config config;
        config.server = *GuildAddress::parse(QStringLiteral("%1://127.0.0.1:%2").arg(tls ? "mqtts" : "mqtt").arg(port));
        config.caFile = caFile;
        config.guild = Guild;
        config.user = m_login;
        config.password = password;
        config.player = m_player;
        m_sync.start(config);
    }

    // What the window's handlers do: store first, then the model.
    void kill(int slot, qint64 moment)
    {
        m_settings.writeKillTime(slot, moment);
        m_model.kill(slot, moment);
    }
    // "Po restartu": every random tile outside edit mode, killed now with
    // half its respawn time.
    void restart()
    {
        const qint64 now = m_model.clock().now();
        for (const int slot : m_model.restartableSlots()) {
            m_settings.writeKillTime(slot, now);
            m_model.kill(slot, now, SlotModel::KillOptions::afterRestart());
        }
    }
    // "Upravit" on a running tile, then "Původní": the tile's editors clear it.
    void editThenOriginal(int slot)
    {
        m_settings.deleteKillTime(slot);
        m_model.reset(slot, SlotModel::Origin::Editor);
        m_model.setEditing(slot, true);
        m_model.setEditing(slot, false);
    }
    void reset(int slot)
    {
        m_settings.deleteKillTime(slot);
        m_model.reset(slot);
    }

    std::optional<qint64> storedKill(int slot) { return m_settings.load(m_model.count()).slots[slot].killTime; }

    const QString &player() const { return m_player; }
    SlotModel &model() { return m_model; }
    GuildSync &sync() { return m_sync; }
    GuildStore &guildStore() { return m_guildStore; }
    SettingsStore &settings() { return m_settings; }
    StoreDatabase &database() { return m_database; }

private:
    QString m_player;
    QString m_login;
    StoreDatabase m_database;
    SettingsStore m_settings;
    GuildStore m_guildStore;
    SlotModel m_model;
    GuildSync m_sync;
};

} // namespace guildtest
