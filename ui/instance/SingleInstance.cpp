/*
 * Makes a process either the single running copy, holding an flock and a listening Unix socket, or
 * a short-lived sender that passes its request on and ends. claimInstance() decides this in a loop
 * of lock attempt, connect attempt and short sleep under one deadline. On the serving side control
 * runs from accept() through readFrom() and the handler to answer() and drop(), driven by socket
 * notifiers, so listen() has to be called before anything is served. InstanceRequest::encode() and
 * decode() are the two ends of the same one-line JSON format and must change together.
 */
#include "ui/instance/SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// decode() accepts exactly this number, so after a raise, copies of differing versions refuse each
// other's requests instead of misreading them.
constexpr int ProtocolVersion = 1;

const QString NoAnswerMessage =
    QStringLiteral("Quorvantel už běží, ale neodpovídá. Zkuste to prosím za chvíli znovu.");
const QString BadAnswerMessage = QStringLiteral("Běžící Quorvantel odpověděl nesrozumitelně; volby nebyly předány.");

// The comparison is strict because the terminating NUL needs a byte too: with Linux's 108-byte
// sun_path the longest path that fits is 107 bytes.
bool fitsSocketPath(const QByteArray &path)
{
    return !path.isEmpty() && std::size_t(path.size()) < sizeof(sockaddr_un::sun_path);
}

// Copies without a length check, so fitsSocketPath() must have passed first. The zeroed structure
// supplies the NUL after the path.
sockaddr_un socketAddress(const QByteArray &path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
    return address;
}

// Takes a negative number as "no descriptor". close() may overwrite errno, so callers that report
// an error save it first.
void closeFd(int fd)
{
    if (fd >= 0)
        ::close(fd);
}

// Clamped at 0 because poll() takes a negative timeout as "wait for ever". Whole milliseconds are
// cut off, so 0.9 ms left already counts as 0.
int remainingMs(std::chrono::steady_clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return int(std::max<std::chrono::milliseconds::rep>(0, left.count()));
}

// Sends `data` and reads one answer line, both within `deadline`.
std::optional<QByteArray> exchange(int fd, QByteArray data, std::chrono::steady_clock::time_point deadline)
{
    while (!data.isEmpty()) {
        pollfd wait{fd, POLLOUT, 0};
        if (::poll(&wait, 1, remainingMs(deadline)) <= 0)
            return std::nullopt;
        // The socket itself is blocking; MSG_DONTWAIT leaves all waiting to poll() and thus to the
        // deadline. MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE that would
        // end the process.
        const ssize_t sent = ::send(fd, data.constData(), std::size_t(data.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0 && errno != EAGAIN && errno != EINTR)
            return std::nullopt;
        // A send may take only part of the data; the rest stays for the next round.
        if (sent > 0)
            data.remove(0, qsizetype(sent));
    }
    QByteArray answer;
    while (!answer.contains('\n')) {
        pollfd wait{fd, POLLIN, 0};
        if (::poll(&wait, 1, remainingMs(deadline)) <= 0)
            return std::nullopt;
        char buffer[1024];
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got == 0)
            break;
        if (got < 0) {
            if (errno == EAGAIN || errno == EINTR)
                continue;
            return std::nullopt;
        }
        answer.append(buffer, qsizetype(got));
        // Bounds the memory used if the other side keeps sending without a newline.
        if (answer.size() > MaxRequestBytes)
            return std::nullopt;
    }
    return answer.left(answer.indexOf('\n'));
}

// The running copy's answer as this start's outcome.
InstanceClaim fromAnswer(const QByteArray &line)
{
    // The default claim, with no server, exit code 0 and no message, is the quiet end of a start
    // whose request was accepted. Broken JSON parses to an empty object, so it lacks "ok" and
    // falls through to the failure below.
    InstanceClaim claim;
    const QJsonObject answer = QJsonDocument::fromJson(line).object();
    if (answer.value(QLatin1String("ok")).toBool())
        return claim;
    claim.exitCode = 1;
    const QString message = answer.value(QLatin1String("message")).toString().left(1000);
    claim.message = message.isEmpty() ? BadAnswerMessage : message;
    return claim;
}

} // namespace

