/*
 * Reads registry exports in three text formats and writes one of them, version 5. parseFile loads
 * a file within the size limit and hands it to parse, which picks the character encoding from the
 * first bytes and the format from the header line. It then joins continued lines and feeds them
 * one by one to a Parser, which remembers the current key and appends values, counts and problems
 * to the shared Parsed. A fault in a single line is noted and reading goes on, while an oversized
 * or unreadable file or a wrong header ends it with an error. writeRegedit5 goes the other way,
 * from a list of values to bytes that parse accepts.
 */
#include "store/RegistryText.h"

#include <QFile>

#include <array>
#include <optional>

namespace RegistryText {
namespace {

// The characters for bytes 0x80 to 0xFF, indexed by the byte minus 0x80. 0xFFFD marks a byte that
// has no character; toCp1250 must not match it when it searches the table backwards.
constexpr std::array<char16_t, 128> Cp1250High = {
    0x20AC, 0xFFFD, 0x201A, 0xFFFD, 0x201E, 0x2026, 0x2020, 0x2021,
    0xFFFD, 0x2030, 0x0160, 0x2039, 0x015A, 0x0164, 0x017D, 0x0179,
    0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0xFFFD, 0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A,
    0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6, 0x00A7,
    0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B,
    0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7,
    0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C,
    0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7,
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E,
    0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7,
    0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F,
    0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7,
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,
};

const QString Regedit5Header = QStringLiteral("Windows Registry Editor Version 5.00");
const QString Regedit4Header = QStringLiteral("REGEDIT4");
const QString WineHeader = QStringLiteral("WINE REGISTRY Version 2");
const QString UserRoot = QStringLiteral("HKEY_CURRENT_USER");
// The list gets one closing line after these, so it holds at most 51 texts, however many bad lines
// a file has.
constexpr int MaxProblems = 50;

// Puts the low byte first: 0x5A 0x01 becomes 0x015A. `from` lets the caller step over a byte order
// mark. An odd byte at the end is dropped, and surrogate pairs pass through as two units.
QString fromUtf16Le(const QByteArray &bytes, qsizetype from)
{
    QString text;
    text.reserve((bytes.size() - from) / 2);
    for (qsizetype i = from; i + 1 < bytes.size(); i += 2) {
        const auto low = static_cast<unsigned char>(bytes.at(i));
        const auto high = static_cast<unsigned char>(bytes.at(i + 1));
        text.append(QChar(static_cast<char16_t>(low | (high << 8))));
    }
    return text;
}

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// A text up to the first zero character.
QString untilZero(const QString &text)
{
    const qsizetype zero = text.indexOf(QChar(u'\0'));
    return zero < 0 ? text : text.left(zero);
}

// Takes one joined line at a time and keeps only the line number and the current key between
// calls. Values belong to the key line before them, so lines must come in file order. It holds a
// reference to the Parsed it fills, which must outlive it.
class Parser
{
public:
    Parser(Format format, Parsed &out) : m_format(format), m_out(out) {}

    void line(const QString &text, int number)
    {
        // Set before anything else, because problem and value both take the number from here.
        m_number = number;
        // Also catches the overlong filler line that parse passes in place of a continued line
        // that grew past the limit.
        if (text.size() > MaxLineLength) {
            problem(QStringLiteral("řádek je delší než %1 znaků").arg(MaxLineLength));
            return;
        }
        const QString trimmed = text.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char(';')))
            return;
        if (m_format == Format::Wine && trimmed.startsWith(QLatin1Char('#')))
            return;  // #time=, #arch=, #class=, #link
        if (trimmed.startsWith(QLatin1Char('['))) {
            key(trimmed);
            return;
        }
        if (trimmed.startsWith(QLatin1Char('"')) || trimmed.startsWith(QLatin1Char('@'))) {
            // Without a current key the value is passed over unread, so even broken values under a
            // foreign key are not reported.
            if (m_key)
                value(trimmed);
            return;  // a value of an ignored key: counted with its key
        }
        problem(QStringLiteral("nečitelný řádek"));
    }

