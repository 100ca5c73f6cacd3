#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>
#include <vector>

struct mosquitto;
class QSocketNotifier;

// One MQTT connection through libmosquitto, driven by the Qt event loop of
// the calling thread (no thread of its own): socket notifiers run the
// library's reads and writes, a one-second timer its keep-alive. It keeps
// reconnecting after a failure or a lost connection, waiting 1 s, then
// twice as long each time up to 60 s, until stop().
//
// The library's connect looks the host name up and opens the TCP connection
// while the caller waits: it runs on a short-lived thread of its own, and the
// handle comes back to the event loop once the socket exists (the TLS
// handshake then goes on without blocking). The client speaks MQTT 5 and
// announces a Maximum Packet Size in CONNECT; a server that honours it never
// sends a larger message. libmosquitto reads every packet whole and cannot
// refuse one by its size, so against a server that ignores the limit an
// oversized message is read into memory before it is dropped.
class MqttClient : public QObject
{
    Q_OBJECT

public:
    enum class State { Idle, Connecting, Connected, Waiting };
    enum class Failure { None, Auth, Unreachable, Tls, Refused, Lost, Setup };

    struct Options
    {
        QString host;
        quint16 port = 1883;
        bool tls = false;
        QString caFile;     // empty: the system's CA certificates
        QString user;
        QString password;   // kept in memory only
        QString clientId;   // empty: the library picks one
        QString willTopic;  // empty: no last will
        QByteArray willPayload;
        bool willRetain = false;
        int keepAliveSeconds = 30;
        int connectTimeoutMs = 15000;
        quint32 maxPacketBytes = 8192;  // the largest packet the server may send us
    };

    explicit MqttClient(QObject *parent = nullptr);
    ~MqttClient() override;
    Q_DISABLE_COPY_MOVE(MqttClient)

    // Connects, and reconnects until stop(). A running connection is closed
    // first.
    void start(const Options &options);
    // Closes the connection (a clean DISCONNECT when connected, so no last
    // will is sent) and stops reconnecting.
    void stop();

    State state() const { return m_state; }
    bool isConnected() const { return m_state == State::Connected; }
    Failure lastFailure() const { return m_failure; }
    // Details of the last failure from the library (e.g. the TLS error), in
    // English as the library gives it.
    const QString &lastDetail() const { return m_detail; }
    // The wait before the next attempt, milliseconds.
    int retryDelayMs() const { return m_delayMs; }

    // Returns the message id, or -1 when not connected or refused.
    int publish(const QString &topic, const QByteArray &payload, int qos, bool retain);
    bool subscribe(const QString &pattern, int qos);

    // Backoff bounds, for tests.
    static constexpr int FirstDelayMs = 1000;
    static constexpr int MaxDelayMs = 60000;

Q_SIGNALS:
    void stateChanged(MqttClient::State state);
    void connected();
    // The connection failed or was lost; a new attempt follows after
    // retryDelayMs().
    void disconnected(MqttClient::Failure failure, const QString &detail);
    void messageReceived(const QString &topic, const QByteArray &payload, bool retained);
    // The server confirmed a QoS 1 message (PUBACK).
    void published(int mid);
    // The server answered a QoS 1 message with a refusal (MQTT 5 reason code
    // of 128 or more, e.g. 135 "not authorised" from its ACL).
    void refused(int mid, int reasonCode);

private:
    struct Destroyer { void operator()(mosquitto *handle) const; };
    using Handle = std::unique_ptr<mosquitto, Destroyer>;

    static void onConnect(mosquitto *, void *self, int rc);
    static void onDisconnect(mosquitto *, void *self, int rc);
    static void onMessage(mosquitto *, void *self, const struct mosquitto_message *message);
    static void onPublish(mosquitto *, void *self, int mid, int reasonCode);
    static void onLog(mosquitto *, void *self, int level, const char *text);

    void attempt();
    Handle prepare();
    void connectDone(Handle handle, int rc, int error);
    void watchSocket();
    void dropSocket();
    void service(bool readable, bool writable);
    void updateWrite();
    void handleResult(int rc);
    void fail(Failure failure, const QString &detail);
    void setState(State state);
    void retire();

    Options m_options;
    Handle m_handle;
    std::vector<Handle> m_retired;  // ended connections, destroyed from the event loop
    QTimer m_reaper;
    std::unique_ptr<QSocketNotifier> m_read;
    std::unique_ptr<QSocketNotifier> m_write;
    QTimer m_misc;       // keep-alive, and progress while connecting
    QTimer m_retry;
    QTimer m_timeout;    // a connection attempt that hangs
    State m_state = State::Idle;
    Failure m_failure = Failure::None;
    Failure m_pendingFailure = Failure::None;  // set by a CONNACK refusal
    QString m_detail;
    QString m_lastError;  // the last error the library logged
    int m_delayMs = FirstDelayMs;
    quint64 m_generation = 0;  // ignores connects of an earlier attempt
    bool m_everConnected = false;
};
