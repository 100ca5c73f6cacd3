/*
 * Checks the JPEG code from two sides: the embedded help pictures are read and decoded, and small
 * pictures painted here go through encodeProgressiveJpeg and come back through decodeJpeg.
 * frameHeader walks the raw bytes itself, so what readJpegHeader reports has an independent
 * witness. Damaged or altered copies of good data drive the error paths. Each _data function
 * supplies the rows that QtTest feeds to the test of the same name through QFETCH, and the tests
 * share no state.
 */
#include "media/picture/HelpPictures.h"
#include "media/picture/JpegDecoder.h"
#include "jpeg/JpegEncoder.h"

#include <QFile>
#include <QPainter>
#include <QtTest>

#include <optional>

namespace {

// The frame header as written in the data, read without libjpeg: the first
// SOFn segment's marker, sample precision, height, width and component count.
struct FrameHeader
{
    qsizetype offset = 0;  // of the marker
    quint8 marker = 0;
    int precision = 0;
    int height = 0;
    int width = 0;
    int components = 0;
};

// The casts to quint8 matter where char is signed: a byte such as 0xC2 would otherwise turn
// negative and spoil the sum. Bytes 03 66 give 3 * 256 + 102 = 870. The caller makes sure that at
// + 1 lies inside the data.
int bigEndian16(const QByteArray &data, qsizetype at)
{
    return (quint8(data.at(at)) << 8) | quint8(data.at(at + 1));
}

bool isFrameMarker(quint8 marker)
{
    // SOF0..SOF15 without DHT (C4), JPG (C8) and DAC (CC).
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// Walks the segments from the start marker until a frame marker turns up. Data without a start
// marker, a byte other than FF where a marker is due, or an end before the frame fields gives
// nullopt.
std::optional<FrameHeader> frameHeader(const QByteArray &data)
{
    if (!data.startsWith("\xFF\xD8"))
        return std::nullopt;
    qsizetype at = 2;
    // Four bytes must remain: FF, the marker and the two length bytes read below.
    while (at + 4 <= data.size() && quint8(data.at(at)) == 0xFF) {
        const quint8 marker = quint8(data.at(at + 1));
        const int length = bigEndian16(data, at + 2);
        // The fields used end at offset 9: precision at 4, height at 5 and 6, width at 7 and 8,
        // components at 9. Hence ten bytes are needed, not four.
        if (isFrameMarker(marker) && at + 10 <= data.size()) {
            return FrameHeader{at, marker, quint8(data.at(at + 4)), bigEndian16(data, at + 5),
                               bigEndian16(data, at + 7), quint8(data.at(at + 9))};
        }
        // The length counts its own two bytes but not the two of the marker. A first segment of
        // length 16 at offset 2 leads to the next marker at 2 + 2 + 16 = 20.
        at += 2 + length;
    }
    return std::nullopt;
}

// A resource that cannot be opened gives an empty array, so callers check the size before they
// rely on the content.
QByteArray resourceBytes(HelpPage page)
{
    QFile file(helpPicturePath(page));
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

// Four solid quarters, so colours can be checked away from the block edges.
QImage quarters(QSize size, QImage::Format format)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    // Halves round down and the right and lower parts take the rest, so an odd size leaves no
    // pixel unpainted: width 37 splits into 18 and 19.
    const int w = size.width() / 2;
    const int h = size.height() / 2;
    painter.fillRect(0, 0, w, h, QColor(220, 30, 30));
    painter.fillRect(w, 0, size.width() - w, h, QColor(30, 200, 40));
    painter.fillRect(0, h, w, size.height() - h, QColor(20, 40, 210));
    painter.fillRect(w, h, size.width() - w, size.height() - h, QColor(250, 250, 250));
    // Painting has to be finished before the image is read for the conversion.
    painter.end();
    return image.convertToFormat(format);
}

// JPEG is lossy, so colours are compared channel by channel. The tolerance is inclusive and alpha
// is ignored.
bool closeTo(QRgb actual, QRgb expected, int tolerance)
{
    return qAbs(qRed(actual) - qRed(expected)) <= tolerance
        && qAbs(qGreen(actual) - qGreen(expected)) <= tolerance
        && qAbs(qBlue(actual) - qBlue(expected)) <= tolerance;
}

} // namespace

class TestJpeg : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void embeddedPictureIsProgressiveColour_data();
    void embeddedPictureIsProgressiveColour();
    void brokenDataIsAnError_data();
    void brokenDataIsAnError();
    void oversizedPictureIsRefused();
    void encodedPictureDecodesBack_data();
    void encodedPictureDecodesBack();
};

