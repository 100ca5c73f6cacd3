// libFuzzer target for what a member reads before any boss message: the
// topic (its kind, version and writer) and a presence payload. The input is
// "topic\npayload"; whatever is accepted must be a name fit to show.

#include "guild/GuildPayload.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace {

// What the checks promise of a name that reaches the dialog or the tray.
void requireShowable(const QString &name)
{
    if (name.trimmed().isEmpty() || name.size() > GuildPayload::MaxPlayerChars)
        __builtin_trap();
    for (const QChar c : name) {
        const QChar::Category category = c.category();
        if (category == QChar::Other_Control || category == QChar::Other_Format
            || category == QChar::Separator_Line || category == QChar::Separator_Paragraph
            || category == QChar::Other_Surrogate)
            __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype split = input.indexOf('\n');
    const QString topic = QString::fromUtf8(split < 0 ? input : input.left(split));
    const QByteArray payload = split < 0 ? QByteArray() : input.mid(split + 1);

    const std::optional<GuildPayload::Topic> parsed = GuildPayload::parseTopic(topic, QStringLiteral("draci"));
    if (!parsed)
        return 0;
    if (parsed->source.user && !GuildPayload::isValidUser(*parsed->source.user))
        __builtin_trap();
    if (parsed->kind == GuildPayload::Topic::Kind::Presence) {
        requireShowable(parsed->source.player);
        if (const std::optional<QString> name = GuildPayload::parsePresence(payload, parsed->source.player)) {
            requireShowable(*name);
            if (*name != parsed->source.player)
                __builtin_trap();
        }
    }
    // A writer named by a topic of the current layout is found again in the
    // topic built from it.
    if (parsed->version == 2) {
        const QString again = parsed->kind == GuildPayload::Topic::Kind::Presence
                                  ? GuildPayload::presenceTopic(QStringLiteral("draci"), *parsed->source.user,
                                                                parsed->source.player)
                                  : QString();
        if (!again.isEmpty()) {
            const auto reread = GuildPayload::parseTopic(again, QStringLiteral("draci"));
            if (!reread || reread->source.player != parsed->source.player || reread->source.user != parsed->source.user)
                __builtin_trap();
        }
    }
    (void)GuildPayload::forLog(topic, 200);
    return 0;
}
