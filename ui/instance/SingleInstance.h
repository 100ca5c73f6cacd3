#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QSocketNotifier;
class QTimer;
class QWidget;

// One running copy per user and store file. The first start holds a lock
// (flock on a file in the user's runtime folder, released by the kernel
// however the copy ends, SIGKILL too) and listens on a Unix socket beside
// it; a later start finds the lock taken, hands its options to the running
// copy over the socket and ends. Plain AF_UNIX with QSocketNotifier: no
// network library is mapped at start-up.
//
// Protocol: one request line, a JSON object
//   {"v":1,"arguments":["--player","Honza"],"password":"...","webhook":"..."}
// ("password" and "webhook" only when the environment gave them), answered
// by one line
//   {"ok":true} or {"ok":false,"message":"<Czech text>"}.
// Only a peer of the same user is served; a request is bounded in size,
// count and time.
struct InstanceRequest
{
    QStringList arguments;  // the program's own options, without argv[0]
    std::optional<QString> password;
    std::optional<QString> webhook;  // QUORVANTEL_DISCORD_WEBHOOK of the later start

    QByteArray encode() const;
    // nullopt for anything that is not a valid request within the bounds.
    static std::optional<InstanceRequest> decode(const QByteArray &line);
};

// `arguments` with the file of "--import FILE" (or "--import=FILE") made
// absolute against `workingFolder`: the running copy has a folder of its own.
QStringList withAbsoluteImport(const QStringList &arguments, const QString &workingFolder);

// The limits a running copy applies to what arrives on its socket.
inline constexpr qsizetype MaxRequestBytes = qsizetype(64) * 1024;
inline constexpr qsizetype MaxRequestArguments = 64;
inline constexpr qsizetype MaxArgumentChars = 4096;
inline constexpr qsizetype MaxPasswordChars = 1024;
inline constexpr int MaxPendingPeers = 8;
inline constexpr std::chrono::milliseconds PeerTimeout{2000};

// The socket's path for `storeFile`: in the runtime folder
// (QStandardPaths::RuntimeLocation), named after the user and a hash of the
// store file's path; the lock file is the same path with ".lock".
QString instanceSocketPath(const QString &runtimeFolder, const QString &storeFile);

// The running copy's side: the lock and the listening socket, then the
// requests. Made before QApplication (claimInstance); listen() once the
// event loop can run.
class InstanceServer : public QObject
{
    Q_OBJECT

public:
    // Answers a request: an empty text accepts it, any other is the Czech
    // reason it was refused (sent back to the later start).
    using Handler = std::function<QString(const InstanceRequest &)>;

    InstanceServer(int lockFd, int listenFd, QString socketPath);
    ~InstanceServer() override;
    Q_DISABLE_COPY_MOVE(InstanceServer)

    void setHandler(Handler handler) { m_handler = std::move(handler); }
    // Starts serving (needs the application object).
    void listen();

    const QString &socketPath() const { return m_socketPath; }

private:
    struct Peer;
    void accept();
    void readFrom(Peer *peer);
    void answer(Peer *peer, const QString &refusal);
    void drop(Peer *peer);

    int m_lockFd;
    int m_listenFd;
    QString m_socketPath;
    Handler m_handler;
    QSocketNotifier *m_notifier = nullptr;
    std::vector<std::unique_ptr<Peer>> m_peers;
};

// What a start does after claimInstance().
struct InstanceClaim
{
    // Set: this is the one copy; it runs and serves later starts. Also set
    // with a warning when the socket could not be made (the copy runs, a
    // later start cannot reach it).
    std::unique_ptr<InstanceServer> server;
    // Without a server: this start ends with this code, after printing
    // `message` (if any) to stderr.
    int exitCode = 0;
    QString message;
    // With or without a server: a warning for stderr (the copy runs).
    QString warning;
};

// Becomes the one copy for `socketPath`, or hands `request` to the running
// one and waits at most `timeout` for its answer (the later start has no
// window yet, so nothing waits on it but the user). A lock whose holder has
// ended (a crash) is taken over, and its stale socket replaced.
InstanceClaim claimInstance(const QString &socketPath, const InstanceRequest &request,
                            std::chrono::milliseconds timeout = std::chrono::milliseconds(1500));

// Brings `window` to the front for a later start: shown (also when hidden
// to the tray), un-minimised (a maximised window stays maximised), raised
// and activated.
void bringToFront(QWidget &window);