// With the folder /home/a, "--import x/../b.reg" becomes "--import /home/a/b.reg"; a path that is
// already absolute is only cleaned. The number and order of arguments stay the same.
QStringList withAbsoluteImport(const QStringList &arguments, const QString &workingFolder)
{
    QStringList result = arguments;
    const QDir folder(workingFolder);
    for (qsizetype i = 0; i < result.size(); ++i) {
        QString &argument = result[i];
        // What follows "--" is no longer an option, even if it reads "--import".
        if (argument == u"--")
            break;
        if ((argument == u"--import" || argument == u"-import") && i + 1 < result.size()) {
            // Steps over the value so that it is not examined as an option itself. An empty value
            // stays empty instead of resolving to the folder.
            ++i;
            if (!result.at(i).isEmpty())
                result[i] = QDir::cleanPath(folder.absoluteFilePath(result.at(i)));
        } else {
            for (const QString &prefix : {QStringLiteral("--import="), QStringLiteral("-import=")}) {
                if (argument.startsWith(prefix) && argument.size() > prefix.size()) {
                    argument = prefix + QDir::cleanPath(folder.absoluteFilePath(argument.mid(prefix.size())));
                    break;
                }
            }
        }
    }
    return result;
}

// Compact JSON escapes line breaks inside strings, so the newline added at the end is the only one
// and can mark the end of the request. A password that is set but empty is still sent, which keeps
// it distinct from none.
QByteArray InstanceRequest::encode() const
{
    QJsonObject object{{QStringLiteral("v"), ProtocolVersion},
                       {QStringLiteral("arguments"), QJsonArray::fromStringList(arguments)}};
    if (password)
        object.insert(QStringLiteral("password"), *password);
    if (webhook)
        object.insert(QStringLiteral("webhook"), *webhook);
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

std::optional<InstanceRequest> InstanceRequest::decode(const QByteArray &line)
{
    if (line.size() > MaxRequestBytes)
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    // A missing or non-numeric version becomes -1 and is refused like a wrong one.
    if (object.value(QLatin1String("v")).toInt(-1) != ProtocolVersion)
        return std::nullopt;
    const QJsonValue arguments = object.value(QLatin1String("arguments"));
    const QJsonArray list = arguments.toArray();
    // toArray() gives an empty list for anything else, so isArray() is what tells a missing list
    // from a valid empty one.
    if (!arguments.isArray() || list.size() > MaxRequestArguments)
        return std::nullopt;
    InstanceRequest request;
    for (const QJsonValue argument : list) {
        if (!argument.isString() || argument.toString().size() > MaxArgumentChars)
            return std::nullopt;
        request.arguments.append(argument.toString());
    }
    // The secrets of the later start's environment, each a bounded text.
    for (const auto &[name, secret] : {std::pair{QLatin1String("password"), &request.password},
                                       std::pair{QLatin1String("webhook"), &request.webhook}}) {
        // A missing key leaves the optional unset, while a key present with null or a number
        // refuses the whole request.
        if (!object.contains(name))
            continue;
        const QJsonValue value = object.value(name);
        if (!value.isString() || value.toString().size() > MaxPasswordChars)
            return std::nullopt;
        *secret = value.toString();
    }
    return request;
}

// Sixteen hex digits of the hash keep the name short enough for a socket address: /run/user/1000
// and uid 1000 give 52 bytes, however long the store path is. The text of the path is hashed, so
// two spellings of one file give two sockets.
QString instanceSocketPath(const QString &runtimeFolder, const QString &storeFile)
{
    const QByteArray hash = QCryptographicHash::hash(storeFile.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return QStringLiteral("%1/quorvantel-%2-%3.sock")
        .arg(runtimeFolder, QString::number(::getuid()), QString::fromLatin1(hash));
}

struct InstanceServer::Peer
{
    int fd = -1;
    QByteArray received;
    QSocketNotifier *notifier = nullptr;
    QTimer *timer = nullptr;
};

// Takes over both descriptors and closes them in the destructor. -1 marks one that is absent: both
// when the copy runs alone, only the second when it has the lock but no socket.
InstanceServer::InstanceServer(int lockFd, int listenFd, QString socketPath)
    : m_lockFd(lockFd), m_listenFd(listenFd), m_socketPath(std::move(socketPath))
{
}

InstanceServer::~InstanceServer()
{
    for (const auto &peer : m_peers)
        closeFd(peer->fd);
    if (m_listenFd >= 0) {
        // Still holding the lock: the socket file is this copy's own.
        ::unlink(m_socketPath.toLocal8Bit().constData());
        ::close(m_listenFd);
    }
    // Released last: with the lock free earlier, a new copy could bind its socket at this path and
    // have it unlinked here. The lock file stays on disk, so later starts keep locking the same
    // file.
    closeFd(m_lockFd);
}

void InstanceServer::listen()
{
    // Does nothing without a socket or on a second call. Starts that connected before this point
    // wait in the kernel's queue and wake the notifier once it exists.
    if (m_listenFd < 0 || m_notifier)
        return;
    m_notifier = new QSocketNotifier(qintptr(m_listenFd), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &InstanceServer::accept);
}

void InstanceServer::accept()
{
    for (;;) {
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0)
            return;  // EAGAIN: all taken; anything else: try again at the next wake-up
        ucred peerCredentials{};
        socklen_t length = sizeof peerCredentials;
        const bool sameUser = ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peerCredentials, &length) == 0
                              && peerCredentials.uid == ::getuid();
        // Such a peer is closed without an answer line. At most 8 are held at once, so a ninth is
        // turned away until one is dropped.
        if (!sameUser || m_peers.size() >= std::size_t(MaxPendingPeers)) {
            ::close(fd);
            continue;
        }
        // The lambdas below keep the raw pointer; it stays valid while m_peers grows because the
        // vector moves only the unique_ptr, not the Peer.
        auto peer = std::make_unique<Peer>();
        Peer *raw = peer.get();
        raw->fd = fd;
        raw->notifier = new QSocketNotifier(qintptr(fd), QSocketNotifier::Read, this);
        connect(raw->notifier, &QSocketNotifier::activated, this, [this, raw] { readFrom(raw); });
        // A peer that sends nothing (or too slowly) is dropped.
        raw->timer = new QTimer(this);
        raw->timer->setSingleShot(true);
        connect(raw->timer, &QTimer::timeout, this, [this, raw] { drop(raw); });
        // Started once and not restarted by incoming data, so the two seconds cover the whole
        // request.
        raw->timer->start(PeerTimeout);
        m_peers.push_back(std::move(peer));
    }
}

