// libFuzzer target for the guild message parser: anything a server or
// another member can send on a boss topic. The first byte picks the topic
// segment (the matching one or another), the rest is the message.

#include "guild/GuildPayload.h"

#include <QByteArray>
#include <QStringList>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QStringList captions{QStringLiteral("Baphomet"), QStringLiteral("Dark Lord"),
                                      QStringLiteral("Žluťoučký kůň"), QStringLiteral("Evil Snake Lord")};
    constexpr qint64 now = 1'800'000'000;
    if (size == 0)
        return 0;
    const QByteArray payload(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const QByteArray topic = data[0] & 1 ? GuildPayload::bossSegment(captions[(data[0] >> 1) % captions.size()])
                                         : QByteArray(reinterpret_cast<const char *>(data + 1), qsizetype(qMin<size_t>(size - 1, data[0] >> 1)));
    const GuildPayload::Parsed parsed = GuildPayload::parse(payload, captions, topic, now);
    if (parsed.ok()) {
        // What was accepted must hold what the checks promise, and survive
        // a round trip.
        if (parsed.slot < 0 || parsed.slot >= captions.size() || parsed.action.player.isEmpty()
            || parsed.action.player.size() > GuildPayload::MaxPlayerChars)
            __builtin_trap();
        const GuildPayload::Parsed again = GuildPayload::parse(GuildPayload::encode(parsed.action), captions,
                                                               GuildPayload::bossSegment(parsed.action.boss), now);
        if (!again.ok() || again.action.at != parsed.action.at || again.action.kill != parsed.action.kill)
            __builtin_trap();
    }
    return 0;
}
