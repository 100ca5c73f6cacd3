#pragma once

#include "discord/DiscordRules.h"

#include <QObject>
#include <QUrl>

class QNetworkAccessManager;

// The one request in flight to the webhook, on a thread of its own: post()
// is called there (queued), and answered() reaches the caller through a
// queued connection, dropped if the caller is gone. Made on the worker
// thread at the first post, the network access manager never touches the
// window's thread.
class DiscordSender : public QObject
{
    Q_OBJECT

public:
    // Longest wait for an answer; a slower one counts as a network error.
    static constexpr int TimeoutMs = 30 * 1000;
    // Bytes of an answer's body kept (Discord's are small JSON objects).
    static constexpr qint64 MaxBodyBytes = qint64(8) * 1024;

    explicit DiscordSender(QObject *parent = nullptr);
    ~DiscordSender() override;
    Q_DISABLE_COPY_MOVE(DiscordSender)

    void post(const QUrl &url, const QByteArray &body);

Q_SIGNALS:
    void answered(const DiscordAnswer &answer);

private:
    QNetworkAccessManager *m_network = nullptr;
};
