#pragma once

#include <QString>

#include <optional>
#include <vector>

class StoreDatabase;

// What guild sharing keeps between runs, under "\Software\Quorvantel\cech":
// the connection settings (never the password), the last shared action
// applied to each slot, and the outbox of own actions not yet confirmed by
// the server. Reads never throw: an absent value or one of another type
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
        qint64 sequence = 0;
        QString topic;
        QByteArray payload;
    };

    explicit GuildStore(StoreDatabase &database) : m_database(database) {}

    StoreDatabase &database() { return m_database; }

    Settings settings();
    void writeSettings(const Settings &settings);

    std::optional<Action> lastAction(int slot);
    void writeLastAction(int slot, const Action &action);

    // Oldest first.
    std::vector<OutboxEntry> outbox();
    // Appends an entry and returns its sequence number.
    qint64 enqueue(const QString &topic, const QByteArray &payload);
    void remove(qint64 sequence);

private:
    StoreDatabase &m_database;
};
