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
