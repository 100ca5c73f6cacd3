/*
 * Turns the parsed values of a registry file into slot settings, kill times and alarm settings,
 * and turns such contents back into a flat list of values. interpret walks the parsed values once,
 * choosing the check by key, and stores what passes or notes why it was left out. Kill times and
 * their halved marks are only collected on that walk and are judged in a second loop, since the
 * respawn settings they depend on may stand later in the file. exportValues emits the same keys
 * and types, so its output can be read back by interpret.
 */
#include "store/RegistryImport.h"

#include "core/Countdown.h"
#include "store/StoreLayout.h"

#include <algorithm>

namespace RegistryImport {
namespace {

using RegistryText::Value;
using RegistryText::ValueType;

// Compared with == against the parsed keys, which RegistryText has already put in lower case, so
// these must stay in lower case too. exportValues writes under the same names.
const QString NameKey = QStringLiteral("jmeno");
const QString RespawnKey = QStringLiteral("respawn");
const QString FixedKey = QStringLiteral("pevny");
const QString HintKey = QStringLiteral("napoveda");
const QString KillKey = QStringLiteral("zabit");
const QString HalvedKey = QStringLiteral("polovina");
const QString AlarmKey = QStringLiteral("budik");

// The slot a value name stands for: decimal without sign or leading zeros.
std::optional<int> slotOf(const QString &name, int slotCount)
{
    // The length limit also keeps the sum below from overflowing, as three digits reach 999 at
    // most. "0" passes, but "07" does not: two spellings of one slot would otherwise both be
    // taken.
    if (name.isEmpty() || name.size() > 3 || (name.size() > 1 && name.at(0) == QLatin1Char('0')))
        return std::nullopt;
    int slot = 0;
    for (const QChar c : name) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        slot = slot * 10 + (c.unicode() - '0');
    }
    if (slot >= slotCount)
        return std::nullopt;
    return slot;
}

QString where(const Value &v)
{
    // The root key has an empty name, so the program's own name stands in for it. The line number
    // is filled in first, then key and name together in one call, so a "%1" inside a name from the
    // file is not taken for a placeholder.
    const QString key = v.key.isEmpty() ? QStringLiteral("Quorvantel") : v.key;
    return QStringLiteral("řádek %1, %2\\„%3“").arg(v.line).arg(key, v.name.left(40));
}

bool isText(const Value &v)
{
    return v.type == ValueType::String || v.type == ValueType::ExpandString;
}

} // namespace

bool Result::versionCurrent() const
{
    // A file without a version, or with one of the wrong type, does not count as current.
    return version && *version == StoreLayout::SchemaVersion;
}

