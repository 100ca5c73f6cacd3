#pragma once

#include <QFont>
#include <QGlyphRun>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <array>
#include <optional>

class QPainter;

// One line of plain text laid out in a font, as Qt's static text lays it
// out, and drawn from its glyphs.
//
// A countdown changes every second, mostly in one digit ("zbývá 00:58:51",
// then "zbývá 00:58:50"), and shaping the new text is most of what a tick
// costs. A text that differs from the one laid out before only in its digits
// therefore takes that layout and swaps the digits' glyphs, wherever that
// gives what shaping it gives: each character is one glyph, every digit has
// the same advance, and no digit is kerned or replaced by what stands next
// to it in the text. The font and the text's pattern (its digits read as
// zeros) are checked at the first such change and the answer is kept.
class LineLayout
{
public:
    LineLayout() = default;

    // `text` in `font`, taken from `previous` where the rule above allows.
    static LineLayout of(const QString &text, const QFont &font, const LineLayout &previous);

    const QString &text() const { return m_text; }
    const QFont &font() const { return m_font; }
    bool isNull() const { return m_laidOut == false; }
    // What QStaticText::size() gives for the same text and font.
    QSizeF size() const { return m_size; }

    // Draws the text with the painter's pen, its top left corner at `topLeft`.
    void draw(QPainter &painter, const QPointF &topLeft) const;

    // Where the ink of this layout differs from that of `before` (the boxes
    // of the glyphs that differ, before and now), relative to the top left
    // corner; nothing when more than glyphs differ (font, places, count).
    std::optional<QRectF> inkChangedFrom(const LineLayout &before) const;

    // The glyphs of the digits 0-9 when every digit of a text of this
    // pattern may be swapped; none otherwise.
    using DigitGlyphs = std::array<quint32, 10>;

private:
    static LineLayout shaped(const QString &text, const QFont &font);
    static std::optional<DigitGlyphs> findDigitGlyphs(const QString &pattern, const QFont &font);
    static std::optional<DigitGlyphs> digitGlyphs(const QString &pattern, const QFont &font);
    // Swaps the digits' glyphs for those of `text`, of the same pattern.
    void swapDigits(const QString &text);

    QString m_text;
    QFont m_font;
    QList<QGlyphRun> m_runs;
    QSizeF m_size;
    std::optional<DigitGlyphs> m_digits;  // once a swap was allowed
    bool m_laidOut = false;
};