    void problem(const QString &why)
    {
        if (m_out.problems.size() < MaxProblems)
            m_out.problems.append(QStringLiteral("řádek %1: %2").arg(m_number).arg(why));
        else if (m_out.problems.size() == MaxProblems)
            m_out.problems.append(QStringLiteral("… a další nečitelné řádky"));
    }

private:
    void key(const QString &trimmed)
    {
        // Cleared first, so that after an unclosed, deleted or foreign key the values below are
        // ignored instead of landing in the key before it.
        m_key.reset();
        // The last bracket is taken because a key name may itself contain one. What follows it is
        // dropped, such as the number Wine writes after a key. For "[ab]" the bracket is at 3, and
        // the two characters from 1 are the path.
        const qsizetype close = trimmed.lastIndexOf(QLatin1Char(']'));
        if (close < 0) {
            problem(QStringLiteral("neuzavřený název klíče"));
            return;
        }
        QString path = trimmed.mid(1, close - 1);
        // Counted whatever root the key is under, and its content is not applied. No key is
        // current afterwards.
        if (path.startsWith(QLatin1Char('-'))) {
            ++m_out.deletions;
            return;
        }
        // Wine doubles the backslashes in key names; without this, splitting would give an empty
        // part between any two names.
        if (m_format == Format::Wine)
            path.replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
        QStringList parts = path.split(QLatin1Char('\\'));
        // The registry editor's paths begin with the root, which has to be the current user's.
        // Wine's paths are taken as starting below it, so there is nothing to strip.
        if (m_format != Format::Wine) {
            const QString hive = parts.isEmpty() ? QString() : parts.takeFirst();
            if (hive.compare(UserRoot, Qt::CaseInsensitive) != 0 && hive.compare(QStringLiteral("HKCU"), Qt::CaseInsensitive) != 0) {
                ++m_out.foreignKeys;
                return;
            }
        }
        if (parts.size() < 2 || parts.at(0).compare(QStringLiteral("Software"), Qt::CaseInsensitive) != 0
            || parts.at(1).compare(QStringLiteral("Quorvantel"), Qt::CaseInsensitive) != 0) {
            ++m_out.foreignKeys;
            return;
        }
        // The program's own root key gives an empty text, which is different from no key: its
        // values are read. Lower case makes keys comparable with ==, so
        // "Software\Quorvantel\Zabit" becomes "zabit".
        m_key = parts.mid(2).join(QLatin1Char('\\')).toLower();
    }

    // A quoted text from `pos` (at the opening quote); on success `pos` is
    // just past the closing quote.
    std::optional<QString> quoted(const QString &text, qsizetype &pos) const
    {
        QString result;
        ++pos;
        while (pos < text.size()) {
            const QChar c = text.at(pos++);
            if (c == QLatin1Char('"'))
                return result;
            // A backslash that is the last character has nothing to escape and is kept; the loop
            // then ends without a closing quote, and the text is refused.
            if (c != QLatin1Char('\\') || pos >= text.size()) {
                result.append(c);
                continue;
            }
            const QChar next = text.at(pos);
            if (next == QLatin1Char('\\') || next == QLatin1Char('"')) {
                result.append(next);
                ++pos;
            } else if (m_format != Format::Wine) {
                // The next character stays unread and is taken on the following turn, so "\n"
                // remains two characters in the editor's formats.
                result.append(c);  // the registry editor escapes nothing else
            } else {
                ++pos;
                result.append(wineEscape(next, text, pos));
            }
        }
        return std::nullopt;
    }

