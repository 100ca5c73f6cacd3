/*
 * Sends one JSON body per post() and reports the outcome as a DiscordAnswer through answered(),
 * whether the request succeeded or failed. It judges nothing itself: status, headers and a bounded
 * piece of the body are passed on for decideDiscordAnswer().
 */
#include "discord/DiscordSender.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

DiscordSender::DiscordSender(QObject *parent) : QObject(parent) {}

DiscordSender::~DiscordSender() = default;

void DiscordSender::post(const QUrl &url, const QByteArray &body)
{
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setHeader(QNetworkRequest::UserAgentHeader, QByteArrayLiteral("Quorvantel (webhook)"));
    // A timeout aborts the request, which still ends in finished(), so the caller hears of it.
    request.setTransferTimeout(TimeoutMs);
    // Redirects could carry the secret address elsewhere.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply *answer = m_network->post(request, body);
    connect(answer, &QNetworkReply::finished, this, [this, answer] {
        // Deleted later because the reply is still emitting this signal.
        answer->deleteLater();
        DiscordAnswer result;
        const QVariant status = answer->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // Without an HTTP response there is no status, and 0 leads to the backoff.
        result.status = status.isValid() ? status.toInt() : 0;
        result.body = answer->read(MaxBodyBytes);
        result.retryAfter = answer->rawHeader("Retry-After").left(32);
        result.remaining = answer->rawHeader("X-RateLimit-Remaining").left(32);
        result.resetAfter = answer->rawHeader("X-RateLimit-Reset-After").left(32);
        Q_EMIT answered(result);
    });
}
