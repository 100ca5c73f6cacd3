/*
 * Translates between guild actions and the MQTT topics and JSON payloads that carry them, and
 * checks everything that comes in. For a received message, parseTopic yields the kind and a
 * Source, which parse or parsePresence then holds the payload against. In the newer topic layout
 * the writer stands in the topic and overrides the payload; in the older one a boss payload must
 * name its player. The building functions produce the same segments the reading ones expect, so
 * both sides must change together.
 */
#include "guild/GuildPayload.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QUrl>

#include <algorithm>
#include <cmath>

// Orders two actions by moment, then by player name, so the outcome doesn't depend on which
// arrived first. Moments 100 and 200 give -1 whatever the names; at equal moments "Adam" against
// "Bara" gives -1. Zero means the same moment and exactly the same name.
int compareActions(qint64 atA, const QString &playerA, qint64 atB, const QString &playerB)
{
    if (atA != atB)
        return atA < atB ? -1 : 1;
    // A plain comparison of code units, independent of the locale, so members with different
    // language settings get the same order.
    const int byName = QString::compare(playerA, playerB, Qt::CaseSensitive);
    return byName < 0 ? -1 : (byName > 0 ? 1 : 0);
}

namespace GuildPayload {

namespace {

// A JSON number that is a whole number of seconds a qint64 can hold.
std::optional<qint64> wholeSeconds(const QJsonValue &value)
{
    // A number in quotes is refused, not converted: 1800000000 passes, "1800000000" and 1.5 don't.
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // Beyond 2^53 a double no longer holds every second; no real moment is there.
    if (!std::isfinite(number) || std::fabs(number) > 9007199254740992.0 || std::floor(number) != number)
        return std::nullopt;
    return static_cast<qint64>(number);
}

bool inRange(qint64 moment, qint64 now)
{
    // Both limits are inclusive.
    return moment >= now - MaxAgeSeconds && moment <= now + MaxAheadSeconds;
}

bool forbidden(QChar c)
{
    switch (c.category()) {
    case QChar::Other_Control:
    case QChar::Other_Format:       // bidi overrides, zero-width joiners
    case QChar::Other_Surrogate:    // an unpaired half
    case QChar::Other_PrivateUse:
    case QChar::Other_NotAssigned:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

// One topic segment back from its percent-encoding; empty when it is not
// valid UTF-8.
std::optional<QString> decodeSegment(QStringView segment)
{
    const QByteArray bytes = QByteArray::fromPercentEncoding(segment.toUtf8());
    const QString text = QString::fromUtf8(bytes);
    // Invalid bytes turn into U+FFFD when decoded, so encoding the text again exposes them: "%FF"
    // is the byte FF, which comes back as EF BF BD and is refused.
    if (text.toUtf8() != bytes)
        return std::nullopt;
    return text;
}

} // namespace

const char *errorName(Error error)
{
    // Without a default branch the compiler can warn when a new Error has no text here.
    switch (error) {
    case Error::None: return "ok";
    case Error::TooLarge: return "too large";
    case Error::NotJson: return "not a JSON object";
    case Error::WrongVersion: return "unknown version";
    case Error::WrongType: return "missing field or wrong type";
    case Error::UnknownBoss: return "unknown boss";
    case Error::AmbiguousBoss: return "boss caption of several tiles";
    case Error::TopicMismatch: return "topic names another boss";
    case Error::OutOfRange: return "moment out of range";
    case Error::BadPlayer: return "bad player name";
    case Error::ForgedPlayer: return "player differs from the topic's writer";
    case Error::BadTopic: return "topic of another shape or with invalid names";
    }
    return "?";
}

// Returns the index of the only caption equal to `boss` regardless of case, -1 for none and -2 for
// several. With captions "Orc", "Troll", "orc", the name "TROLL" gives 1 and "ORC" gives -2. An
// empty name is refused first, or it would match tiles without a caption.
int findSlot(const QStringList &captions, const QString &boss)
{
    if (boss.isEmpty())
        return -1;
    int found = -1;
    for (qsizetype i = 0; i < captions.size(); ++i) {
        if (captions[i].compare(boss, Qt::CaseInsensitive) != 0)
            continue;
        if (found >= 0)
            return -2;
        found = int(i);
    }
    return found;
}

Parsed parse(const QByteArray &payload, const QStringList &captions, const QByteArray &topicBoss, qint64 now)
{
    // The absent user marks a writer unknown from the topic, so the payload has to carry the
    // player.
    return parse(payload, captions, Source{topicBoss, std::nullopt, {}}, now);
}

// Checks run from cheap to specific and stop at the first failure. A late failure leaves the
// action, and sometimes the slot, already filled in, so callers must look at `error` before using
// either.
Parsed parse(const QByteArray &payload, const QStringList &captions, const Source &source, qint64 now)
{
    const QByteArray &topicBoss = source.boss;
    Parsed result;
    // Tested before the JSON parser sees the bytes, which bounds its work.
    if (payload.size() > MaxBytes) {
        result.error = Error::TooLarge;
        return result;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(payload, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        result.error = Error::NotJson;
        return result;
    }
    const QJsonObject object = document.object();
    const QJsonValue version = object.value(QLatin1String("v"));
    // A missing version or another number is WrongVersion, while a string such as "1" is
    // WrongType. This counts the payload format and stays 1 in both topic layouts.
    if (!version.isDouble() || version.toDouble() != 1.0) {
        result.error = version.isUndefined() || version.isDouble() ? Error::WrongVersion : Error::WrongType;
        return result;
    }
    const QJsonValue boss = object.value(QLatin1String("boss"));
    const QJsonValue kill = object.value(QLatin1String("kill"));
    const QJsonValue player = object.value(QLatin1String("player"));
    const std::optional<qint64> at = wholeSeconds(object.value(QLatin1String("at")));
    std::optional<qint64> killMoment;
    // Only an explicit null means no kill. A missing field is undefined, not null, so it goes on
    // to wholeSeconds and ends as WrongType.
    if (!kill.isNull()) {
        killMoment = wholeSeconds(kill);
        if (!killMoment) {
            result.error = Error::WrongType;
            return result;
        }
    }
    const QJsonValue halved = object.value(QLatin1String("halved"));
    // A topic that names the writer makes the payload's player optional.
    const bool playerOk = player.isString() || (source.user && player.isUndefined());
    if (!boss.isString() || !playerOk || !at || !(halved.isUndefined() || halved.isBool())) {
        result.error = Error::WrongType;
        return result;
    }
    result.action.boss = boss.toString();
    result.action.kill = killMoment;
    result.action.at = *at;
    // Without a kill, "halved" has no meaning and is dropped.
    result.action.halved = killMoment && halved.toBool(false);
    // An empty user still counts as set here: the topic named its writer, who merely has no login.
    // The payload may repeat the player but must match it exactly, including case.
    if (source.user) {
        result.action.user = *source.user;
        result.action.player = source.player;
        if (player.isString() && player.toString() != source.player) {
            result.error = Error::ForgedPlayer;
            return result;
        }
    } else {
        result.action.player = player.toString();
    }

    result.slot = findSlot(captions, result.action.boss);
    if (result.slot < 0) {
        result.error = result.slot == -2 ? Error::AmbiguousBoss : Error::UnknownBoss;
        // The -2 of findSlot serves only to choose the error; the slot itself is reported as -1.
        result.slot = -1;
        return result;
    }
    // Compares the encoded forms, so a payload for "Orc King" must come under "orc%20king".
    if (topicBoss != bossSegment(result.action.boss)) {
        result.error = Error::TopicMismatch;
        return result;
    }
    if (!inRange(*at, now) || (killMoment && !inRange(*killMoment, now))) {
        result.error = Error::OutOfRange;
        return result;
    }
    if (!isValidName(result.action.player)) {
        result.error = Error::BadPlayer;
        return result;
    }
    return result;
}

// The login is added only when it tells more than the name: "Honza" with user "honza" stays
// "Honza", while "Drak" becomes "Drak (honza)".
QString writerName(const QString &player, const QString &user)
{
    if (user.isEmpty() || player.compare(user, Qt::CaseInsensitive) == 0)
        return player;
    return player + QStringLiteral(" (") + user + QLatin1Char(')');
}

QByteArray encode(const GuildAction &action)
{
    QJsonObject object;
    object.insert(QLatin1String("v"), 1);
    object.insert(QLatin1String("boss"), action.boss);
    // Null is written out because parse refuses a payload without the field. The conversion to
    // double is exact up to 2^53, the same limit wholeSeconds applies.
    object.insert(QLatin1String("kill"), action.kill ? QJsonValue(double(*action.kill)) : QJsonValue(QJsonValue::Null));
    object.insert(QLatin1String("at"), double(action.at));
    object.insert(QLatin1String("player"), action.player);
    // Older members ignore the field and run the full respawn time.
    if (action.kill && action.halved)
        object.insert(QLatin1String("halved"), true);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Case folding gives "Orc" and "ORC" one topic, in line with the search in findSlot. Encoding
// keeps a "/", "+" or "#" in a caption from acting as topic syntax.
QByteArray bossSegment(const QString &caption)
{
    return QUrl::toPercentEncoding(caption.toCaseFolded());
}

// Keeps the case, unlike bossSegment, because parseTopic decodes the name and compares it with the
// payload's.
QByteArray nameSegment(const QString &name)
{
    return QUrl::toPercentEncoding(name);
}

// The guild goes in unencoded and must be a valid guild name. The final slash matters to
// parseTopic: without it the root of "draci" would also match "draci2".
QString topicRoot(int version, const QString &guild)
{
    return QStringLiteral("quorvantel/v%1/%2/").arg(version).arg(guild);
}

// The user goes in unencoded, so it must pass isValidUser. An empty one leaves an empty segment,
// as in "boss/orc%20king//Drak".
QString bossTopic(const QString &guild, const QString &caption, const QString &user, const QString &player)
{
    return topicRoot(2, guild) + QStringLiteral("boss/") + QString::fromLatin1(bossSegment(caption))
           + QLatin1Char('/') + user + QLatin1Char('/') + QString::fromLatin1(nameSegment(player));
}

QString presenceTopic(const QString &guild, const QString &user, const QString &player)
{
    // "online" stands where a boss topic has its caption, so both kinds have four segments after
    // the root.
    return topicRoot(2, guild) + QStringLiteral("presence/online/") + user + QLatin1Char('/')
           + QString::fromLatin1(nameSegment(player));
}

std::optional<Topic> parseTopic(const QString &topic, const QString &guild)
{
    Topic result;
    QStringView rest;
    if (topic.startsWith(topicRoot(2, guild)))
        rest = QStringView(topic).mid(topicRoot(2, guild).size());
    else if (topic.startsWith(topicRoot(1, guild)))
        result.version = 1;
    else
        return std::nullopt;
    if (result.version == 1)
        rest = QStringView(topic).mid(topicRoot(1, guild).size());
    // Empty parts are kept by split, so a writer without a login still gives four.
    const QList<QStringView> parts = rest.split(u'/');
    const qsizetype expected = result.version == 1 ? 2 : 4;
    if (parts.size() != expected || parts[0].isEmpty() || parts[1].isEmpty())
        return std::nullopt;
    if (parts[0] == u"boss")
        result.kind = Topic::Kind::Boss;
    else if (parts[0] == u"presence" && (result.version == 1 || parts[1] == u"online"))
        result.kind = Topic::Kind::Presence;
    else
        return std::nullopt;
    // Left encoded, since parse compares it with the output of bossSegment.
    if (result.kind == Topic::Kind::Boss)
        result.source.boss = parts[1].toUtf8();
    if (result.version == 1) {
        if (result.kind == Topic::Kind::Presence) {
            const std::optional<QString> player = decodeSegment(parts[1]);
            if (!player || !isValidName(*player))
                return std::nullopt;
            result.source.player = *player;
        }
        // source.user stays unset, which tells parse to require the player in the payload.
        return result;
    }
    const QString user = parts[2].toString();
    const std::optional<QString> player = decodeSegment(parts[3]);
    if (!isValidUser(user) || !player || !isValidName(*player))
        return std::nullopt;
    result.source.user = user;
    result.source.player = *player;
    return result;
}

std::optional<QString> parsePresence(const QByteArray &payload, const QString &topicPlayer)
{
    // The topic's name is already valid; the payload must repeat it.
    if (payload.size() > MaxPlayerChars * 4)
        return std::nullopt;
    const QString name = QString::fromUtf8(payload);
    // An empty payload ends here too, as an empty name is never valid.
    if (name != topicPlayer || !isValidName(name))
        return std::nullopt;
    return name;
}

// Length counts UTF-16 units. Trimming serves only the test for blank names; spaces at the ends
// are accepted and remain part of the name.
bool isValidName(const QString &name, qsizetype maxChars)
{
    if (name.size() > maxChars || name.trimmed().isEmpty())
        return false;
    return std::none_of(name.cbegin(), name.cend(), forbidden);
}

bool isValidUser(const QString &user)
{
    // Empty means connecting without a login.
    if (user.isEmpty())
        return true;
    return isValidName(user) && !user.contains(u'/') && !user.contains(u'+') && !user.contains(u'#');
}

QString forLog(const QString &text, qsizetype maxChars)
{
    QString shown;
    for (const QChar c : QStringView(text).left(maxChars)) {
        if (forbidden(c) || c == u'\\')
            shown += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            shown += c;
    }
    if (text.size() > maxChars)
        shown += QStringLiteral("…");
    return shown;
}

} // namespace GuildPayload
