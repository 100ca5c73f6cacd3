/*
 * Reads a typed line as name words plus an optional kill time, and matches such words against
 * names. parseQuickEntry() looks for a time at the end of the line, takes it off and leaves the
 * rest as words; quickMatches() tries these on one name after another through quickNameMatches().
 * Both sides pass through foldedForSearch() and the same separators, so accents, case and
 * punctuation do not hinder a match.
 */
#include "core/QuickEntry.h"

#include "core/Countdown.h"

#include <QRegularExpression>

namespace {

const QRegularExpression &separators()
{
    static const QRegularExpression pattern(QStringLiteral("[^\\p{L}\\p{N}]+"));
    return pattern;
}

QStringList nameWords(const QString &name)
{
    return foldedForSearch(name).split(separators(), Qt::SkipEmptyParts);
}

// A number of at most `digits` digits, or -1.
int smallNumber(const QString &text, int digits)
{
    // The length cap also keeps toInt() from overflowing: callers allow 2 or 5 digits.
    if (text.isEmpty() || text.size() > digits)
        return -1;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return -1;
    }
    return text.toInt();
}

const QString TimeError = QStringLiteral("Čas zadejte jako 21:30, -7 nebo „před 7“.");
const QString MinutesError = QStringLiteral("Nejvýše 1440 minut zpět.");

} // namespace

QString foldedForSearch(const QString &text)
{
    // Decomposing splits "Ď" into "D" and a combining caron, which the loop then drops.
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString folded;
    folded.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        if (c.category() != QChar::Mark_NonSpacing)
            folded.append(c);
    }
    return folded.toCaseFolded();
}

bool quickNameMatches(const QString &name, const QStringList &typed)
{
    if (typed.isEmpty())
        return false;
    const QStringList words = nameWords(name);
    qsizetype next = 0;
    for (const QString &word : typed) {
        while (next < words.size() && !words[next].startsWith(word))
            ++next;
        if (next == words.size())
            return false;
        // A name word serves one typed word only. For "orc 24h" and "Orc Hero 24h", "orc" takes
        // the first word, then "24h" skips "hero" and takes the third.
        ++next;
    }
    return true;
}

QList<int> quickMatches(const QStringList &names, const QStringList &typed, int limit)
{
    QList<int> found;
    for (int i = 0; i < names.size() && found.size() < limit; ++i) {
        if (quickNameMatches(names[i], typed))
            found << i;
    }
    return found;
}

QuickEntryLine parseQuickEntry(const QString &text, qint64 now)
{
    QuickEntryLine line;
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    // Split at white space only, as the time still needs its colon or dash.
    QStringList words = foldedForSearch(text.left(QuickEntryMaxLength)).split(spaces, Qt::SkipEmptyParts);
    if (words.isEmpty())
        return line;
    // A copy, since the branches below shorten `words`.
    const QString last = words.last();
    auto minutesAgo = [&](int minutes, qsizetype tokens) {
        words.resize(words.size() - tokens);
        if (minutes > QuickEntryMaxMinutesAgo)
            line.error = MinutesError;
        else
            line.moment = now - qint64(minutes) * 60;
    };
    if (const qsizetype colon = last.indexOf(QLatin1Char(':')); colon >= 0) {
        const int hour = smallNumber(last.left(colon), 2);
        // Minutes need exactly two digits: "9:05" passes, "9:5" is an error.
        const int minute = last.size() - colon - 1 == 2 ? smallNumber(last.mid(colon + 1), 2) : -1;
        words.removeLast();
        if (hour < 0 || hour > 23 || minute < 0 || minute > 59)
            line.error = TimeError;
        else
            line.moment = killMomentAt(hour * 3600 + minute * 60, now);
    } else if (last.startsWith(QLatin1Char('-'))) {
        // Five digits let "-1441" and even "-99999" reach the limit check with its own error; a
        // lone "-" or a sixth digit gives TimeError.
        const int minutes = smallNumber(last.mid(1), 5);
        if (minutes < 0) {
            words.removeLast();
            line.error = TimeError;
        } else {
            minutesAgo(minutes, 1);
        }
    } else if (words.size() >= 2 && words[words.size() - 2] == QStringLiteral("pred")) {
        // Without a number after it, "pred" stays a word of the name.
        const int minutes = smallNumber(last, 5);
        if (minutes >= 0)
            minutesAgo(minutes, 2);
    }
    // The name's words as a name's own are cut ("kiel d-01").
    for (const QString &word : std::as_const(words))
        line.words << word.split(separators(), Qt::SkipEmptyParts);
    return line;
}
