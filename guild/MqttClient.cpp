/*
 * Runs one MQTT connection on the Qt event loop and reopens it after a failure until it is
 * stopped. attempt() sets up a library handle and lends it to a worker thread for the blocking
 * connect; connectDone() takes it back, installs the callbacks and hands the socket to notifiers
 * and a timer, which drive service(). Errors from the library or a timeout end in fail(), which
 * retires the handle, reports the reason and schedules the next attempt with a growing delay. A
 * generation number tells a current connect result from a stale one, and publishing and
 * subscribing work only in the Connected state.
 */
#include "guild/MqttClient.h"

#include <QFile>
#include <QSocketNotifier>
#include <QThread>

#include <mosquitto.h>
#include <mqtt_protocol.h>

#include <cerrno>
#include <cstring>
#include <mutex>

namespace {

// Library set-up is process-wide, so call_once keeps it to a single call however many clients are
// built.
void initLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
}

// libmosquitto sets OpenSSL up at the first TLS connect, without a lock: two
// TLS connects at once (two clients in one process) set it up twice and leak
// the first set-up. TLS connects run one at a time.
std::mutex &tlsConnectLock()
{
    static std::mutex lock;
    return lock;
}

// Used when no CA file is configured: the bundle if it exists, otherwise the directory.
const char *const SystemCaFile = "/etc/ssl/certs/ca-certificates.crt";
const char *const SystemCaPath = "/etc/ssl/certs";

} // namespace

// Runs wherever the last owner lets go: in the reaper for a retired handle, or with a Job whose
// connect result came too late.
void MqttClient::Destroyer::operator()(mosquitto *handle) const
{
    mosquitto_destroy(handle);
}

MqttClient::MqttClient(QObject *parent) : QObject(parent)
{
    initLibrary();
    // The timer is off while the connect thread owns the handle. Afterwards it advances the
    // handshake until the server answers, and then does the library's periodic work such as
    // keep-alive pings.
    connect(&m_misc, &QTimer::timeout, this, [this] {
        if (m_state == State::Connecting) {
            service(false, false);
        } else if (m_handle) {
            handleResult(mosquitto_loop_misc(m_handle.get()));
            updateWrite();
        }
    });
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, &MqttClient::attempt);
    m_reaper.setSingleShot(true);
    connect(&m_reaper, &QTimer::timeout, this, [this] { m_retired.clear(); });
    m_timeout.setSingleShot(true);
    connect(&m_timeout, &QTimer::timeout, this, [this] {
        if (m_state == State::Connecting)
            fail(Failure::Unreachable, QStringLiteral("timeout"));
    });
}

MqttClient::~MqttClient()
{
    stop();
}

// Stopping first drops the old connection and cancels a waiting retry, so the new options never
// mix with an earlier attempt. The delay also goes back to its first value.
void MqttClient::start(const Options &options)
{
    stop();
    m_options = options;
    m_delayMs = FirstDelayMs;
    m_failure = Failure::None;
    m_detail.clear();
    attempt();
}

// Emits no disconnected(): that signal is for failures. The password is wiped at the end, so
// connecting again needs start() with full options; the automatic retries go through fail()
// instead, which keeps them.
void MqttClient::stop()
{
    // Makes the result of a connect thread still running stale. The thread cannot be interrupted;
    // its handle goes away with its job.
    ++m_generation;
    m_retry.stop();
    m_timeout.stop();
    m_misc.stop();
    if (m_handle) {
        // The notifiers must go before the library can close the descriptor they watch.
        dropSocket();
        if (m_state == State::Connected) {
            // Queues DISCONNECT and writes it at once on the non-blocking
            // socket; a clean disconnect suppresses the last will.
            mosquitto_disconnect(m_handle.get());
            mosquitto_loop_write(m_handle.get(), 1);
        }
        retire();
    }
    m_options.password.clear();
    setState(State::Idle);
}

