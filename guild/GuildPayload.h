#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// One shared action on a boss: a kill (with its kill moment) or a reset,
// made at `at` by `player`. Moments are seconds since 1970 UTC.
struct GuildAction
{
    QString boss;                 // the tile caption
    std::optional<qint64> kill;   // empty for a reset
    qint64 at = 0;                // when the action was made
    QString player;
    bool halved = false;          // "Po restartu": half the respawn time
    QString user{};               // the writer's server login, from the topic; empty when unknown

    bool isReset() const { return !kill.has_value(); }
};

// The order of actions on one boss, the same on every member whatever the
// arrival order: the later action moment wins, a tie goes to the larger
// player name. Equal keys mean the same action (an echo).
int compareActions(qint64 atA, const QString &playerA, qint64 atB, const QString &playerB);

namespace GuildPayload {

constexpr qsizetype MaxBytes = 1024;
constexpr qsizetype MaxPlayerChars = 64;
constexpr qint64 MaxAgeSeconds = qint64(7) * 24 * 3600;
constexpr qint64 MaxAheadSeconds = 60;

enum class Error {
    None,
    TooLarge,
    NotJson,       // not a well-formed JSON object
    WrongVersion,
    WrongType,     // a field missing or of another type
    UnknownBoss,
    AmbiguousBoss, // several tiles carry that caption (e.g. the free "volné" ones)
    TopicMismatch, // the topic names another boss than the payload
    OutOfRange,    // a moment more than 7 days old or over a minute ahead
    BadPlayer,     // empty, too long or with control characters
    ForgedPlayer,  // the payload names another player than its topic
    BadTopic,      // a topic of another shape, or with names that are not valid
};

// Where a message was read: the boss segment as received (percent-encoded)
// and, on the topics that carry it, the writer (server login and player).
struct Source
{
    QByteArray boss;
    std::optional<QString> user;    // set on topics that name the writer
    QString player;                 // the writer's player name, when `user` is set
};

// What a topic under a guild's root is. Version 2 names the writer after
// the subject, so a server ACL ("pattern write quorvantel/v2/<guild>/+/+/%u/#")
// lets each login write only its own topics:
//   quorvantel/v2/<guild>/boss/<boss>/<user>/<player>
//   quorvantel/v2/<guild>/presence/online/<user>/<player>
// Version 1, still read: quorvantel/v1/<guild>/boss/<boss> and
// quorvantel/v1/<guild>/presence/<player>.
struct Topic
{
    enum class Kind { Boss, Presence };
    Kind kind = Kind::Boss;
    int version = 2;
    Source source;
};

struct Parsed
{
    Error error = Error::None;
    GuildAction action;
    int slot = -1;  // index into the captions the payload matched
    bool ok() const { return error == Error::None; }
};

// A short English name of the error, for the log.
const char *errorName(Error error);

// Reads and checks one message. `captions` are the tiles' captions by slot;
// `topicBoss` the boss segment of the topic as received (percent-encoded);
// `now` the present. Pure: no clock, no store, no network.
Parsed parse(const QByteArray &payload, const QStringList &captions, const QByteArray &topicBoss, qint64 now);
// The same for a message whose topic named its writer: the player is taken
// from the topic, and a payload naming another one is refused.
Parsed parse(const QByteArray &payload, const QStringList &captions, const Source &source, qint64 now);

// The kind, version and writer of `topic` under the guild `guild`; empty
// for any other topic or one whose segments are not valid.
std::optional<Topic> parseTopic(const QString &topic, const QString &guild);
// The topic roots of both versions, ending with "/".
QString topicRoot(int version, const QString &guild);
QString bossTopic(const QString &guild, const QString &caption, const QString &user, const QString &player);
QString presenceTopic(const QString &guild, const QString &user, const QString &player);

// A presence message: the player's name while online, empty when gone. The
// name must be valid and the one its topic carries.
std::optional<QString> parsePresence(const QByteArray &payload, const QString &topicPlayer);

// A name or text from the network or the store that is shown to the user:
// 1 to `maxChars` characters, not only spaces, and none of the control,
// format (bidi), separator, private or unassigned characters.
bool isValidName(const QString &name, qsizetype maxChars = MaxPlayerChars);
// A server login as a topic segment: what isValidName() accepts, without
// "/", "+" or "#"; empty means no login.
bool isValidUser(const QString &user);

// How a writer is shown to the user (notification, speech, history, member
// list): the player name alone when the server login is that name (without
// regard to case, as logins are often written in lower case), else the
// player with the login in brackets, "Alice (mallory)", so nobody can pass
// for another member under a login of their own. An empty login (a version 1
// topic) shows the player alone.
QString writerName(const QString &player, const QString &user);

// `text` for a log line: control and format characters as \uXXXX, at most
// `maxChars` characters, so a hostile name cannot drive the terminal.
QString forLog(const QString &text, qsizetype maxChars = 64);

// The message of an action, compact JSON.
QByteArray encode(const GuildAction &action);

// The topic segment of a caption or a player name: case-folded for a boss,
// percent-encoded so no "/", "+" or "#" reaches the topic.
QByteArray bossSegment(const QString &caption);
QByteArray nameSegment(const QString &name);

// The slot whose caption matches `boss` without regard to case; -1 if none,
// -2 if several do: such tiles are not shared, a message could not say which.
int findSlot(const QStringList &captions, const QString &boss);

} // namespace GuildPayload