void TestJpeg::embeddedPictureIsProgressiveColour_data()
{
    QTest::addColumn<HelpPage>("page");
    QTest::newRow("popis") << HelpPage::Description;
    QTest::newRow("obrazek") << HelpPage::TileImages;
}

void TestJpeg::embeddedPictureIsProgressiveColour()
{
    QFETCH(HelpPage, page);
    const QByteArray data = resourceBytes(page);
    QVERIFY2(!data.isEmpty(), qPrintable(helpPicturePath(page)));

    // As written in the data: a progressive frame (SOF2) of 870 x 560,
    // three components of eight bits.
    const std::optional<FrameHeader> frame = frameHeader(data);
    // A failed QVERIFY returns from the test, so the optional is not dereferenced when it is
    // empty.
    QVERIFY(frame);
    QCOMPARE(frame->marker, quint8(0xC2));
    QCOMPARE(frame->precision, 8);
    QCOMPARE(frame->width, 870);
    QCOMPARE(frame->height, 560);
    QCOMPARE(frame->components, 3);

    // libjpeg reads the same.
    QString error;
    const std::optional<JpegHeader> header = readJpegHeader(data, &error);
    QVERIFY2(header, qPrintable(error));
    QCOMPARE(header->width, 870);
    QCOMPARE(header->height, 560);
    QCOMPARE(header->components, 3);
    QCOMPARE(header->precision, 8);
    QVERIFY(header->progressive);

    // And the window gets the whole picture, on the page's green.
    const QPixmap picture = helpPicture(page, &error);
    QVERIFY2(!picture.isNull(), qPrintable(error));
    QCOMPARE(picture.size(), QSize(870, 560));
    // A point a little inside the corner, which must lie in the plain background. The limits are
    // loose because decoding need not give back the exact colour.
    const QRgb corner = picture.toImage().pixel(3, 3);
    QVERIFY2(qGreen(corner) > 220 && qRed(corner) < 40 && qBlue(corner) < 40,
             qPrintable(QColor(corner).name()));
}

void TestJpeg::brokenDataIsAnError_data()
{
    QTest::addColumn<QByteArray>("data");
    // Says whether readJpegHeader must succeed on the row. decodeJpeg has to fail on every row,
    // whatever this flag says.
    QTest::addColumn<bool>("headerReadable");

    const QByteArray real = resourceBytes(HelpPage::Description);
    // Catches a resource that did not open, and makes sure that the cuts at 120 bytes and at half
    // really remove something.
    QVERIFY(real.size() > 1000);
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("text") << QByteArray("Tohle není obrázek, jen text.").repeated(20) << false;
    QTest::newRow("start marker, then noise")
        << QByteArray("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00", 11) + QByteArray(300, '\x5A') << false;
    QTest::newRow("cut inside the header") << real.left(120) << false;
    QTest::newRow("cut in half") << real.left(real.size() / 2) << true;
    // Drops the two bytes of the end marker. libjpeg by itself only warns about such data and goes
    // on, so this row holds decodeJpeg to a stricter rule.
    QTest::newRow("end marker missing") << real.chopped(2) << true;
}

// Each broken input ends in an error message, never in exit() or a partly
// grey picture; afterwards a good picture still decodes.
void TestJpeg::brokenDataIsAnError()
{
    QFETCH(QByteArray, data);
    QFETCH(bool, headerReadable);

    QString error;
    QCOMPARE(readJpegHeader(data, &error).has_value(), headerReadable);

    // Cleared so that the check below sees a message from decodeJpeg and not one left by
    // readJpegHeader.
    error.clear();
    QVERIFY(decodeJpeg(data, &error).isNull());
    QVERIFY(!error.isEmpty());

    // The same data through the help layer: its message must carry the Czech prefix and the path
    // passed in.
    QVERIFY(decodeHelpPicture(data, QStringLiteral(":/help/popis.jpg"), &error).isNull());
    QVERIFY2(error.startsWith(QStringLiteral("Obrázek nápovědy nelze načíst: ")), qPrintable(error));
    QVERIFY2(error.contains(QStringLiteral(":/help/popis.jpg")), qPrintable(error));

    error.clear();
    QCOMPARE(decodeJpeg(resourceBytes(HelpPage::TileImages), &error).size(), QSize(870, 560));
    QVERIFY(error.isEmpty());
}

