/*
 * Turns a guild message into a checked action and back, and defines which of two actions on a boss
 * is the later one. parse() runs its checks from cheap to specific and stops at the first that
 * fails: size, JSON, version, field types, tile, topic, moments, player. It leans on findSlot()
 * for the tile and on bossSegment() for the topic, so the sending and the receiving side derive a
 * topic the same way. encode() writes the fields parse() demands. Nothing is kept between calls.
 */
#include "sync/GuildPayload.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QUrl>

#include <cmath>

int compareActions(qint64 atA, const QString &playerA, qint64 atB, const QString &playerB)
{
    if (atA != atB)
        return atA < atB ? -1 : 1;
    // At equal moments "Eva" beats "Bob", and by case-sensitive order "bob" beats "Eva". The
    // result is narrowed to -1, 0 or 1 because QString::compare promises only a sign.
    const int byName = QString::compare(playerA, playerB, Qt::CaseSensitive);
    return byName < 0 ? -1 : (byName > 0 ? 1 : 0);
}

namespace GuildPayload {

namespace {

// A JSON number that is a whole number of seconds a qint64 can hold.
std::optional<qint64> wholeSeconds(const QJsonValue &value)
{
    // A missing field arrives as Undefined and fails here, as does a number written as a string.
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
    // Both ends are included: with now at 1000000, moments from 395200 to 1000060 pass.
    return moment >= now - MaxAgeSeconds && moment <= now + MaxAheadSeconds;
}

bool validPlayer(const QString &player)
{
    // Trimming serves the test alone; a name with outer spaces is kept as sent. The length counts
    // UTF-16 units.
    if (player.trimmed().isEmpty() || player.size() > MaxPlayerChars)
        return false;
    for (const QChar c : player) {
        if (c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

} // namespace

const char *errorName(Error error)
{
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
    }
    return "?";
}

int findSlot(const QStringList &captions, const QString &boss)
{
    if (boss.isEmpty())
        return -1;
    int found = -1;
    for (qsizetype i = 0; i < captions.size(); ++i) {
        if (captions[i].compare(boss, Qt::CaseInsensitive) != 0)
            continue;
        // A second match settles it: among "A", "b", "a", looking for "A" gives -2 and looking for
        // "B" gives 1.
        if (found >= 0)
            return -2;
        found = int(i);
    }
    return found;
}

Parsed parse(const QByteArray &payload, const QStringList &captions, const QByteArray &topicBoss, qint64 now)
{
    Parsed result;
    // Checked before parsing, so an oversized message costs no JSON work.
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
    if (!version.isDouble() || version.toDouble() != 1.0) {
        // A missing version or a number other than 1 is WrongVersion; the text "1" is WrongType.
        result.error = version.isUndefined() || version.isDouble() ? Error::WrongVersion : Error::WrongType;
        return result;
    }
    const QJsonValue boss = object.value(QLatin1String("boss"));
    const QJsonValue kill = object.value(QLatin1String("kill"));
    const QJsonValue player = object.value(QLatin1String("player"));
    const std::optional<qint64> at = wholeSeconds(object.value(QLatin1String("at")));
    std::optional<qint64> killMoment;
    // Only an explicit null means a reset. A message without "kill" gives Undefined, which is not
    // null, and ends as WrongType.
    if (!kill.isNull()) {
        killMoment = wholeSeconds(kill);
        if (!killMoment) {
            result.error = Error::WrongType;
            return result;
        }
    }
    if (!boss.isString() || !player.isString() || !at) {
        result.error = Error::WrongType;
        return result;
    }
    // Filled before the remaining checks, so a result refused further down still carries the
    // player for the caller's log.
    result.action.boss = boss.toString();
    result.action.kill = killMoment;
    result.action.at = *at;
    result.action.player = player.toString();

    result.slot = findSlot(captions, result.action.boss);
    if (result.slot < 0) {
        result.error = result.slot == -2 ? Error::AmbiguousBoss : Error::UnknownBoss;
        result.slot = -1;
        return result;
    }
    // Compared byte by byte in encoded form. The caption is case-folded first, so the sender's
    // spelling of it may differ in case. From here on an error leaves slot set, so callers must go
    // by ok().
    if (topicBoss != bossSegment(result.action.boss)) {
        result.error = Error::TopicMismatch;
        return result;
    }
    if (!inRange(*at, now) || (killMoment && !inRange(*killMoment, now))) {
        result.error = Error::OutOfRange;
        return result;
    }
    if (!validPlayer(result.action.player)) {
        result.error = Error::BadPlayer;
        return result;
    }
    return result;
}

QByteArray encode(const GuildAction &action)
{
    QJsonObject object;
    object.insert(QLatin1String("v"), 1);
    object.insert(QLatin1String("boss"), action.boss);
    // A reset needs the written null, since parse() refuses a message that lacks the field. JSON
    // numbers are doubles, exact for whole seconds up to 2^53.
    object.insert(QLatin1String("kill"), action.kill ? QJsonValue(double(*action.kill)) : QJsonValue(QJsonValue::Null));
    object.insert(QLatin1String("at"), double(action.at));
    object.insert(QLatin1String("player"), action.player);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray bossSegment(const QString &caption)
{
    // "Drak/A" becomes "drak%2Fa", so captions differing in case share one topic.
    return QUrl::toPercentEncoding(caption.toCaseFolded());
}

QByteArray nameSegment(const QString &name)
{
    // Case is kept here: "Eva" and "eva" have separate topics.
    return QUrl::toPercentEncoding(name);
}

} // namespace GuildPayload