Result interpret(const RegistryText::Parsed &parsed, int slotCount,
                 const std::array<SlotSettings, SlotCapacity> &current, qint64 now)
{
    Result result;
    result.error = parsed.error;
    if (!parsed.ok())
        return result;
    // Bounds the count to the arrays' size, so that a slot accepted by slotOf is a valid index for
    // the at() calls below.
    slotCount = qBound(0, slotCount, SlotCapacity);
    result.deletions = parsed.deletions;
    result.foreignKeys = parsed.foreignKeys;
    // The parser's unreadable lines come first in the list; the values refused here are appended
    // after them.
    result.skipped = parsed.problems;
    Contents &contents = result.contents;
    // Held back until the whole file is read. The entire Value is kept, not just its number, so
    // that a later refusal can still name the line it came from.
    std::array<std::optional<Value>, SlotCapacity> kills{};
    std::array<bool, SlotCapacity> halved{};

    const auto skip = [&result](const Value &v, const QString &why) {
        result.skipped.append(where(v) + QStringLiteral(": ") + why);
    };
    for (const Value &v : parsed.values) {
        if (v.key.isEmpty()) {
            if (v.name.compare(StoreLayout::VersionValue, Qt::CaseInsensitive) != 0) {
                ++result.otherValues;
            } else if (v.type != ValueType::Dword) {
                // Clears a version read from an earlier line, so a later one of the wrong type
                // leaves none rather than a stale number.
                result.version.reset();
                skip(v, QStringLiteral("verze má být dword"));
            } else {
                result.version = v.dword;
            }
            continue;
        }
        if (v.key == AlarmKey) {
            const bool flags = v.name.compare(StoreLayout::AlarmFlagsValue, Qt::CaseInsensitive) == 0;
            const bool file = v.name.compare(StoreLayout::AlarmFileValue, Qt::CaseInsensitive) == 0;
            if (!flags && !file) {
                ++result.otherValues;
            } else if (!isText(v)) {
                skip(v, QStringLiteral("má být text"));
            } else if (flags) {
                // A start reads only the first five characters and skips
                // any but 0 to 4: a value that loses something that way is
                // not what the file means.
                const bool inRange = v.text.size() <= 5
                                     && std::all_of(v.text.cbegin(), v.text.cend(), [](QChar c) {
                                            return c >= QLatin1Char('0') && c <= QLatin1Char('4');
                                        });
                if (inRange)
                    contents.alarm = decodeAlarmFlags(v.text);
                else
                    skip(v, QStringLiteral("„%1“ má být nejvýš pět číslic 0 až 4").arg(v.text.left(40)));
            } else if (v.text.size() > MaxFileNameLength) {
                skip(v, QStringLiteral("cesta je delší než %1 znaků").arg(MaxFileNameLength));
            } else {
                // Stored as it stands; whether such a file exists is not checked here.
                contents.alarmFile = v.text;
            }
            continue;
        }
        const bool known = v.key == NameKey || v.key == RespawnKey || v.key == FixedKey || v.key == HintKey
                           || v.key == KillKey || v.key == HalvedKey;
        if (!known) {
            ++result.otherValues;
            continue;
        }
        const std::optional<int> slot = slotOf(v.name, slotCount);
        if (!slot) {
            skip(v, QStringLiteral("název hodnoty není číslo dlaždice 0 až %1").arg(slotCount - 1));
            continue;
        }
        SlotValues &values = contents.slots.at(static_cast<std::size_t>(*slot));
        const bool wantsText = v.key == NameKey || v.key == HintKey;
        if (wantsText && !isText(v)) {
            skip(v, QStringLiteral("má být text"));
            continue;
        }
        if (!wantsText && v.type != ValueType::Dword) {
            skip(v, QStringLiteral("má být dword"));
            continue;
        }
        // Only the respawn branch uses this signed reading. A dword of 0x80000000 or more becomes
        // negative, so the lower limit is tested on the signed number.
        const auto number = static_cast<qint32>(v.dword);
        // When a slot's name, hint or respawn time appears twice, the later valid one wins, and a
        // later one that is refused leaves the earlier in place. A second kill time replaces the
        // first before either is judged.
        if (v.key == NameKey) {
            if (v.text.size() > MaxNameLength)
                skip(v, QStringLiteral("jméno je delší než %1 znaků").arg(MaxNameLength));
            else
                values.name = v.text;
        } else if (v.key == HintKey) {
            if (v.text.size() > MaxHintLength)
                skip(v, QStringLiteral("nápověda je delší než %1 znaků").arg(MaxHintLength));
            else
                values.hint = v.text;
        } else if (v.key == RespawnKey) {
            if (number < MinRespawnMinutes || number > MaxRespawnMinutes)
                skip(v, QStringLiteral("respawn %1 minut je mimo rozsah %2 až %3")
                            .arg(number).arg(MinRespawnMinutes).arg(MaxRespawnMinutes));
            else
                values.respawnMinutes = number;
        } else if (v.key == FixedKey) {
            values.fixed = v.dword != 0;
        } else if (v.key == HalvedKey) {
            halved.at(static_cast<std::size_t>(*slot)) = v.dword != 0;
        } else {
            kills.at(static_cast<std::size_t>(*slot)) = v;
        }
    }

    // Kill times last: their windows use the settings the slot will have.
    for (int slot = 0; slot < slotCount; ++slot) {
        const auto index = static_cast<std::size_t>(slot);
        const std::optional<Value> &kill = kills.at(index);
        if (!kill)
            continue;
        SlotValues &values = contents.slots.at(index);
        // The stored dword is first taken as a signed 32-bit number, then converted to seconds
        // since 1970, the unit of `now`.
        const qint64 time = StoreLayout::fromStoredTime(static_cast<qint32>(kill->dword));
        // The file's setting goes before the current one: with 90 minutes in the file and 120 set
        // now, the window is worked out from 90; with none in the file, from 120. The file's
        // number has passed the range check already, so the clamp matters for the current one.
        const qint32 respawn = clampRespawnMinutes(values.respawnMinutes.value_or(current.at(index).respawnMinutes));
        const bool fixed = values.fixed.value_or(current.at(index).fixed);
        const RespawnWindow window = respawnWindow(time, respawn, fixed, halved.at(index));
        // A kill at exactly `now` is accepted; one second later is refused.
        if (time > now) {
            skip(*kill, QStringLiteral("čas zabití je v budoucnosti"));
        } else if (window.spawnTime + window.tolerance < now) {
            // Counted without a line in `skipped`, as an expired kill is no mistake in the file.
            // With a spawn at 1000 and a tolerance of 60, the kill is kept at 1060 and counted as
            // old at 1061.
            ++result.oldKillTimes;
        } else {
            values.killTime = time;
            // Set only together with an accepted kill time, so a halved mark without one has no
            // effect.
            values.halved = halved.at(index);
        }
    }
    return result;
}

