#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The quick entry's line: the start of a boss's name, then, optionally, when
// it was killed. Pure rules, no widget.

// `text` for matching: case folded, without diacritics ("Ďábel" → "dabel").
QString foldedForSearch(const QString &text);

// Whether each word of `typed` (folded) is the start of a word of `name`,
// in order: "guard 2" is Guardian Stone 2, "orc h" is Orc Hero and
// Orc Hero 24h, "hero orc" is neither. Words of a name are its runs of
// letters and digits. No typed word matches nothing.
bool quickNameMatches(const QString &name, const QStringList &typed);

// The indexes of the first `limit` names `typed` matches, in their order.
QList<int> quickMatches(const QStringList &names, const QStringList &typed, int limit);

// A parsed line: the typed words of the name and the kill moment. No
// moment: killed now. A time of day ("21:30") is today, or yesterday when
// that is still to come; "-7" and "před 7" are 7 minutes before `now`.
struct QuickEntryLine
{
    QStringList words;              // folded
    std::optional<qint64> moment;   // a kill entered afterwards
    QString error;                  // a time that cannot be, in Czech; empty when fine
};

// Minutes back that "-N" and "před N" accept: a day.
constexpr int QuickEntryMaxMinutesAgo = 1440;
// The longest line the box takes.
constexpr int QuickEntryMaxLength = 64;

QuickEntryLine parseQuickEntry(const QString &text, qint64 now);
