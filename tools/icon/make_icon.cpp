// Paints Quorvantel's application icon and writes it as PNG files.
//
// The motif: two crossed swords behind a gold-rimmed clock whose red sector
// shows the time left until a boss comes back. Everything is drawn in a
// 256 x 256 design grid and scaled to the requested size, so the 48 px window
// icon and the 256 px hicolor icon come from one drawing. resources/quorvantel.svg
// is the same drawing written out by hand with the same coordinates; when
// changing a shape or a colour here, change it there too.
//
// Usage: make_icon [OUTPUT_DIR]   (default: the current directory)
// Writes OUTPUT_DIR/quorvantel.png (48 x 48) and OUTPUT_DIR/quorvantel-256.png.

#include <QColor>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPolygonF>
#include <QRadialGradient>
#include <QString>
#include <QTextStream>

#include <cmath>
#include <cstdio>

namespace {

constexpr double kGrid = 256.0;                 // design grid, as in the SVG viewBox
constexpr QPointF kCentre{128.0, 128.0};

// Palette, shared with the SVG.
const QColor kOutline{0x1f, 0x1a, 0x17};
const QColor kBladeLight{0xf4, 0xf6, 0xf8};
const QColor kBladeDark{0x8c, 0x97, 0xa3};
const QColor kFuller{0x5f, 0x69, 0x74};
const QColor kGoldLight{0xf7, 0xd3, 0x5c};
const QColor kGoldDark{0xa8, 0x74, 0x0f};
const QColor kGrip{0x6b, 0x3e, 0x1f};
const QColor kFace{0xfb, 0xf4, 0xe2};
const QColor kFaceShade{0xe6, 0xd9, 0xb8};
const QColor kSector{0xc6, 0x28, 0x28};
const QColor kInk{0x2a, 0x23, 0x20};

constexpr double kOutlineWidth = 6.0;           // about 1.1 px at 48 px

QPen outlinePen(double width = kOutlineWidth)
{
    QPen pen(kOutline, width);
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setCapStyle(Qt::RoundCap);
    return pen;
}

// One sword drawn pointing straight up with its axis on x = 0; the caller
// rotates the painter so that the two swords cross at the clock's centre.
// Only the tip and the hilt show around the clock, so the blade is long.
void paintSword(QPainter &p)
{
    // Blade: parallel edges, then a point.
    const QPolygonF blade{
        QPointF(-10, 80), QPointF(-10, -100), QPointF(0, -124),
        QPointF(10, -100), QPointF(10, 80)};
    QLinearGradient steel(QPointF(-10, 0), QPointF(10, 0));
    steel.setColorAt(0.0, kBladeLight);
    steel.setColorAt(0.55, kBladeLight);
    steel.setColorAt(1.0, kBladeDark);
    p.setPen(outlinePen());
    p.setBrush(steel);
    p.drawPolygon(blade);

    // Fuller: the groove down the middle of the blade.
    QPen fuller(kFuller, 3.0);
    fuller.setCapStyle(Qt::RoundCap);
    p.setPen(fuller);
    p.drawLine(QPointF(0, 76), QPointF(0, -96));

    QLinearGradient gold(QPointF(0, 78), QPointF(0, 92));
    gold.setColorAt(0.0, kGoldLight);
    gold.setColorAt(1.0, kGoldDark);

    // Grip, drawn before the guard so the guard covers its top end.
    p.setPen(outlinePen());
    p.setBrush(kGrip);
    p.drawRect(QRectF(-7, 88, 14, 24));

    // Crossguard.
    p.setBrush(gold);
    p.drawRoundedRect(QRectF(-30, 78, 60, 12), 5, 5);

    // Pommel.
    QRadialGradient pommel(QPointF(-3, 117), 12);
    pommel.setColorAt(0.0, kGoldLight);
    pommel.setColorAt(1.0, kGoldDark);
    p.setBrush(pommel);
    p.drawEllipse(QPointF(0, 120), 10, 10);
}

// A point on a circle around the clock's centre; angle in degrees measured
// clockwise from twelve o'clock, as on a clock face.
QPointF onDial(double radius, double degrees)
{
    const double rad = degrees * M_PI / 180.0;
    return {kCentre.x() + radius * std::sin(rad), kCentre.y() - radius * std::cos(rad)};
}

void paintClock(QPainter &p)
{
    constexpr double kRim = 78.0;
    constexpr double kFaceRadius = 64.0;
    constexpr double kSectorRadius = 52.0;
    constexpr double kSectorEnd = 120.0;        // from twelve to four o'clock

    // Rim.
    QLinearGradient rim(QPointF(128, 50), QPointF(128, 206));
    rim.setColorAt(0.0, kGoldLight);
    rim.setColorAt(1.0, kGoldDark);
    p.setPen(outlinePen());
    p.setBrush(rim);
    p.drawEllipse(kCentre, kRim, kRim);

    // Face, slightly shaded towards the bottom right.
    QRadialGradient face(QPointF(112, 110), 80);
    face.setColorAt(0.0, kFace);
    face.setColorAt(0.7, kFace);
    face.setColorAt(1.0, kFaceShade);
    p.setPen(outlinePen(4.0));
    p.setBrush(face);
    p.drawEllipse(kCentre, kFaceRadius, kFaceRadius);

    // Remaining time: a red sector from twelve o'clock to the minute hand.
    QPainterPath sector;
    sector.moveTo(kCentre);
    sector.lineTo(onDial(kSectorRadius, 0));
    // Qt measures arcs counter-clockwise from three o'clock.
    sector.arcTo(QRectF(kCentre.x() - kSectorRadius, kCentre.y() - kSectorRadius,
                        2 * kSectorRadius, 2 * kSectorRadius),
                 90.0, -kSectorEnd);
    sector.closeSubpath();
    QColor sectorFill = kSector;
    sectorFill.setAlphaF(0.85);
    p.setPen(Qt::NoPen);
    p.setBrush(sectorFill);
    p.drawPath(sector);

    // Hour marks: long and thick at 12, 3, 6 and 9, short elsewhere.
    for (int hour = 0; hour < 12; ++hour) {
        const bool quarter = hour % 3 == 0;
        QPen tick(kInk, quarter ? 7.0 : 4.0);
        tick.setCapStyle(Qt::RoundCap);
        p.setPen(tick);
        p.drawLine(onDial(quarter ? 44.0 : 50.0, hour * 30.0),
                   onDial(58.0, hour * 30.0));
    }

    // Hands: the hour hand near ten, the minute hand at the sector's edge.
    QPen hourHand(kInk, 9.0);
    hourHand.setCapStyle(Qt::RoundCap);
    p.setPen(hourHand);
    p.drawLine(kCentre, onDial(32.0, 310.0));
    QPen minuteHand(kInk, 6.0);
    minuteHand.setCapStyle(Qt::RoundCap);
    p.setPen(minuteHand);
    p.drawLine(kCentre, onDial(48.0, kSectorEnd));

    // Centre cap.
    p.setPen(outlinePen(3.0));
    p.setBrush(kGoldLight);
    p.drawEllipse(kCentre, 7.0, 7.0);
}

QImage paintIcon(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);

    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / kGrid, size / kGrid);

    for (double angle : {45.0, -45.0}) {
        p.save();
        p.translate(kCentre);
        p.rotate(angle);
        paintSword(p);
        p.restore();
    }
    paintClock(p);
    p.end();

    // Straight (non-premultiplied) alpha: PNG stores RGBA that way.
    return image.convertToFormat(QImage::Format_ARGB32);
}

bool writeIcon(const QDir &dir, const QString &name, int size)
{
    const QString path = dir.filePath(name);
    const QImage image = paintIcon(size);
    if (!image.save(path, "PNG")) {
        std::fprintf(stderr, "make_icon: cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s (%d x %d)\n", qPrintable(path), size, size);
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    // No window is ever shown; the offscreen platform needs no display.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    const QStringList args = QGuiApplication::arguments();
    if (args.size() > 2) {
        std::fprintf(stderr, "usage: make_icon [OUTPUT_DIR]\n");
        return 2;
    }
    const QDir dir(args.size() == 2 ? args.at(1) : QStringLiteral("."));
    if (!dir.exists()) {
        std::fprintf(stderr, "make_icon: no such directory: %s\n", qPrintable(dir.path()));
        return 1;
    }

    const bool ok = writeIcon(dir, QStringLiteral("quorvantel.png"), 48)
                    && writeIcon(dir, QStringLiteral("quorvantel-256.png"), 256);
    return ok ? 0 : 1;
}
