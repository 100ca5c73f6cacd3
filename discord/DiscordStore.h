#pragma once

#include <QString>

#include <vector>

class StoreDatabase;

// What posting to Discord keeps in the store, under
// "\Software\Quorvantel\discord": what to post (never the webhook address,
// which lives in the keyring) and the outbox of messages not yet delivered,
// oldest first, at most MaxEntries (beyond that the oldest is dropped and
// counted). Reads never throw: damaged values read as defaults, damaged
// entries are skipped. Writes are one transaction each and throw StoreError.
class DiscordStore
{
public:
    struct Settings
    {
        bool configured = false;  // a webhook address is in the keyring
        bool kills = true;        // "Moje zabití"
        bool windows = false;     // "Okna spawnů"
        bool operator==(const Settings &) const = default;
    };

    struct Entry
    {
        qint64 sequence = 0;
        qint64 at = 0;  // ms since 1970, when the message was made
        QString text;
        bool operator==(const Entry &) const = default;
    };

    static constexpr int MaxEntries = 100;
    static constexpr qsizetype MaxTextLength = 2000;

    explicit DiscordStore(StoreDatabase &database) : m_database(database) {}

    Settings settings();
    void writeSettings(const Settings &settings);

    std::vector<Entry> outbox();
    void enqueue(qint64 at, const QString &text);
    // Removes the entries up to and including `sequence` (delivered or
    // refused).
    void removeThrough(qint64 sequence);
    // How many entries were dropped since the last takeDropped().
    int takeDropped();

private:
    StoreDatabase &m_database;
};
