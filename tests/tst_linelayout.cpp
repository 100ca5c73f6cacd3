/*
 * Draws each text twice, through a LineLayout and through Qt's static text, and requires equal
 * pixels and equal size. A data row is one font with a list of texts, and the test hands each
 * finished layout to the making of the next. The order of the texts in a row therefore decides
 * what can be reused. The helpers give both sides the same canvas and pen, so a difference can
 * come only from the text itself.
 */
#include "ui/Fonts.h"
#include "ui/LineLayout.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QStaticText>
#include <QTest>

#include <functional>

// A tile label draws its text from a line layout, which takes the layout of
// the text before it when only digits changed. Whatever the path, the text
// must look exactly as Qt's static text draws it.
class TestLineLayout : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void drawsAsStaticText_data();
    void drawsAsStaticText();
};

namespace {

QFont pixelFont(const QString &family, int pixels, bool bold = false)
{
    QFont font(family);
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

QImage canvas()
{
    // A new QImage holds uninitialised pixels, so without the fill two equal drawings could still
    // compare as different.
    QImage image(240, 24, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

QImage drawnByStaticText(const QString &text, const QFont &font, const QPointF &at)
{
    QImage image = canvas();
    QPainter painter(&image);
    painter.setPen(QColor(128, 0, 0));
    painter.setFont(font);
    QStaticText staticText(text);
    staticText.setTextFormat(Qt::PlainText);
    // Prepared for the same font the painter has, so the static text is laid out before it is
    // drawn.
    staticText.prepare(QTransform(), font);
    painter.drawStaticText(at, staticText);
    return image;
}

// No font is set on the painter here: the layout has to bring the one it was made with.
QImage drawnByLayout(const LineLayout &layout, const QPointF &at)
{
    QImage image = canvas();
    QPainter painter(&image);
    painter.setPen(QColor(128, 0, 0));
    layout.draw(painter, at);
    return image;
}

QSizeF staticTextSize(const QString &text, const QFont &font)
{
    QStaticText staticText(text);
    staticText.setTextFormat(Qt::PlainText);
    // Without this the size would be measured in the default font instead of the one under test.
    staticText.prepare(QTransform(), font);
    return staticText.size();
}

// "zbývá hh:mm:ss" counting down second by second from `seconds`.
QStringList countdown(int seconds, int steps)
{
    QStringList texts;
    // Gives `steps` texts, the last for seconds - steps + 1. From 10861 with 200 steps they run
    // from 03:01:01 to 02:57:42, so the hour changes too. From 125 with 130 steps they pass zero
    // and end at -4, where a minus sign stands in a digit's place.
    for (int s = seconds; s > seconds - steps; --s)
        texts << QStringLiteral("zbývá %1:%2:%3")
                     .arg(s / 3600, 2, 10, QLatin1Char('0'))
                     .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
                     .arg(s % 60, 2, 10, QLatin1Char('0'));
    return texts;
}

} // namespace

void TestLineLayout::initTestCase()
{
    installDesignFonts();
}

void TestLineLayout::drawsAsStaticText_data()
{
    QTest::addColumn<QFont>("font");
    QTest::addColumn<QStringList>("texts");  // in the order a label shows them

    const QFont label = pixelFont(QStringLiteral("Tahoma"), 11);
    // Every digit in every place of the seconds and most of the minutes.
    QTest::newRow("countdown in the label font") << label << countdown(3 * 3600 + 61, 200);
    QTest::newRow("countdown, bold") << pixelFont(QStringLiteral("Tahoma"), 11, true) << countdown(125, 130);
    QTest::newRow("countdown in Comic Neue") << pixelFont(QStringLiteral("Comic Neue"), 13) << countdown(4000, 130);
    QTest::newRow("countdown in DejaVu Sans") << pixelFont(QStringLiteral("DejaVu Sans"), 12) << countdown(700, 130);
    // The last text comes twice, so a layout is also made from one of the identical text.
    QTest::newRow("window texts") << label
                                  << QStringList{QStringLiteral("zbývá 01:29 ~ 02:29"), QStringLiteral("zbývá 01:28 ~ 02:28"),
                                                 QStringLiteral("zbývá 00:00 +- 00:59"), QStringLiteral("zbývá 00:00 +- 00:58"),
                                                 QStringLiteral("zbývá 00:00"), QStringLiteral("zbývá 00:00")};
    QTest::newRow("digits beside letters that kern")
        << label << QStringList{QStringLiteral("T1 7A 4V .1 1."), QStringLiteral("T7 1A 1V .7 4."), QStringLiteral("T4 4A 7V .4 7.")};
    // Here letters replace digits, and then the length changes, down to an empty text and up again
    // from it.
    QTest::newRow("other texts of the same length")
        << label << QStringList{QStringLiteral("12:00:00"), QStringLiteral("ab:cd:ef"), QStringLiteral("12:00:0a"),
                                QStringLiteral("12:00:00 "), QStringLiteral(""), QStringLiteral("9")};
    QTest::newRow("digits drawn by a fallback font")
        << label << QStringList{QStringLiteral("zbývá ١٢:٣٤ 12"), QStringLiteral("zbývá ١٢:٣٤ 13"),
                                QStringLiteral("zbývá 00:00 \U0001F600 1"), QStringLiteral("zbývá 00:00 \U0001F600 2")};
}

void TestLineLayout::drawsAsStaticText()
{
    QFETCH(QFont, font);
    QFETCH(QStringList, texts);

    LineLayout layout;
    for (const QString &text : texts) {
        // The previous layout goes in as the candidate for reuse; the first text of a row gets an
        // empty one.
        layout = LineLayout::of(text, font, layout);
        QCOMPARE(layout.text(), text);
        QCOMPARE(layout.size(), staticTextSize(text, font));
        // One whole and one fractional position, since glyphs may be rounded differently between
        // pixels.
        for (const QPointF &at : {QPointF(3, 4), QPointF(10.5, 2)}) {
            if (drawnByLayout(layout, at) != drawnByStaticText(text, font, at))
                QFAIL(qPrintable(QStringLiteral("\"%1\" at %2,%3 differs from static text").arg(text).arg(at.x()).arg(at.y())));
        }
    }
}

QTEST_MAIN(TestLineLayout)
#include "tst_linelayout.moc"