// The size in the frame header is refused before any pixel memory is taken.
void TestJpeg::oversizedPictureIsRefused()
{
    QByteArray data = encodeProgressiveJpeg(quarters(QSize(16, 16), QImage::Format_RGB32), 80);
    const std::optional<FrameHeader> frame = frameHeader(data);
    QVERIFY(frame);
    // offset points at the FF of the marker, so the width is at 7 and 8. Width 16 was 00 10;
    // changing the high byte to 7F makes it 32528.
    data[frame->offset + 7] = char(0x7F);   // width 0x7F10: far over the limit
    data[frame->offset + 8] = char(0x10);

    QString error;
    const std::optional<JpegHeader> header = readJpegHeader(data, &error);
    // Reading the header still succeeds and reports the huge width; the refusal belongs to
    // decodeJpeg.
    QVERIFY2(header, qPrintable(error));
    QCOMPARE(header->width, 0x7F10);
    QVERIFY(decodeJpeg(data, &error).isNull());
    QVERIFY2(error.contains(QStringLiteral("příliš velký")), qPrintable(error));
}

void TestJpeg::encodedPictureDecodesBack_data()
{
    QTest::addColumn<QImage::Format>("format");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("grey");

    // Odd widths: the rows of these formats are padded beyond width * pixel size.
    QTest::newRow("RGB888, odd width") << QImage::Format_RGB888 << QSize(37, 21) << false;
    QTest::newRow("RGB32") << QImage::Format_RGB32 << QSize(64, 48) << false;
    QTest::newRow("ARGB32, odd width") << QImage::Format_ARGB32 << QSize(45, 33) << false;
    // QImage aligns rows to four bytes: 51 grey pixels take a row of 52 bytes, as 37 RGB888 pixels
    // (111 bytes) take 112. Code that ignored the padding would shear the picture.
    QTest::newRow("Grayscale8, odd width") << QImage::Format_Grayscale8 << QSize(51, 17) << true;
}

void TestJpeg::encodedPictureDecodesBack()
{
    QFETCH(QImage::Format, format);
    QFETCH(QSize, size);
    QFETCH(bool, grey);

    const QImage original = quarters(size, format);
    QString error;
    const QByteArray data = encodeProgressiveJpeg(original, 95, &error);
    QVERIFY2(!data.isEmpty(), qPrintable(error));

    const std::optional<JpegHeader> header = readJpegHeader(data, &error);
    QVERIFY2(header, qPrintable(error));
    QCOMPARE(QSize(header->width, header->height), size);
    // Three components are expected for the Grayscale8 row too; its greyness is checked on the
    // decoded pixels below.
    QCOMPARE(header->components, 3);
    QCOMPARE(header->precision, 8);
    QVERIFY(header->progressive);

    const QImage decoded = decodeJpeg(data, &error);
    QVERIFY2(!decoded.isNull(), qPrintable(error));
    QCOMPARE(decoded.size(), size);
    // Brings the source to RGB32, so that a grey original is compared by its grey levels and not
    // by the colours first painted.
    const QImage expected = original.convertToFormat(QImage::Format_RGB32);
    // The middle of each quarter. For 37 x 21 these are (9,5), (27,5), (9,15) and (27,15), well
    // away from the colour edges at x = 18 and y = 10, where compression blurs.
    for (QPoint at : {QPoint(size.width() / 4, size.height() / 4),
                      QPoint(size.width() * 3 / 4, size.height() / 4),
                      QPoint(size.width() / 4, size.height() * 3 / 4),
                      QPoint(size.width() * 3 / 4, size.height() * 3 / 4)}) {
        const QRgb actual = decoded.pixel(at);
        QVERIFY2(closeTo(actual, expected.pixel(at), 14),
                 qPrintable(QStringLiteral("%1 at %2,%3 instead of %4").arg(QColor(actual).name())
                                .arg(at.x()).arg(at.y()).arg(QColor(expected.pixel(at)).name())));
        // Exact equality, unlike the tolerance of 14 above: a grey source must not pick up even a
        // slight tint.
        if (grey)
            QVERIFY(qRed(actual) == qGreen(actual) && qGreen(actual) == qBlue(actual));
    }
}

// QPixmap, which helpPicture returns, needs a GUI application object, so the guiless variant would
// not do here.
QTEST_MAIN(TestJpeg)
#include "tst_jpeg.moc"
