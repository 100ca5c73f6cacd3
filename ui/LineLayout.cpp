#include "ui/LineLayout.h"

#include <QHash>
#include <QPainter>
#include <QTextLayout>
#include <QtMath>

#include <limits>

namespace {

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

QString withDigits(QString text, QChar digit)
{
    for (QChar &c : text) {
        if (isDigit(c))
            c = digit;
    }
    return text;
}

bool differOnlyInDigits(const QString &a, const QString &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (isDigit(a[i]) != isDigit(b[i]) || (!isDigit(a[i]) && a[i] != b[i]))
            return false;
    }
    return true;
}

// Every ordered pair of digits side by side.
QString digitPairs()
{
    QString pairs;
    for (char16_t first = u'0'; first <= u'9'; ++first) {
        for (char16_t second = u'0'; second <= u'9'; ++second)
            pairs.append(QChar(first)).append(QChar(second));
    }
    return pairs;
}

// The run whose glyph i draws character i of `text`, if the whole text is
// one such run.
const QGlyphRun *oneGlyphPerCharacter(const QList<QGlyphRun> &runs, const QString &text)
{
    if (runs.size() != 1 || runs.front().glyphIndexes().size() != text.size())
        return nullptr;
    return &runs.front();
}

} // namespace

LineLayout LineLayout::shaped(const QString &text, const QFont &font)
{
    // The steps of QStaticText for plain text without a width, so that the
    // size and the glyphs are the ones it would draw.
    QTextLayout layout(text, font);
    layout.setCacheEnabled(true);  // keeps the shaped glyphs for glyphRuns()
    qreal height = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLeadingIncluded(true);
        line.setLineWidth(std::numeric_limits<qreal>::max());
        line.setPosition(QPointF(0, height));
        height += line.height();
        if (line.leading() < 0)
            height += qCeil(line.leading());
    }
    layout.endLayout();

    LineLayout result;
    result.m_text = text;
    result.m_font = font;
    result.m_size = layout.boundingRect().size();
    result.m_runs = layout.glyphRuns();
    result.m_laidOut = true;
    return result;
}

// Whether every digit of a text of `pattern` (its digits as zeros) may be
// swapped in `font`, and the digits' glyphs if so. Shapes the pattern with
// each digit in turn, which must give the same glyphs elsewhere and the
// same positions, and all pairs of digits, which must stand one advance
// apart: then no digit is kerned or replaced by a neighbour, and all have
// one advance.
std::optional<LineLayout::DigitGlyphs> LineLayout::findDigitGlyphs(const QString &pattern, const QFont &font)
{
    const LineLayout zeros = shaped(pattern, font);
    const QGlyphRun *zeroRun = oneGlyphPerCharacter(zeros.m_runs, pattern);
    if (!zeroRun)
        return std::nullopt;
    const qsizetype firstDigit = std::find_if(pattern.cbegin(), pattern.cend(), isDigit) - pattern.cbegin();

    DigitGlyphs glyphs{};
    for (int digit = 0; digit < 10; ++digit) {
        const QString text = withDigits(pattern, QChar(u'0' + digit));
        const LineLayout layout = shaped(text, font);
        const QGlyphRun *run = oneGlyphPerCharacter(layout.m_runs, text);
        if (!run || run->rawFont() != zeroRun->rawFont() || run->positions() != zeroRun->positions())
            return std::nullopt;
        glyphs[digit] = run->glyphIndexes().at(firstDigit);
        for (qsizetype i = 0; i < text.size(); ++i) {
            const quint32 expected = isDigit(text[i]) ? glyphs[digit] : zeroRun->glyphIndexes().at(i);
            if (run->glyphIndexes().at(i) != expected)
                return std::nullopt;
        }
    }

    const QString pairs = digitPairs();
    const LineLayout pairLayout = shaped(pairs, font);
    const QGlyphRun *pairRun = oneGlyphPerCharacter(pairLayout.m_runs, pairs);
    if (!pairRun || pairRun->rawFont() != zeroRun->rawFont())
        return std::nullopt;
    const QList<QPointF> positions = pairRun->positions();
    const qreal advance = positions.at(1).x() - positions.at(0).x();
    for (qsizetype i = 0; i < pairs.size(); ++i) {
        if (pairRun->glyphIndexes().at(i) != glyphs[pairs[i].unicode() - u'0']
            || positions.at(i) != positions.at(0) + QPointF(advance * qreal(i), 0))
            return std::nullopt;
    }
    return glyphs;
}

// findDigitGlyphs() once per font and pattern: a handful of patterns in the
// few fonts of the tiles.
std::optional<LineLayout::DigitGlyphs> LineLayout::digitGlyphs(const QString &pattern, const QFont &font)
{
    static QHash<QString, std::optional<DigitGlyphs>> known;
    const QString key = font.key() + QChar(u'\n') + pattern;
    if (const auto found = known.constFind(key); found != known.cend())
        return *found;
    if (known.size() >= 256)
        known.clear();
    return *known.insert(key, findDigitGlyphs(pattern, font));
}

LineLayout LineLayout::of(const QString &text, const QFont &font, const LineLayout &previous)
{
    if (!previous.isNull() && previous.m_font == font) {
        if (previous.m_text == text)
            return previous;
        if (differOnlyInDigits(previous.m_text, text)) {
            // Checked at the first change, not when a text is first shown:
            // a start-up shows many texts and changes none.
            std::optional<DigitGlyphs> digits = previous.m_digits;
            if (!digits)
                digits = digitGlyphs(withDigits(text, u'0'), font);
            if (digits) {
                LineLayout swapped = previous;
                swapped.m_digits = digits;
                swapped.swapDigits(text);
                return swapped;
            }
        }
    }
    return shaped(text, font);
}

void LineLayout::swapDigits(const QString &text)
{
    QList<quint32> glyphs = m_runs.front().glyphIndexes();
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isDigit(text[i]))
            glyphs[i] = (*m_digits)[text[i].unicode() - u'0'];
    }
    m_runs.front().setGlyphIndexes(glyphs);
    m_text = text;
}

void LineLayout::draw(QPainter &painter, const QPointF &topLeft) const
{
    for (const QGlyphRun &run : m_runs)
        painter.drawGlyphRun(topLeft, run);
}

std::optional<QRectF> LineLayout::inkChangedFrom(const LineLayout &before) const
{
    if (before.m_font != m_font || before.m_runs.size() != m_runs.size())
        return std::nullopt;
    QRectF ink;
    for (qsizetype r = 0; r < m_runs.size(); ++r) {
        const QGlyphRun &now = m_runs.at(r);
        const QGlyphRun &was = before.m_runs.at(r);
        const QRawFont font = now.rawFont();
        const QList<QPointF> positions = now.positions();
        if (font != was.rawFont() || positions != was.positions())
            return std::nullopt;
        const QList<quint32> nowGlyphs = now.glyphIndexes();
        const QList<quint32> wasGlyphs = was.glyphIndexes();
        for (qsizetype i = 0; i < nowGlyphs.size(); ++i) {
            if (nowGlyphs.at(i) != wasGlyphs.at(i)) {
                ink |= font.boundingRect(nowGlyphs.at(i)).translated(positions.at(i));
                ink |= font.boundingRect(wasGlyphs.at(i)).translated(positions.at(i));
            }
        }
    }
    return ink;
}