    // Wine's escapes after the backslash: \n \r \t \0 (octal) and \x with
    // up to four hex digits.
    static QString wineEscape(QChar letter, const QString &text, qsizetype &pos)
    {
        switch (letter.unicode()) {
        case 'n': return QStringLiteral("\n");
        case 'r': return QStringLiteral("\r");
        case 't': return QStringLiteral("\t");
        case 'a': return QString(QChar(u'\a'));
        case 'b': return QString(QChar(u'\b'));
        case 'e': return QString(QChar(u'\x1b'));
        case 'f': return QString(QChar(u'\f'));
        case 'v': return QString(QChar(u'\v'));
        case 'x': {
            // Stops at four digits or at the first character that is not one, so the code fits 16
            // bits: "\x161" gives 0x0161. With no digit at all, the letter x itself is the result.
            // `pos` moves past the digits used.
            char16_t code = 0;
            int digits = 0;
            while (digits < 4 && pos < text.size() && hexDigit(text.at(pos)) >= 0) {
                code = static_cast<char16_t>(code * 16 + hexDigit(text.at(pos)));
                ++pos;
                ++digits;
            }
            return digits == 0 ? QStringLiteral("x") : QString(QChar(code));
        }
        default:
            break;
        }
        if (letter >= QLatin1Char('0') && letter <= QLatin1Char('7')) {
            // The letter is the first of up to three octal digits: "\101" gives 1 * 64 + 0 * 8 + 1
            // = 65. The largest, "\777", is 511 and still fits.
            char16_t code = static_cast<char16_t>(letter.unicode() - '0');
            for (int digits = 1; digits < 3 && pos < text.size() && text.at(pos) >= QLatin1Char('0')
                                 && text.at(pos) <= QLatin1Char('7');
                 ++digits, ++pos)
                code = static_cast<char16_t>(code * 8 + (text.at(pos).unicode() - '0'));
            return QString(QChar(code));
        }
        // An escape not known here stands for the character itself, without its backslash.
        return QString(letter);
    }

    // Reads digits in pairs: `high` holds the first digit of a byte until the second arrives, and
    // is -1 between bytes. "0a,1b" gives two bytes, and "0a,1" is refused as half a byte is left
    // over. Separators are not required between pairs, and empty data gives an empty array.
    static std::optional<QByteArray> hexBytes(QStringView data)
    {
        QByteArray bytes;
        int high = -1;
        for (const QChar c : data) {
            if (c == QLatin1Char(',') || c.isSpace()) {
                if (high >= 0)
                    return std::nullopt;  // a lone digit
                continue;
            }
            const int digit = hexDigit(c);
            if (digit < 0)
                return std::nullopt;
            if (high < 0) {
                high = digit;
            } else {
                bytes.append(static_cast<char>(high * 16 + digit));
                high = -1;
            }
        }
        if (high >= 0)
            return std::nullopt;
        return bytes;
    }