void MqttClient::attempt()
{
    // For example, attempt 5 times out, fail() moves the number to 6 and the retry to 7: when the
    // thread of attempt 5 finishes at last, 5 no longer matches and its result is ignored.
    const quint64 generation = ++m_generation;
    setState(State::Connecting);
    m_pendingFailure = Failure::None;
    m_lastError.clear();
    m_timeout.start(m_options.connectTimeoutMs);
    Handle handle = prepare();
    // prepare() has already reported the problem through fail(), so there is nothing to hand to a
    // thread.
    if (!handle)
        return;

    // The connect itself (name lookup, TCP connect, CONNECT queued) blocks:
    // it runs on its own thread, which owns the handle until it is done. A
    // result of an earlier attempt, or one that comes after this client is
    // gone, is dropped with its handle.
    struct Job
    {
        Handle handle;
        QByteArray host;
        int port;
        int keepAlive;
        quint32 maxPacket;
        bool tls;
        int rc = MOSQ_ERR_UNKNOWN;
        int error = 0;
    };
    // Everything the thread needs is copied or moved in, so it never touches this object, which
    // may be gone before the connect returns.
    auto job = std::make_shared<Job>(Job{std::move(handle), m_options.host.toUtf8(), m_options.port,
                                         m_options.keepAliveSeconds, m_options.maxPacketBytes, m_options.tls});
    QThread *thread = QThread::create([job] {
        // Held until the thread's function ends. Time spent waiting for another TLS connect counts
        // towards this attempt's timeout, which is already running.
        std::unique_lock<std::mutex> serial;
        if (job->tls)
            serial = std::unique_lock<std::mutex>(tlsConnectLock());
        mosquitto_property *properties = nullptr;
        mosquitto_property_add_int32(&properties, MQTT_PROP_MAXIMUM_PACKET_SIZE, job->maxPacket);
        job->rc = mosquitto_connect_bind_v5(job->handle.get(), job->host.constData(), job->port, job->keepAlive,
                                            nullptr, properties);
        // errno belongs to the thread and later calls may change it, so it is saved here for
        // connectDone().
        job->error = errno;
        mosquitto_property_free_all(&properties);
    });
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    // With this object as context the handler runs on its thread, not the worker, and is
    // disconnected when the object is destroyed.
    connect(thread, &QThread::finished, this, [this, job, generation] {
        if (generation == m_generation)
            connectDone(std::move(job->handle), job->rc, job->error);
    });
    thread->start();
}

MqttClient::Handle MqttClient::prepare()
{
    // No callbacks until the handle is back from the connect thread: the
    // library may call them from there (with the handle itself as user
    // data), and this object is not for that thread.
    Handle owner(mosquitto_new(m_options.clientId.isEmpty() ? nullptr : m_options.clientId.toUtf8().constData(),
                               true, nullptr));
    mosquitto *handle = owner.get();
    if (!handle) {
        fail(Failure::Setup, QString::fromLocal8Bit(std::strerror(errno)));
        return {};
    }
    // The packet size limit sent at connect and the reason codes given to onPublish() are MQTT 5
    // features.
    mosquitto_int_option(handle, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5);
    // Without a user name a configured password is not used; with one, an empty password is passed
    // as null.
    if (!m_options.user.isEmpty()) {
        mosquitto_username_pw_set(handle, m_options.user.toUtf8().constData(),
                                  m_options.password.isEmpty() ? nullptr : m_options.password.toUtf8().constData());
    }
    // Must be set before connecting, because the will travels in the CONNECT packet.
    if (!m_options.willTopic.isEmpty()) {
        mosquitto_will_set(handle, m_options.willTopic.toUtf8().constData(), int(m_options.willPayload.size()),
                           m_options.willPayload.constData(), 1, m_options.willRetain);
    }
    if (m_options.tls) {
        int rc;
        if (!m_options.caFile.isEmpty())
            rc = mosquitto_tls_set(handle, QFile::encodeName(m_options.caFile).constData(), nullptr, nullptr, nullptr,
                                   nullptr);
        else if (QFile::exists(QString::fromLatin1(SystemCaFile)))
            rc = mosquitto_tls_set(handle, SystemCaFile, nullptr, nullptr, nullptr, nullptr);
        else
            rc = mosquitto_tls_set(handle, nullptr, SystemCaPath, nullptr, nullptr, nullptr);
        // Each step runs only if the one before succeeded, so rc keeps the first error. The host
        // name check stays on and the server's certificate must verify against the chosen CAs.
        if (rc == MOSQ_ERR_SUCCESS)
            rc = mosquitto_tls_insecure_set(handle, false);
        if (rc == MOSQ_ERR_SUCCESS)
            rc = mosquitto_tls_opts_set(handle, 1 /* SSL_VERIFY_PEER */, nullptr, nullptr);
        if (rc != MOSQ_ERR_SUCCESS) {
            fail(Failure::Tls, m_options.caFile.isEmpty() ? QStringLiteral("CA certificates")
                                                          : m_options.caFile);
            return {};
        }
    }
    return owner;
}

