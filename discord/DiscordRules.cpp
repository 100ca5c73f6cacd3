/*
 * Turns names, labels, HTTP answers and typed addresses into texts, waits and verdicts, with no
 * state kept between calls. Message texts are escaped as they are built, joined into posts by the
 * count from discordBatchSize(), and wrapped by discordWebhookBody(). The answer to a post then
 * goes through decideDiscordAnswer(), which picks an outcome and a wait in milliseconds from the
 * status, the body and the rate-limit headers. Unreadable numbers in an answer lead to a default
 * wait, not an error.
 */
#include "discord/DiscordRules.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

const QString Separator = QStringLiteral(" · ");

// `text` must be escaped already; only the player is escaped here. The two-argument arg() fills
// both places in one pass, so a name containing "%2" stays as it is.
QString withPlayer(const QString &text, const QString &player)
{
    return player.isEmpty() ? text : QStringLiteral("%1 (%2)").arg(text, escapeDiscordMarkdown(player));
}

// Seconds as Discord gives them ("1.5", "2"), as milliseconds; nothing for
// anything else.
std::optional<qint64> secondsToMs(const QByteArray &text)
{
    bool ok = false;
    const double seconds = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(seconds) || seconds < 0)
        return std::nullopt;
    // Rounded up so that the wait never ends early, and capped before the conversion, since a
    // double too large for qint64 has no defined result. "1.5" gives 1500, "0.0004" gives 1,
    // "99999" gives 600000.
    return qint64(std::ceil(std::min(seconds * 1000.0, double(DiscordMaxWaitMs))));
}

// The body's number comes first, the header second. A body that is not a JSON object, or has no
// usable number, falls through to the header; with neither, the caller uses its own default.
std::optional<qint64> retryAfterOf(const DiscordAnswer &answer)
{
    const QJsonDocument body = QJsonDocument::fromJson(answer.body);
    if (body.isObject()) {
        const QJsonValue value = body.object().value(QLatin1String("retry_after"));
        if (value.isDouble() && std::isfinite(value.toDouble()) && value.toDouble() >= 0)
            return qint64(std::ceil(std::min(value.toDouble() * 1000.0, double(DiscordMaxWaitMs))));
    }
    return secondsToMs(answer.retryAfter);
}

// A bucket with no request left waits for its reset before the next one.
qint64 bucketWait(const DiscordAnswer &answer)
{
    // A missing header is empty, not "0", and so means no wait. With "0" but an unreadable reset
    // time the wait is 1000 ms.
    if (answer.remaining.trimmed() != "0")
        return 0;
    return secondsToMs(answer.resetAfter).value_or(DiscordFirstBackoffMs);
}

bool isLoopback(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    // QUrl::host() gives an IPv6 address without its brackets.
    if (host == QLatin1String("::1"))
        return true;
    // 127.x.x.x, written out in four decimal parts.
    const QStringList parts = host.split(u'.');
    if (parts.size() != 4 || parts.first() != QLatin1String("127"))
        return false;
    // Each part must be a number, so a host name that merely starts with "127." and has four parts
    // is not taken for this computer.
    return std::all_of(parts.begin(), parts.end(), [](const QString &part) {
        bool ok = false;
        const int value = part.toInt(&ok);
        return ok && part.size() <= 3 && value >= 0 && value <= 255;
    });
}

} // namespace

// Apply it once only: the backslash is itself a mark, so a second pass over "a\_b" would escape
// the escape and show it.
QString escapeDiscordMarkdown(const QString &text)
{
    static const QString Marks = QStringLiteral("\\*_~`|>#-[]()<");
    QString out;
    out.reserve(text.size() * 2);
    for (const QChar c : text) {
        // Line breaks count as control characters here, so a name cannot spread its message over
        // several lines.
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator) {
            out += u' ';
        } else if (Marks.contains(c)) {
            out += u'\\';
            out += c;
        } else if (c == u'@') {
            out += c;
            out += QChar(0x200B);
        } else {
            out += c;
        }
    }
    return out;
}

QString discordKillText(const QString &name, const QString &killLabel, const QString &windowLabel,
                        const QString &player)
{
    return withPlayer(escapeDiscordMarkdown(name) + u' ' + killLabel, player) + Separator + windowLabel;
}

QString discordResetText(const QString &name, const QString &player)
{
    return withPlayer(escapeDiscordMarkdown(name) + QStringLiteral(" zrušen"), player);
}

QString discordWindowText(const QString &name, DiscordWindowEvent event, const QString &windowLabel,
                          int warningMinutes)
{
    QString boss = escapeDiscordMarkdown(name);
    switch (event) {
    case DiscordWindowEvent::Opened:
        return boss + QStringLiteral(": okno spawnu otevřeno") + Separator + windowLabel;
    case DiscordWindowEvent::Closed:
        return boss + QStringLiteral(": okno spawnu zavřeno") + Separator + windowLabel;
    case DiscordWindowEvent::Ahead:
        // arg() works on the literal alone, before the name is added, so a "%1" in the name is
        // left untouched.
        return boss + QStringLiteral(": spawn za %1 min").arg(warningMinutes) + Separator + windowLabel;
    }
    return boss;
}