    // Splits a line into name, equals sign and data, and tries the data forms in turn. Called only
    // while m_key is set, since it is dereferenced at once. A value is appended after its data has
    // been accepted in full, so a bad line adds a problem but no half-read value.
    void value(const QString &text)
    {
        Value v;
        v.key = *m_key;
        v.line = m_number;
        qsizetype pos = 0;
        if (text.at(0) == QLatin1Char('@')) {
            // The key's default value, which keeps an empty name.
            pos = 1;
        } else {
            const std::optional<QString> name = quoted(text, pos);
            if (!name) {
                problem(QStringLiteral("neuzavřený název hodnoty"));
                return;
            }
            v.name = *name;
        }
        while (pos < text.size() && text.at(pos).isSpace())
            ++pos;
        if (pos >= text.size() || text.at(pos) != QLatin1Char('=')) {
            problem(QStringLiteral("za názvem hodnoty chybí „=“"));
            return;
        }
        ++pos;
        while (pos < text.size() && text.at(pos).isSpace())
            ++pos;
        const QStringView data = QStringView(text).mid(pos);
        // A request to delete the value, which is counted but not carried out.
        if (data.trimmed() == u"-") {
            ++m_out.deletions;
            return;
        }
        if (data.startsWith(QLatin1Char('"'))) {
            // `pos` is still at the opening quote, as quoted needs, and ends just past the closing
            // one. Anything but spaces after that makes the line invalid.
            const std::optional<QString> string = quoted(text, pos);
            if (!string || !QStringView(text).mid(pos).trimmed().isEmpty()) {
                problem(QStringLiteral("neuzavřený text"));
                return;
            }
            v.type = ValueType::String;
            v.text = untilZero(*string);
            m_out.values.append(v);
            return;
        }
        if (data.startsWith(u"dword:", Qt::CaseInsensitive)) {
            const QStringView digits = data.mid(6).trimmed();
            // Up to eight hex digits fit 32 bits. "dword:0000001e" gives 30; without digits, or
            // with nine, the value is refused.
            bool ok = digits.size() >= 1 && digits.size() <= 8;
            const uint number = ok ? digits.toUInt(&ok, 16) : 0;
            if (!ok) {
                problem(QStringLiteral("neplatné číslo dword"));
                return;
            }
            v.type = ValueType::Dword;
            v.dword = number;
            m_out.values.append(v);
            return;
        }
        if (m_format == Format::Wine && data.startsWith(u"str(", Qt::CaseInsensitive)) {
            // In `str(2):"a"` the bracket is at 5 and the quote at 7, and the one character from 4
            // is the type. These positions count from the start of the data, so `pos` is added
            // before quoted reads from the whole line.
            const qsizetype close = data.indexOf(u"):");
            if (close < 0 || close + 2 >= data.size() || data.at(close + 2) != QLatin1Char('"')) {
                problem(QStringLiteral("neplatná hodnota str"));
                return;
            }
            const int kind = data.mid(4, close - 4).toInt(nullptr, 16);
            qsizetype from = pos + close + 2;
            const std::optional<QString> string = quoted(text, from);
            if (!string) {
                problem(QStringLiteral("neuzavřený text"));
                return;
            }
            // A type other than 1 or 2, or one that is not a number and so reads as 0, is kept as
            // Other.
            v.type = kind == 1 ? ValueType::String : kind == 2 ? ValueType::ExpandString : ValueType::Other;
            v.text = untilZero(*string);
            m_out.values.append(v);
            return;
        }
        if (data.startsWith(u"hex", Qt::CaseInsensitive)) {
            int kind = 3;  // REG_BINARY
            qsizetype colon = data.indexOf(QLatin1Char(':'));
            if (colon < 0) {
                problem(QStringLiteral("neplatná hodnota hex"));
                return;
            }
            const QStringView head = data.left(colon);
            // Plain "hex" keeps the binary type. Otherwise the type stands in brackets and needs
            // at least one digit: "hex(2)" has 6 characters, and the 6 - 5 = 1 from position 4 is
            // the type, read as hexadecimal.
            if (head.size() > 3) {
                bool ok = head.size() > 5 && head.at(3) == QLatin1Char('(') && head.endsWith(QLatin1Char(')'));
                kind = ok ? head.mid(4, head.size() - 5).toInt(&ok, 16) : 0;
                if (!ok) {
                    problem(QStringLiteral("neplatný typ hex"));
                    return;
                }
            }
            const std::optional<QByteArray> bytes = hexBytes(data.mid(colon + 1));
            if (!bytes) {
                problem(QStringLiteral("neplatné bajty hex"));
                return;
            }
            // Text in hex form has the file's own encoding: one byte per character in REGEDIT4,
            // two in the other formats. The terminating zero is data here, so it has to be cut
            // off.
            if (kind == 1 || kind == 2) {
                v.type = kind == 1 ? ValueType::String : ValueType::ExpandString;
                v.text = untilZero(m_format == Format::Regedit4 ? fromCp1250(*bytes) : fromUtf16Le(*bytes, 0));
            } else if (kind == 4 && bytes->size() == 4) {
                v.type = ValueType::Dword;
                // The bytes are stored lowest first, so they are shifted in from the last:
                // 1e,00,00,00 gives 30.
                for (int i = 3; i >= 0; --i)
                    v.dword = (v.dword << 8) | static_cast<unsigned char>(bytes->at(i));
            } else {
                // Binary data, other types and a number that is not four bytes long. The bytes are
                // not kept, but the value is still listed, so a reader can count or report it.
                v.type = ValueType::Other;
            }
            m_out.values.append(v);
            return;
        }
        problem(QStringLiteral("neznámý typ hodnoty"));
    }

    Format m_format;
    Parsed &m_out;
    int m_number = 0;
    std::optional<QString> m_key;  // the current key below the root; none: ignored
};

} // namespace

// Gives one character per byte, with U+FFFD for a byte that has none.
QString fromCp1250(const QByteArray &bytes)
{
    QString text;
    text.reserve(bytes.size());
    for (const char byte : bytes) {
        const auto u = static_cast<unsigned char>(byte);
        text.append(QChar(u < 0x80 ? char16_t(u) : Cp1250High.at(u - 0x80)));
    }
    return text;
}