QList<RegistryText::Value> exportValues(const Contents &contents, int slotCount)
{
    slotCount = qBound(0, slotCount, SlotCapacity);
    QList<Value> out;
    const auto add = [&out](const QString &key, const QString &name, ValueType type, const QString &text, quint32 dword) {
        Value v;
        v.key = key;
        v.name = name;
        v.type = type;
        v.text = text;
        v.dword = dword;
        out.append(v);
    };
    // The empty key puts the version directly under the program's root key, where interpret looks
    // for it.
    add(QString(), StoreLayout::VersionValue, ValueType::Dword, {}, StoreLayout::SchemaVersion);
    for (int slot = 0; slot < slotCount; ++slot) {
        const SlotValues &values = contents.slots.at(static_cast<std::size_t>(slot));
        const QString name = StoreLayout::slotValueName(slot);
        if (values.name)
            add(NameKey, name, ValueType::String, *values.name, 0);
        if (values.respawnMinutes)
            add(RespawnKey, name, ValueType::Dword, {}, static_cast<quint32>(*values.respawnMinutes));
        if (values.fixed)
            add(FixedKey, name, ValueType::Dword, {}, *values.fixed ? 1 : 0);
        if (values.hint)
            add(HintKey, name, ValueType::String, *values.hint, 0);
    }
    // Runs after the settings of the slots, so the kill keys follow them in the list; interpret
    // would accept either order.
    for (int slot = 0; slot < slotCount; ++slot) {
        const SlotValues &values = contents.slots.at(static_cast<std::size_t>(slot));
        if (!values.killTime)
            continue;
        add(KillKey, StoreLayout::slotValueName(slot), ValueType::Dword, {},
            static_cast<quint32>(StoreLayout::toStoredTime(*values.killTime)));
        // Left out when false, because a missing mark reads back as not halved.
        if (values.halved)
            add(HalvedKey, StoreLayout::slotValueName(slot), ValueType::Dword, {}, 1);
    }
    if (contents.alarm)
        add(AlarmKey, StoreLayout::AlarmFlagsValue, ValueType::String, encodeAlarmFlags(*contents.alarm), 0);
    if (contents.alarmFile)
        add(AlarmKey, StoreLayout::AlarmFileValue, ValueType::String, *contents.alarmFile, 0);
    return out;
}

} // namespace RegistryImport