QByteArray discordWebhookBody(const QString &content)
{
    QJsonObject mentions;
    mentions.insert(QLatin1String("parse"), QJsonArray());
    QJsonObject body;
    // discordBatchSize() takes the first text even when it is over the limit by itself; this cut
    // makes such a post fit.
    body.insert(QLatin1String("content"), content.left(DiscordContentLimit));
    body.insert(QLatin1String("allowed_mentions"), mentions);
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

// The 1 added for each text is the line break joining it to the one before. With times 0, 1500 and
// 2500 and a window of 2000, two are taken. After a text of 1200 characters one of 799 still fits
// (2000), one of 800 does not.
qsizetype discordBatchSize(const QList<qint64> &times, const QStringList &texts, qint64 windowMs)
{
    const qsizetype count = std::min(times.size(), texts.size());
    if (count == 0)
        return 0;
    qsizetype length = texts.first().size();
    qsizetype taken = 1;
    while (taken < count && times[taken] - times.first() <= windowMs
           && length + 1 + texts[taken].size() <= DiscordContentLimit) {
        length += 1 + texts[taken].size();
        ++taken;
    }
    return taken;
}

DiscordDecision decideDiscordAnswer(const DiscordAnswer &answer, int failures)
{
    using Outcome = DiscordDecision::Outcome;
    if (answer.status >= 200 && answer.status < 300)
        return {Outcome::Delivered, bucketWait(answer)};
    // 429, 401 and 404 have to be tested before the general 4xx case below, which would drop the
    // message.
    if (answer.status == 429)
        return {Outcome::Retry, retryAfterOf(answer).value_or(DiscordFirstBackoffMs)};
    if (answer.status == 401 || answer.status == 404)
        return {Outcome::Gone, 0};
    // The message is dropped, but the request still counted against the bucket, so its wait is
    // kept.
    if (answer.status >= 400 && answer.status < 500)
        return {Outcome::Rejected, bucketWait(answer)};
    // 5xx, a network error, a timeout, anything unexpected: back off.
    const int steps = std::clamp(failures, 0, 16);
    // A 3xx lands here as well. Failures 0, 1 and 5 give 1, 2 and 32 s; 6 would give 64 s and is
    // cut to 60. The clamp keeps the shift in range for a negative or very large count.
    return {Outcome::Retry, std::min(DiscordMaxBackoffMs, DiscordFirstBackoffMs << steps)};
}

// Exactly one of the two fields is filled: the address when accepted, otherwise the reason.
DiscordWebhook DiscordWebhook::parse(const QString &text)
{
    constexpr qsizetype MaxLength = 512;
    const QString refused = QStringLiteral(
        "Adresa webhooku není platná. Zkopírujte ji v Discordu (nastavení kanálu, Integrace, Webhooky, "
        "„Kopírovat URL webhooku“); má tvar https://discord.com/api/webhooks/<číslo>/<token>.");
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || trimmed.size() > MaxLength)
        return {std::nullopt, refused};
    const QUrl url(trimmed, QUrl::StrictMode);
    // User info is refused because text before an "@" can make another host look like Discord's.
    if (!url.isValid() || !url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment())
        return {std::nullopt, refused};
    // Matched against the encoded path, in which a percent sign fits none of the classes, so
    // escaped characters are refused.
    static const QRegularExpression Path(QStringLiteral("^/api/(v\\d{1,2}/)?webhooks/\\d{1,25}/[A-Za-z0-9_-]{1,200}$"));
    if (!Path.match(url.path(QUrl::FullyEncoded)).hasMatch())
        return {std::nullopt, refused};
    const QString host = url.host(QUrl::FullyDecoded).toLower();
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https")) {
        static const QStringList Hosts{QStringLiteral("discord.com"), QStringLiteral("discordapp.com"),
                                       QStringLiteral("ptb.discord.com"), QStringLiteral("canary.discord.com")};
        // Port -1 means that the address names none.
        if (Hosts.contains(host) && (url.port() == -1 || url.port() == 443))
            return {url, {}};
        if (isLoopback(host))
            return {url, {}};
        return {std::nullopt, QStringLiteral("Webhook musí vést na discord.com (nebo discordapp.com, ptb.discord.com, "
                                             "canary.discord.com); jiné servery program nepoužije.")};
    }
    if (scheme == QLatin1String("http") && isLoopback(host))
        return {url, {}};
    if (scheme == QLatin1String("http"))
        return {std::nullopt, QStringLiteral("Webhook se posílá jen šifrovaně (https://); nešifrovaná adresa "
                                             "http:// je povolena jen k tomuto počítači.")};
    return {std::nullopt, refused};
}