// Reads until the socket is empty, since a request may arrive in pieces; `received` keeps them
// between calls. Only the first line is decoded. After answer() or drop() the peer is gone, hence
// the immediate returns.
void InstanceServer::readFrom(Peer *peer)
{
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::recv(peer->fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got > 0) {
            peer->received.append(buffer, qsizetype(got));
            if (peer->received.size() > MaxRequestBytes) {
                answer(peer, QStringLiteral("Požadavek je příliš dlouhý."));
                return;
            }
            continue;
        }
        if (got < 0 && (errno == EAGAIN || errno == EINTR) && !peer->received.contains('\n'))
            return;  // the rest comes later
        break;       // end of the request, the peer's end, or an error
    }
    const qsizetype end = peer->received.indexOf('\n');
    // The peer closed or failed before finishing its line, so there is nothing to answer.
    if (end < 0) {
        drop(peer);
        return;
    }
    const std::optional<InstanceRequest> request = InstanceRequest::decode(peer->received.left(end));
    if (!request) {
        answer(peer, QStringLiteral("Neplatný požadavek."));
        return;
    }
    // The handler runs before the answer is sent, so its time counts against the later start's
    // timeout.
    answer(peer, m_handler ? m_handler(*request) : QString());
}

void InstanceServer::answer(Peer *peer, const QString &refusal)
{
    QJsonObject object{{QStringLiteral("ok"), refusal.isEmpty()}};
    if (!refusal.isEmpty())
        object.insert(QStringLiteral("message"), refusal);
    const QByteArray line = QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
    // A few hundred bytes into an empty socket buffer: one non-blocking send;
    // a peer that cannot take it gets nothing.
    (void)::send(peer->fd, line.constData(), std::size_t(line.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
    drop(peer);
}

// Looks the pointer up first, so a peer already removed is ignored. The notifier is disabled
// before the descriptor is closed, because the kernel may give the same number to the next
// connection.
void InstanceServer::drop(Peer *peer)
{
    const auto found = std::find_if(m_peers.begin(), m_peers.end(),
                                    [peer](const std::unique_ptr<Peer> &p) { return p.get() == peer; });
    if (found == m_peers.end())
        return;
    // Deleted later: this may run inside one of their signals.
    peer->notifier->setEnabled(false);
    peer->notifier->deleteLater();
    peer->timer->stop();
    peer->timer->deleteLater();
    ::close(peer->fd);
    // Frees the Peer, so this has to stay the last step.
    m_peers.erase(found);
}

InstanceClaim claimInstance(const QString &socketPath, const InstanceRequest &request,
                            std::chrono::milliseconds timeout)
{
    InstanceClaim claim;
    const QByteArray path = socketPath.toLocal8Bit();
    const QByteArray lockPath = path + ".lock";
    // Without the lock this copy runs on its own: a later start cannot
    // find it and opens a window of its own.
    const auto runAlone = [&claim, &socketPath](const char *what, int error) {
        claim.server = std::make_unique<InstanceServer>(-1, -1, socketPath);
        claim.warning = QStringLiteral("Quorvantel: %1 (%2); další spuštění otevře další okno.\n")
                            .arg(QString::fromUtf8(what), QString::fromLocal8Bit(std::strerror(error)));
    };
    if (!fitsSocketPath(path)) {
        runAlone("cesta k zámku běžící kopie je příliš dlouhá", ENAMETOOLONG);
        return claim;
    }
    // O_CLOEXEC matters for the lock: a child program inheriting the descriptor would keep it held
    // after this copy ends. O_NOFOLLOW refuses a symbolic link at that path.
    const int lockFd = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lockFd < 0) {
        runAlone("zámek běžící kopie nelze vytvořit", errno);
        return claim;
    }

    // One deadline covers the lock attempts, the sleeps and the exchange together.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    const QByteArray data = request.encode();
    for (;;) {
        if (::flock(lockFd, LOCK_EX | LOCK_NB) == 0) {
            // The one copy now; a socket file left there belongs to a copy
            // that has ended.
            ::unlink(path.constData());
            const int listenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            const sockaddr_un address = socketAddress(path);
            if (listenFd < 0 || ::bind(listenFd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0
                || ::listen(listenFd, MaxPendingPeers) != 0) {
                const int error = errno;
                closeFd(listenFd);
                // The lock is kept although nothing listens: later starts fail to connect, retry
                // until their deadline and end with code 1.
                claim.server = std::make_unique<InstanceServer>(lockFd, -1, socketPath);
                claim.warning = QStringLiteral("Quorvantel: soket pro další spuštění nelze vytvořit (%1); "
                                               "další spuštění skončí bez okna.\n")
                                    .arg(QString::fromLocal8Bit(std::strerror(error)));
                return claim;
            }
            claim.server = std::make_unique<InstanceServer>(lockFd, listenFd, socketPath);
            return claim;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            const int error = errno;
            closeFd(lockFd);
            runAlone("zámek běžící kopie nelze získat", error);
            return claim;
        }
        // Another copy holds the lock: it listens already, or does so in a
        // moment (it binds right after locking), or it is ending and its
        // lock is free at the next try.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_un address = socketAddress(path);
        if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0) {
            const std::optional<QByteArray> answer = exchange(fd, data, deadline);
            ::close(fd);
            // This descriptor never got the lock, so closing it leaves the running copy's lock
            // untouched.
            closeFd(lockFd);
            if (!answer) {
                claim.exitCode = 1;
                claim.message = NoAnswerMessage;
                return claim;
            }
            return fromAnswer(*answer);
        }
        closeFd(fd);
        // Checked after the connect attempt, so even a zero timeout tries once.
        if (remainingMs(deadline) == 0) {
            closeFd(lockFd);
            claim.exitCode = 1;
            claim.message = NoAnswerMessage;
            return claim;
        }
        // At 20 ms a round, the default 1500 ms allows roughly 75 tries, each beginning with the
        // lock again in case its holder has ended.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void bringToFront(QWidget &window)
{
    // Clears just the minimised bit: minimised and maximised becomes maximised and active.
    window.setWindowState((window.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window.show();
    window.raise();
    window.activateWindow();
}
