#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// The rules of posting to a Discord channel through its webhook, free of any
// network: the message texts, their escaping, the request body, how queued
// messages join into one post, what an answer means for the next request, and
// which webhook addresses are accepted.

// Environment variable with a webhook address for scripted set-up; taken out
// of the environment at start.
inline constexpr char DiscordWebhookVariable[] = "QUORVANTEL_DISCORD_WEBHOOK";

// Longest content of one post, as Discord accepts it.
inline constexpr qsizetype DiscordContentLimit = 2000;

// `text` shown literally by Discord: markdown marks (\ * _ ~ ` | > # - and
// link brackets) get a backslash, "<" too (so "<@123>" is no mention form),
// control characters and line breaks become spaces; "@" gets a zero-width
// space after it, so "@everyone" does not even look like one.
QString escapeDiscordMarkdown(const QString &text);

// "Baphomet zabit 21:30 (Karel) · spawn 22:30 ~ 23:30": the tile's name, its
// kill and window labels, and the player (left out when empty). Name and
// player are escaped here; the labels are the program's own.
QString discordKillText(const QString &name, const QString &killLabel, const QString &windowLabel,
                        const QString &player);
// "Baphomet zrušen (Karel)".
QString discordResetText(const QString &name, const QString &player);
// The window moments: "Baphomet: okno spawnu otevřeno · spawn 22:30 ~ 23:30",
// "... okno spawnu zavřeno", "... spawn za 5 min".
enum class DiscordWindowEvent { Opened, Closed, Ahead };
QString discordWindowText(const QString &name, DiscordWindowEvent event, const QString &windowLabel,
                          int warningMinutes);

// The request body: {"content": ..., "allowed_mentions": {"parse": []}}, so
// that nothing in the text pings anyone.
QByteArray discordWebhookBody(const QString &content);

// How many of `texts` (oldest first) go into the next post: those queued
// within `windowMs` of the first (`times` in ms, as `texts`), as long as
// their lines fit DiscordContentLimit; always at least one.
qsizetype discordBatchSize(const QList<qint64> &times, const QStringList &texts, qint64 windowMs = 2000);

// What an answer of Discord means for the message and the next request.
struct DiscordAnswer
{
    int status = 0;              // HTTP status; 0 for a network error or a timeout
    QByteArray body;             // at most a few kB of it
    QByteArray retryAfter;       // the Retry-After header (seconds)
    QByteArray remaining;        // X-RateLimit-Remaining
    QByteArray resetAfter;       // X-RateLimit-Reset-After (seconds, fractional)
};

struct DiscordDecision
{
    enum class Outcome {
        Delivered,  // the message is done
        Retry,      // send the same message again after waitMs
        Gone,       // the webhook no longer exists (401, 404): stop posting
        Rejected,   // Discord refuses this message (another 4xx): drop it, go on
    };
    Outcome outcome = Outcome::Delivered;
    qint64 waitMs = 0;  // before the next request of any kind
};

// The longest wait taken from an answer, and the backoff's steps.
inline constexpr qint64 DiscordMaxWaitMs = qint64(10) * 60 * 1000;
inline constexpr qint64 DiscordFirstBackoffMs = 1000;
inline constexpr qint64 DiscordMaxBackoffMs = qint64(60) * 1000;
// Failing this long without a delivery, delivery pauses (said once).
inline constexpr qint64 DiscordGiveUpMs = qint64(10) * 60 * 1000;

// `failures`: how many answers in a row before this one were failures (for
// the 5xx and network backoff: 1 s, 2 s, 4 s ... 60 s).
DiscordDecision decideDiscordAnswer(const DiscordAnswer &answer, int failures);

// The webhook address, checked: https to discord.com, discordapp.com,
// ptb.discord.com or canary.discord.com with /api/webhooks/<id>/<token>;
// http only to this computer (127.x.x.x, ::1, localhost), for tests.
struct DiscordWebhook
{
    std::optional<QUrl> url;
    QString problem;  // Czech, when url is empty; never quotes the address

    static DiscordWebhook parse(const QString &text);
};
