#pragma once

#include <QString>

#include <optional>
#include <vector>

class StoreDatabase;

// What guild sharing keeps between runs, under "\Software\Quorvantel\cech":
// the connection settings (never the password), the last shared action
// applied to each slot, and the outbox of own actions not yet confirmed by
// the server: only the newest per boss, so it never holds more entries than
// there are tiles. Reads never throw: an absent value or one of another type
// reads as its default. Writes are one transaction each (or a savepoint of
// the caller's) and throw StoreError.
class GuildStore
{
public:
    struct Settings
    {
        QString server;   // mqtt[s]://host:port
        QString guild;
        QString user;
        QString player;
        QString caFile;
        bool enabled = false;  // connect at start
        // The user confirmed sending the password unencrypted (mqtt://) to
        // this server, which is not on this computer.
        bool plainPassword = false;

        bool isComplete() const { return !server.isEmpty() && !guild.isEmpty() && !player.isEmpty(); }
        bool operator==(const Settings &) const = default;
    };

    // The last action applied to a slot, own or remote.
    struct Action
    {
        qint64 at = 0;
        QString player;
        std::optional<qint64> kill;  // empty for a reset
        bool operator==(const Action &) const = default;
    };

    struct OutboxEntry
    {
        QString name;        // where it is kept, for remove()
        QString topic;       // as stored: checked again before it is sent
        QByteArray payload;
        bool operator==(const OutboxEntry &) const = default;
    };

    // Entries of an earlier layout (numbered, with a first and a next
    // counter) are still read, at most this many of the newest.
    static constexpr int MaxOldEntries = 64;

    explicit GuildStore(StoreDatabase &database) : m_database(database) {}

    StoreDatabase &database() { return m_database; }

    Settings settings();
    void writeSettings(const Settings &settings);

    std::optional<Action> lastAction(int slot);
    void writeLastAction(int slot, const Action &action);

    // The entries by slot, then those of the earlier layout, oldest first.
    std::vector<OutboxEntry> outbox();
    // Keeps `payload` as the slot's entry, replacing the one before.
    void enqueue(int slot, const QString &topic, const QByteArray &payload);
    // Removes the entry `name` while it still holds `payload`: the late
    // confirmation of an older action leaves a newer one in place.
    void remove(const QString &name, const QByteArray &payload);

private:
    StoreDatabase &m_database;
};