// The reverse of fromCp1250, except for what the code page cannot hold: such a character becomes
// "?", and so does U+FFFD, which would otherwise match the first unassigned byte. A character
// outside the 16-bit range is two units and becomes two question marks.
QByteArray toCp1250(const QString &text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (const QChar c : text) {
        if (c.unicode() < 0x80) {
            bytes.append(static_cast<char>(c.unicode()));
            continue;
        }
        char out = '?';
        for (std::size_t i = 0; i < Cp1250High.size(); ++i) {
            if (Cp1250High.at(i) == c.unicode() && c.unicode() != 0xFFFD) {
                out = static_cast<char>(0x80 + i);
                break;
            }
        }
        bytes.append(out);
    }
    return bytes;
}

Parsed parse(const QByteArray &bytes)
{
    Parsed out;
    if (bytes.size() > MaxFileBytes) {
        out.error = QStringLiteral("Soubor je větší než 1 MiB, nejde o export registru.");
        return out;
    }
    QString text;
    // The byte order marks are tested first and left out of the text, since the header must match
    // exactly. REGEDIT4 files carry no mark and are known by their first word, which is the same
    // in the code page and in ASCII.
    if (bytes.startsWith("\xFF\xFE"))
        text = fromUtf16Le(bytes, 2);
    else if (bytes.startsWith("\xEF\xBB\xBF"))
        text = QString::fromUtf8(bytes.mid(3));
    else if (bytes.startsWith("REGEDIT4"))
        text = fromCp1250(bytes);
    else
        text = QString::fromUtf8(bytes);  // Wine writes ASCII with \x escapes

    const QStringList lines = text.split(QLatin1Char('\n'));
    qsizetype index = 0;
    // Blank lines before the header are allowed, but still count towards the line numbers in
    // problems.
    while (index < lines.size() && lines.at(index).trimmed().isEmpty())
        ++index;
    const QString header = index < lines.size() ? lines.at(index).trimmed() : QString();
    if (header == Regedit5Header) {
        out.format = Format::Regedit5;
    } else if (header == Regedit4Header) {
        out.format = Format::Regedit4;
    } else if (header == WineHeader) {
        out.format = Format::Wine;
    } else {
        out.error = QStringLiteral("Soubor není export registru (chybí záhlaví „Windows Registry Editor Version 5.00“, "
                                   "„REGEDIT4“ nebo „WINE REGISTRY Version 2“).");
        return out;
    }
    Parser parser(out.format, out);
    ++index;
    while (index < lines.size()) {
        // Counted from 1, and taken before the index moves on, so a value split over several lines
        // is reported at its first.
        const int number = static_cast<int>(index) + 1;
        QString line = lines.at(index++);
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        // A trailing backslash continues the line (hex data split by the
        // editor); the next line's leading spaces are indentation.
        bool more = !line.trimmed().startsWith(QLatin1Char('[')) && line.trimmed().endsWith(QLatin1Char('\\'));
        bool tooLong = false;
        while (more && index < lines.size()) {
            // Drops the backslash before the next piece is added: `"a"=hex:01,\` followed by `
            // 02` becomes `"a"=hex:01,02`. If the file ends after a backslash, it stays on the
            // line and the hex data is refused.
            if (!tooLong) {
                line = line.trimmed();
                line.chop(1);
            }
            QString next = lines.at(index++);
            if (next.endsWith(QLatin1Char('\r')))
                next.chop(1);
            more = next.trimmed().endsWith(QLatin1Char('\\'));
            // Tested before adding, so the joined text cannot grow past the limit. The loop still
            // runs through the remaining pieces, as otherwise the rest of the value would be read
            // as lines of its own.
            if (!tooLong && line.size() + next.size() > MaxLineLength)
                tooLong = true;
            if (!tooLong)
                line += next.trimmed();
        }
        if (tooLong)
            line = QString(MaxLineLength + 1, QLatin1Char('x'));  // reported as too long
        parser.line(line, number);
    }
    return out;
}

Parsed parseFile(const QString &path)
{
    QFile file(path);
    Parsed out;
    if (!file.open(QIODevice::ReadOnly)) {
        out.error = QStringLiteral("Soubor %1 nelze otevřít: %2").arg(path, file.errorString());
        return out;
    }
    // Refuses a large file before reading it.
    if (file.size() > MaxFileBytes) {
        out.error = QStringLiteral("Soubor je větší než 1 MiB, nejde o export registru.");
        return out;
    }
    // Reads one byte more than allowed, so a file that grew after the size check is still caught
    // by the check in parse, without loading the whole of it.
    const QByteArray bytes = file.read(MaxFileBytes + 1);
    if (file.error() != QFileDevice::NoError) {
        out.error = QStringLiteral("Soubor %1 nelze přečíst: %2").arg(path, file.errorString());
        return out;
    }
    return parse(bytes);
}

