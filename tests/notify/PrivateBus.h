/*
 * Writes a bus configuration into a temporary folder, runs dbus-daemon on it and reads the bus
 * address from the daemon's first line of output. start() blocks until that line arrives or a wait
 * fails, and address() is meant to be used after it returns true. The folder holds both the
 * configuration and the socket, so it has to outlive the process. stop() ends the daemon, and the
 * destructor calls it as well.
 */
#pragma once

// A private D-Bus session bus for one test: its own dbus-daemon, started and
// stopped by the test, with no service activation (a name nobody owns stays
// unowned).

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>

namespace notifytest {

class PrivateBus
{
public:
    PrivateBus() = default;
    PrivateBus(const PrivateBus &) = delete;
    PrivateBus &operator=(const PrivateBus &) = delete;
    ~PrivateBus() { stop(); }

    // Starts the daemon; false with the reason in `error`.
    bool start(QString *error)
    {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty()) {
            *error = QStringLiteral("dbus-daemon not found (Debian package dbus)");
            return false;
        }
        if (!m_dir.isValid()) {
            *error = QStringLiteral("no temporary folder");
            return false;
        }
        const QString config = m_dir.filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly)) {
            *error = QStringLiteral("cannot write %1").arg(config);
            return false;
        }
        // With unix:dir the daemon picks a fresh socket name inside the folder, so parallel tests
        // do not collide. No service directory is listed, which is why nothing can be activated.
        file.write(QStringLiteral(
                       "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                       " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                       "<busconfig>\n"
                       "  <type>session</type>\n"
                       "  <listen>unix:dir=%1</listen>\n"
                       "  <auth>EXTERNAL</auth>\n"
                       "  <policy context=\"default\">\n"
                       "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                       "    <allow eavesdrop=\"true\"/>\n"
                       "    <allow own=\"*\"/>\n"
                       "  </policy>\n"
                       "</busconfig>\n")
                       .arg(m_dir.path())
                       .toUtf8());
        // Closing flushes the buffered text; the daemon must find the whole configuration when it
        // starts.
        file.close();
        m_daemon.setProgram(daemon);
        // --nofork keeps the daemon as the direct child of m_daemon, so stop() reaches the right
        // process. The address goes to descriptor 1, standard output.
        m_daemon.setArguments({QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                               QStringLiteral("--print-address=1")});
        // Keeps error output away from the address line and available for the message below.
        m_daemon.setProcessChannelMode(QProcess::SeparateChannels);
        m_daemon.start();
        if (!m_daemon.waitForStarted(10000)) {
            *error = QStringLiteral("dbus-daemon did not start: %1").arg(m_daemon.errorString());
            return false;
        }
        // One read may bring only part of a line, so the loop waits for the newline. The 30
        // seconds apply to each wait, not to the whole loop.
        while (!m_daemon.canReadLine()) {
            if (!m_daemon.waitForReadyRead(30000)) {
                *error = QStringLiteral("dbus-daemon printed no address: %1")
                             .arg(QString::fromLocal8Bit(m_daemon.readAllStandardError()));
                return false;
            }
        }
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        return !m_address.isEmpty();
    }

    void stop()
    {
        // Makes a second call, or a call without a start, do nothing.
        if (m_daemon.state() != QProcess::NotRunning) {
            m_daemon.terminate();
            if (!m_daemon.waitForFinished(10000)) {
                // Reached only when the polite request was ignored for ten seconds.
                m_daemon.kill();
                m_daemon.waitForFinished(10000);
            }
        }
    }

    const QString &address() const { return m_address; }

private:
    // Declared before m_daemon and therefore destroyed after it, so the folder is removed once the
    // process is gone.
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address;
};

} // namespace notifytest
