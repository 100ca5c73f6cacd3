#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The program's command line, read before any window exists (it needs no
// display): --help, --version, --guild mqtt[s]://[user@]host[:port]/<guild>
// --player NAME and --import FILE. The password never comes from the command line: it is
// read from QUORVANTEL_GUILD_PASSWORD when that is set (main() takes it out
// of the environment first; ui/Application has the front-end).
struct GuildCommandLine
{
    // Set when the program should end now with this code (after --help,
    // --version or a wrong option; the text is already printed).
    std::optional<int> exitCode;

    // From --guild; empty when not given.
    QString server;  // mqtt[s]://host:port
    QString guild;
    QString user;
    // From --player.
    QString player;
    // From the environment; empty when not set.
    QString password;
    // From --import: a registry file whose import preview the window shows.
    QString importFile;

    bool hasGuild() const { return !server.isEmpty(); }
};

// Parses `arguments` (arguments[0] is the program) and prints help, version
// or the usage line to `out`/`err`. `environmentPassword` is the value of
// QUORVANTEL_GUILD_PASSWORD, if set.
GuildCommandLine parseGuildCommandLine(const QStringList &arguments, const QString &version,
                                       const std::optional<QString> &environmentPassword,
                                       QString *out, QString *err);