// Takes the handle over from the finished thread, even after a failed connect, so that fail() can
// retire it like any other. The user data is set before the callbacks, which cast it back to this
// object.
void MqttClient::connectDone(Handle handle, int rc, int error)
{
    m_handle = std::move(handle);
    mosquitto *raw = m_handle.get();
    mosquitto_user_data_set(raw, this);
    mosquitto_connect_callback_set(raw, &MqttClient::onConnect);
    mosquitto_disconnect_callback_set(raw, &MqttClient::onDisconnect);
    mosquitto_message_callback_set(raw, &MqttClient::onMessage);
    mosquitto_publish_v5_callback_set(raw, [](mosquitto *m, void *self, int mid, int reasonCode,
                                              const mosquitto_property *) { onPublish(m, self, mid, reasonCode); });
    mosquitto_log_callback_set(raw, &MqttClient::onLog);
    if (rc != MOSQ_ERR_SUCCESS) {
        const QString detail = rc == MOSQ_ERR_ERRNO ? QString::fromLocal8Bit(std::strerror(error))
                                                    : QString::fromUtf8(mosquitto_strerror(rc));
        fail(m_options.tls && rc == MOSQ_ERR_TLS ? Failure::Tls : Failure::Unreachable, detail);
        return;
    }
    watchSocket();
    // Until the server answers, poll often: the TLS handshake may need
    // steps the socket notifiers do not announce.
    m_misc.start(100);
    // The first step may already bring the server's answer: onConnect() then slows the timer down,
    // or fail() stops it. Starting the timer after this call would undo that.
    service(false, false);
}

// A negative socket means there is nothing to watch, and the client is left without notifiers.
void MqttClient::watchSocket()
{
    dropSocket();
    const int socket = mosquitto_socket(m_handle.get());
    if (socket < 0)
        return;
    m_read = std::make_unique<QSocketNotifier>(socket, QSocketNotifier::Read);
    connect(m_read.get(), &QSocketNotifier::activated, this, [this] { service(true, false); });
    m_write = std::make_unique<QSocketNotifier>(socket, QSocketNotifier::Write);
    connect(m_write.get(), &QSocketNotifier::activated, this, [this] { service(false, true); });
    updateWrite();
}

void MqttClient::dropSocket()
{
    // Notifiers may be in their own signal: disable now, delete later.
    for (auto *notifier : {&m_read, &m_write}) {
        if (*notifier) {
            (*notifier)->setEnabled(false);
            (*notifier).release()->deleteLater();
        }
    }
}

void MqttClient::service(bool readable, bool writable)
{
    if (!m_handle)
        return;
    mosquitto *handle = m_handle.get();
    int rc = MOSQ_ERR_SUCCESS;
    if (m_state != State::Connected) {
        // Connecting: the library's own step with a zero timeout also drives
        // the TCP connect and the TLS handshake; it never blocks.
        rc = mosquitto_loop(handle, 0, 1);
    } else {
        if (readable)
            rc = mosquitto_loop_read(handle, 1);
        // A callback during the read may have stopped or failed the client, so the write goes
        // ahead only if the handle is still the current one.
        if (rc == MOSQ_ERR_SUCCESS && writable && m_handle.get() == handle)
            rc = mosquitto_loop_write(handle, 1);
    }
    // The old handle stays alive in m_retired, so its address cannot have been reused for a new
    // one. Its rc must not reach handleResult(), which would act on a connection already dealt
    // with.
    if (m_handle.get() != handle)
        return;  // a callback already ended this connection
    handleResult(rc);
    updateWrite();
}

// A socket is writable nearly all the time, so a write notifier left on would wake the event loop
// without pause. It is enabled only while the library has data to send.
void MqttClient::updateWrite()
{
    if (m_handle && m_write)
        m_write->setEnabled(mosquitto_want_write(m_handle.get()));
}

// Turns a library error into a failure and ends the connection. Success, or a handle already
// retired by a callback, is ignored, so one broken connection is not reported twice.
void MqttClient::handleResult(int rc)
{
    if (rc == MOSQ_ERR_SUCCESS || !m_handle)
        return;
    if (m_pendingFailure != Failure::None) {
        fail(m_pendingFailure, m_lastError);
        return;
    }
    switch (rc) {
    case MOSQ_ERR_TLS:
        fail(Failure::Tls, m_lastError.isEmpty() ? QString::fromUtf8(mosquitto_strerror(rc)) : m_lastError);
        return;
    case MOSQ_ERR_AUTH:
        fail(Failure::Auth, QString());
        return;
    case MOSQ_ERR_CONN_REFUSED:
        fail(Failure::Refused, QString());
        return;
    default:
        break;
    }
    const QString detail = rc == MOSQ_ERR_ERRNO ? QString::fromLocal8Bit(std::strerror(errno))
                                                : QString::fromUtf8(mosquitto_strerror(rc));
    // The same error means Lost once the server had accepted us and Unreachable before that.
    fail(m_state == State::Connected ? Failure::Lost : Failure::Unreachable, detail);
}

