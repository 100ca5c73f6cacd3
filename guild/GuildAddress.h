#pragma once

#include <QString>

#include <optional>

// A guild server as the user writes it: mqtt://host[:port] or
// mqtts://host[:port], optionally with "user@" before the host and, on the
// command line, "/<guild>" after it.
struct GuildAddress
{
    bool tls = false;
    QString host;
    quint16 port = 0;
    QString user;   // empty when not given
    QString guild;  // empty when not given

    static constexpr quint16 PlainPort = 1883;
    static constexpr quint16 TlsPort = 8883;

    // mqtt[s]://host:port, the form the settings keep.
    QString serverUrl() const;
    // mqtt[s]://[user@]host:port: the whole address, e.g. as the key of its
    // password in the keyring.
    QString fullUrl(const QString &login) const;
    // Whether the host is this computer (localhost, 127.0.0.0/8, ::1),
    // decided from the text alone, without a lookup.
    bool isLoopback() const;
    // A password would travel unencrypted to another computer.
    bool exposesPassword(const QString &password) const { return !tls && !password.isEmpty() && !isLoopback(); }

    // Empty when `text` is no such address (the scheme is required); the
    // port defaults by scheme.
    static std::optional<GuildAddress> parse(const QString &text);
};

// A guild name is one topic segment: no "/", "+", "#", no control
// characters, at most 64 characters.
bool isValidGuildName(const QString &guild);