namespace {

// The counterpart of quoted. Backslashes are doubled before quotes are escaped; in the other
// order, the backslashes added for the quotes would be doubled as well.
QString escapedQuoted(const QString &text)
{
    QString out = text;
    out.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

// The quoted form has no escape for control characters, and a line break inside it would split the
// value over two lines of the file. Such text is written as hex bytes instead.
bool needsHex(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x20)
            return true;
    }
    return false;
}

// hex(kind): of the text in UTF-16LE with its zero, wrapped as the editor does.
QString hexText(int kind, const QString &text, qsizetype prefixLength)
{
    QString out = QStringLiteral("hex(%1):").arg(kind);
    qsizetype column = prefixLength + out.size();
    QList<unsigned> bytes;
    for (const QChar c : text) {
        bytes.append(c.unicode() & 0xFFU);
        bytes.append(c.unicode() >> 8U);
    }
    // The two zero bytes of the terminator, which untilZero removes again on reading. They also
    // mean that an empty text still has data.
    bytes.append(0);
    bytes.append(0);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        out += QStringLiteral("%1").arg(bytes.at(i), 2, 16, QLatin1Char('0'));
        column += 2;
        if (i + 1 < bytes.size()) {
            out += QLatin1Char(',');
            ++column;
            // With the prefix `"0"=` and "hex(1):" the first line starts at column 11, and each
            // byte with its comma adds 3, so it breaks after 22 bytes at 77. Later lines start at
            // 2 and take 25. The break comes after a comma, so no byte is split, and the last byte
            // is followed by neither comma nor break.
            if (column > 76) {
                out += QStringLiteral("\\\r\n  ");
                column = 2;
            }
        }
    }
    return out;
}

} // namespace

// Writes one section per key, in the order the keys first appear, and gathers that key's values
// even when they are scattered in the list. Values keep their order within a key. Keys are
// compared exactly, so names differing in case would get separate sections.
QByteArray writeRegedit5(const QList<Value> &values)
{
    QStringList keys;
    for (const Value &v : values) {
        if (!keys.contains(v.key))
            keys.append(v.key);
    }
    QString text = Regedit5Header + QStringLiteral("\r\n\r\n");
    for (const QString &key : keys) {
        text += QStringLiteral("[HKEY_CURRENT_USER\\Software\\Quorvantel");
        // The empty key is the program's root and gets no trailing backslash.
        if (!key.isEmpty())
            text += QLatin1Char('\\') + key;
        text += QStringLiteral("]\r\n");
        for (const Value &v : values) {
            if (v.key != key)
                continue;
            const QString name = v.name.isEmpty() ? QStringLiteral("@") : escapedQuoted(v.name);
            const QString prefix = name + QLatin1Char('=');
            switch (v.type) {
            case ValueType::String:
                text += prefix + (needsHex(v.text) ? hexText(1, v.text, prefix.size()) : escapedQuoted(v.text));
                break;
            // Goes out as hex even for plain text, because a quoted text would be read back as an
            // ordinary String.
            case ValueType::ExpandString:
                text += prefix + hexText(2, v.text, prefix.size());
                break;
            case ValueType::Dword:
                text += prefix + QStringLiteral("dword:%1").arg(v.dword, 8, 16, QLatin1Char('0'));
                break;
            case ValueType::Other:
                // Continues the loop over the values, not just the switch, so neither a name nor
                // an empty line is written. The section heading stays even if its key has nothing
                // else.
                continue;
            }
            text += QStringLiteral("\r\n");
        }
        text += QStringLiteral("\r\n");
    }
    // parse recognises UTF-16 by this mark; without it the bytes would be decoded as UTF-8 and the
    // header would not match. The characters follow with the low byte first.
    QByteArray bytes("\xFF\xFE", 2);
    bytes.reserve(2 + text.size() * 2);
    for (const QChar c : text) {
        bytes.append(static_cast<char>(c.unicode() & 0xFFU));
        bytes.append(static_cast<char>(c.unicode() >> 8U));
    }
    return bytes;
}

} // namespace RegistryText