// The one way into Waiting. The handle is retired and the state set before disconnected() is
// emitted, so a receiver may call stop() or start() from its slot; the retry is armed only if the
// state is still Waiting afterwards.
void MqttClient::fail(Failure failure, const QString &detail)
{
    ++m_generation;
    dropSocket();
    m_timeout.stop();
    m_misc.stop();
    retire();
    m_failure = failure;
    m_detail = detail;
    setState(State::Waiting);
    Q_EMIT disconnected(failure, detail);
    if (m_state != State::Waiting)
        return;  // a receiver stopped or restarted the client
    // The current delay is used first and doubled after: with a first delay of d the waits are d,
    // 2d, 4d and so on up to MaxDelayMs, until a successful connect resets them.
    m_retry.start(m_delayMs);
    m_delayMs = qMin(m_delayMs * 2, MaxDelayMs);
}

void MqttClient::retire()
{
    // The library may still be inside a call on this handle: end it once
    // control is back in the event loop (or with this object).
    if (!m_handle)
        return;
    m_retired.push_back(std::move(m_handle));
    m_reaper.start(0);
}

void MqttClient::setState(State state)
{
    if (m_state == state)
        return;
    m_state = state;
    Q_EMIT stateChanged(state);
}

// Returns the message id that published() or refused() later reports, or -1 when nothing was
// handed over. An id does not yet mean delivery, so the caller keeps its own copy until the
// confirmation.
int MqttClient::publish(const QString &topic, const QByteArray &payload, int qos, bool retain)
{
    if (!m_handle || m_state != State::Connected)
        return -1;
    int mid = 0;
    const int rc = mosquitto_publish(m_handle.get(), &mid, topic.toUtf8().constData(), int(payload.size()),
                                     payload.constData(), qos, retain);
    if (rc != MOSQ_ERR_SUCCESS)
        return -1;
    // What the socket did not take at once stays queued, and the write notifier must be on to send
    // it.
    updateWrite();
    return mid;
}

// True means the library accepted the request, not that the server granted the subscription.
bool MqttClient::subscribe(const QString &pattern, int qos)
{
    if (!m_handle || m_state != State::Connected)
        return false;
    const bool ok = mosquitto_subscribe(m_handle.get(), nullptr, pattern.toUtf8().constData(), qos) == MOSQ_ERR_SUCCESS;
    updateWrite();
    return ok;
}

void MqttClient::onConnect(mosquitto *, void *self, int rc)
{
    auto *client = static_cast<MqttClient *>(self);
    if (rc != 0) {
        // CONNACK 134 (MQTT 5; 4 in 3.1.1): bad user name or password;
        // 135 (5): not authorised.
        const bool auth = rc == 134 || rc == 135 || rc == 4 || rc == 5;
        client->m_pendingFailure = auth ? Failure::Auth : Failure::Refused;
        client->fail(client->m_pendingFailure, QString());
        return;
    }
    client->m_timeout.stop();
    client->m_delayMs = FirstDelayMs;
    client->m_failure = Failure::None;
    client->m_detail.clear();
    client->m_everConnected = true;
    client->m_misc.start(1000);
    // The state changes before connected() is emitted, because receivers subscribe and publish
    // from that signal and both calls refuse to work in any other state.
    client->setState(State::Connected);
    Q_EMIT client->connected();
}

void MqttClient::onDisconnect(mosquitto *handle, void *self, int rc)
{
    auto *client = static_cast<MqttClient *>(self);
    // rc 0 is the end that stop() asked for, and another handle is one already retired: neither
    // may start a retry.
    if (client->m_handle.get() != handle || rc == 0)
        return;
    client->handleResult(rc);
}

void MqttClient::onMessage(mosquitto *, void *self, const mosquitto_message *message)
{
    auto *client = static_cast<MqttClient *>(self);
    // The bytes are copied because the library frees the message after the callback. A zero-length
    // payload arrives as an empty array, which receivers use as the sign of a cleared topic.
    const QByteArray payload(static_cast<const char *>(message->payload), message->payloadlen);
    Q_EMIT client->messageReceived(QString::fromUtf8(message->topic), payload, message->retain);
}

void MqttClient::onPublish(mosquitto *, void *self, int mid, int reasonCode)
{
    auto *client = static_cast<MqttClient *>(self);
    // In MQTT 5 codes from 128 up are errors: 135 goes to refused(), while 0 and 16 (no matching
    // subscribers) count as published.
    if (reasonCode >= 128)
        Q_EMIT client->refused(mid, reasonCode);
    else
        Q_EMIT client->published(mid);
}

void MqttClient::onLog(mosquitto *, void *self, int level, const char *text)
{
    // Keeps the latest error text, which handleResult() prefers for TLS failures; attempt() clears
    // it so an old message is not shown for a new connection.
    if (level & MOSQ_LOG_ERR)
        static_cast<MqttClient *>(self)->m_lastError = QString::fromUtf8(text);
}
