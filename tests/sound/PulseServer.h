#pragma once

// A private PulseAudio server with a null sink, for the sound tests and the
// sound benchmark: started before the process first touches Qt Multimedia
// (Qt connects to a server once per process), with a recorder on the sink's
// monitor when asked. Header-only: the bench includes it too.

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <QtEndian>

#include <cstdlib>

#include <signal.h>
#include <sys/types.h>
#include <memory>
#include <optional>
#include <vector>

class PulseServer
{
public:
    static constexpr int kRate = 44100; // the null sink's rate; recorded as s16le stereo

    // Plain: the null sink runs all the time. Desktop: idle sinks are
    // suspended after 5 s, as a desktop's PulseAudio does by default
    // (module-suspend-on-idle); a stream on a suspended sink is then told so.
    enum class Kind { Plain, Desktop };

    explicit PulseServer(Kind kind = Kind::Plain) : m_kind(kind) {}
    ~PulseServer() { stop(); }
    PulseServer(const PulseServer &) = delete;
    PulseServer &operator=(const PulseServer &) = delete;

    // Starts the server and points this process at it (PULSE_SERVER). An
    // empty string on success, else why not.
    QString start()
    {
        for (const char *tool : {"pulseaudio", "pactl", "parec"}) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                return QStringLiteral("%1 is not installed").arg(QLatin1String(tool));
        }
        if (!m_dir.isValid())
            return QStringLiteral("no temporary folder");
        m_runtime = m_dir.filePath(QStringLiteral("runtime"));
        QDir().mkpath(m_runtime);
        QFile::setPermissions(m_runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile script(m_dir.filePath(QStringLiteral("null.pa")));
        if (!script.open(QIODevice::WriteOnly))
            return script.errorString();
        script.write("load-module module-native-protocol-unix auth-anonymous=1\n"
                     "load-module module-null-sink sink_name=test_null rate=44100 channels=2\n"
                     "set-default-sink test_null\n");
        if (m_kind == Kind::Desktop)
            script.write("load-module module-suspend-on-idle\n");
        script.close();
        QProcess daemon;
        daemon.setProcessEnvironment(environment(false));
        daemon.start(QStringLiteral("pulseaudio"),
                     {QStringLiteral("--daemonize=yes"), QStringLiteral("-n"), QStringLiteral("--file=") + script.fileName(),
                      QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--disallow-exit"),
                      QStringLiteral("--use-pid-file=yes"),
                      QStringLiteral("--log-target=file:") + m_dir.filePath(QStringLiteral("pulse.log"))});
        if (!daemon.waitForFinished(60000) || daemon.exitCode() != 0)
            return QStringLiteral("pulseaudio did not start: %1").arg(QString::fromLocal8Bit(daemon.readAllStandardError()));
        m_started = true;
        QElapsedTimer waited;
        waited.start();
        while (!pactl({QStringLiteral("info")})) {
            if (waited.elapsed() > 20000)
                return QStringLiteral("pulseaudio does not answer");
            QThread::msleep(50);
        }
        qputenv("PULSE_SERVER", serverAddress().toLocal8Bit());
        return {};
    }

    // Records the null sink's monitor from now on. An empty string on
    // success, else why not.
    QString startRecorder()
    {
        m_recording = m_dir.filePath(QStringLiteral("rec.raw"));
        m_recorder = std::make_unique<QProcess>();
        m_recorder->setProcessEnvironment(environment(true));
        m_recorder->setStandardOutputFile(m_recording);
        m_recorder->start(QStringLiteral("parec"),
                          {QStringLiteral("--latency-msec=20"), QStringLiteral("-d"), QStringLiteral("test_null.monitor"),
                           QStringLiteral("--format=s16le"), QStringLiteral("--rate=44100"), QStringLiteral("--channels=2"),
                           QStringLiteral("--raw")});
        if (!m_recorder->waitForStarted(10000))
            return QStringLiteral("parec did not start");
        // A fresh monitor delivers nothing at first: wait for data.
        QElapsedTimer waited;
        waited.start();
        while (QFile(m_recording).size() < kRate) {
            if (waited.elapsed() > 30000)
                return QStringLiteral("the recorder delivers no data");
            QThread::msleep(50);
        }
        return {};
    }

    // Frames recorded so far.
    qint64 recordedFrames() const { return QFile(m_recording).size() / 4; }

    // The left channel recorded from frame `from` on.
    std::vector<qint16> leftChannel(qint64 from) const
    {
        QFile file(m_recording);
        std::vector<qint16> out;
        if (!file.open(QIODevice::ReadOnly) || !file.seek(from * 4))
            return out;
        const QByteArray data = file.readAll();
        out.reserve(size_t(data.size() / 4));
        for (qsizetype i = 0; i + 3 < data.size(); i += 4)
            out.push_back(qFromLittleEndian<qint16>(data.constData() + i));
        return out;
    }

    // The indices of the playback streams now open on the server.
    std::optional<QStringList> sinkInputs() const
    {
        QByteArray out;
        if (!pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sink-inputs")}, &out))
            return std::nullopt;
        QStringList indices;
        for (const QByteArray &line : out.split('\n')) {
            if (!line.trimmed().isEmpty())
                indices.append(QString::fromLatin1(line.split('\t').value(0)));
        }
        return indices;
    }

    QString serverAddress() const { return QStringLiteral("unix:") + m_runtime + QStringLiteral("/pulse/native"); }

    void stop()
    {
        if (m_recorder) {
            m_recorder->kill();
            m_recorder->waitForFinished(10000);
            m_recorder.reset();
        }
        if (m_started) {
            QFile pidFile(m_runtime + QStringLiteral("/pulse/pid"));
            const pid_t pid = pidFile.open(QIODevice::ReadOnly) ? pid_t(pidFile.readAll().trimmed().toLongLong()) : 0;
            QProcess kill;
            kill.setProcessEnvironment(environment(false));
            kill.start(QStringLiteral("pulseaudio"), {QStringLiteral("--kill")});
            kill.waitForFinished(30000);
            // --kill only asks: wait until the daemon is gone, so its folder
            // can be removed.
            QElapsedTimer waited;
            waited.start();
            while (pid > 0 && ::kill(pid, 0) == 0 && waited.elapsed() < 10000)
                QThread::msleep(20);
            m_started = false;
        }
    }

private:
    QProcessEnvironment environment(bool client) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime);
        env.insert(QStringLiteral("HOME"), m_dir.path());
        env.remove(QStringLiteral("PULSE_SINK"));
        if (client)
            env.insert(QStringLiteral("PULSE_SERVER"), serverAddress());
        else
            env.remove(QStringLiteral("PULSE_SERVER"));
        return env;
    }

    bool pactl(const QStringList &arguments, QByteArray *output = nullptr) const
    {
        QProcess process;
        process.setProcessEnvironment(environment(true));
        process.start(QStringLiteral("pactl"), arguments);
        if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
            return false;
        if (output)
            *output = process.readAllStandardOutput();
        return true;
    }

    Kind m_kind;
    QTemporaryDir m_dir;
    QString m_runtime;
    QString m_recording;
    bool m_started = false;
    std::unique_ptr<QProcess> m_recorder;
};
