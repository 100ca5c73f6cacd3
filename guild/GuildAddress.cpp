/*
 * Splits the text of a guild server address into its parts and builds the text again from them.
 * One regular expression does the splitting, and parse() then checks what it leaves open, the port
 * range and the guild name. IPv6 hosts are held without brackets, which lets isLoopback() match
 * the bare text and makes serverUrl() add them again.
 */
#include "guild/GuildAddress.h"

#include <QRegularExpression>

QString GuildAddress::serverUrl() const
{
    const QString shownHost = host.contains(u':') ? QLatin1Char('[') + host + QLatin1Char(']') : host;
    return QStringLiteral("%1://%2:%3").arg(tls ? QStringLiteral("mqtts") : QStringLiteral("mqtt"), shownHost)
        .arg(port);
}

QString GuildAddress::fullUrl(const QString &login) const
{
    QString url = serverUrl();
    if (!login.isEmpty())
        url.insert(url.indexOf(QLatin1String("://")) + 3, login + QLatin1Char('@'));
    return url;
}

bool GuildAddress::isLoopback() const
{
    // Text only: this layer has no network library, and a lookup could be
    // answered by anyone.
    static const QRegularExpression v4(QStringLiteral(R"(^127(\.(25[0-5]|2[0-4]\d|1?\d?\d)){3}$)"));
    static const QRegularExpression v6(QStringLiteral(R"(^(0{0,4}:){2,7}0{0,3}1$)"));
    return host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 || v4.match(host).hasMatch()
           || v6.match(host).hasMatch();
}

std::optional<GuildAddress> GuildAddress::parse(const QString &text)
{
    // scheme :// [user@] (host | [v6]) [:port] [/guild]
    static const QRegularExpression pattern(QStringLiteral(
        R"(^(mqtts?)://(?:([^@/\s]+)@)?(\[[0-9A-Fa-f:.]+\]|[^:/\[\]@\s]+)(?::(\d{1,5}))?(?:/([^/]*))?$)"));
    const QRegularExpressionMatch match = pattern.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    GuildAddress address;
    address.tls = match.captured(1) == QLatin1String("mqtts");
    address.user = match.captured(2);
    address.host = match.captured(3);
    if (address.host.startsWith(u'['))
        address.host = address.host.mid(1, address.host.size() - 2);
    address.port = address.tls ? TlsPort : PlainPort;
    if (match.hasCaptured(4) && !match.captured(4).isEmpty()) {
        const int port = match.captured(4).toInt();
        // Five digits can exceed the range: 70000 is refused here, before the cast to quint16
        // would make it 4464.
        if (port < 1 || port > 65535)
            return std::nullopt;
        address.port = quint16(port);
    }
    address.guild = match.captured(5);
    // No guild and a bare trailing slash both leave the name empty, which is accepted here.
    if (!address.guild.isEmpty() && !isValidGuildName(address.guild))
        return std::nullopt;
    return address;
}

bool isValidGuildName(const QString &guild)
{
    if (guild.isEmpty() || guild.size() > 64)
        return false;
    for (const QChar c : guild) {
        // In MQTT, "/" separates topic levels and "+" and "#" are wildcards.
        if (c == u'/' || c == u'+' || c == u'#' || c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}
