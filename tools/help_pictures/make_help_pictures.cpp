// Draws the program's two help pictures and writes them as progressive JPEGs:
//   popis.jpg    the text page: how the tiles count down and what the buttons do
//   obrazek.jpg  a running tile and the same tile in edit mode, with callouts
// The tiles on the second page are the program's own widgets: a real main
// window is built with a fixed clock, a silent sound output and a store in
// a temporary folder, the "Orc Hero" tile is pressed and grabbed.
//
// Usage: QT_QPA_PLATFORM=offscreen make_help_pictures <output folder>

#include "media/sound/SoundOutput.h"
#include "core/Clock.h"
#include "core/SlotModel.h"
#include "store/SettingsStore.h"
#include "store/StoreDatabase.h"
#include "store/StoreError.h"
#include "ui/Fonts.h"
#include "ui/MessageSink.h"
#include "ui/Services.h"
#include "ui/TForm1.h"
#include "ui/TileWidgets.h"
#include "media/picture/JpegDecoder.h"
#include "jpeg/JpegEncoder.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStyle>
#include <QTemporaryDir>
#include <QTextLayout>
#include <QTimeZone>

#include <cstdio>
#include <ctime>
#include <optional>

namespace {

constexpr QSize PageSize(870, 560);
constexpr int JpegQuality = 92;
const QColor PageGreen(0, 255, 0);
const QColor Ink(0, 0, 0);

// The tiles are shown enlarged, each pixel as a square of TileZoom pixels,
// as a magnifier would show them. (Rendering the window at a larger scale
// instead would not do: MS Sans Serif, the editors' font, is a bitmap font
// of one size, and its letters would stay small while their spacing grew.)
constexpr int TileZoom = 2;

constexpr int OrcHeroSlot = 32;

// ---- Text ------------------------------------------------------------------

QFont pageFont(int pixelSize)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(true);
    font.setPixelSize(pixelSize);
    return font;
}

QFont handFont(int pixelSize)
{
    QFont font(QStringLiteral("Comic Neue"));
    font.setBold(true);
    font.setPixelSize(pixelSize);
    return font;
}

// Czech typesetting keeps a one-letter preposition or conjunction (v, s, z,
// k, o, u, a, i) off the end of a line: it is tied to the next word.
QString tieOneLetterWords(QString text)
{
    static const QRegularExpression oneLetterWord(QStringLiteral("\\b([AaIiKkOoSsUuVvZz]) "),
                                                  QRegularExpression::UseUnicodePropertiesOption);
    return text.replace(oneLetterWord, QStringLiteral("\\1\u00A0"));
}

// Lays `text` out in lines of `width` starting at `top`; returns the height.
// With a painter the lines are drawn at `left`, otherwise only measured.
qreal layoutParagraph(const QString &text, const QFont &font, qreal left, qreal top, qreal width,
                      QPainter *painter = nullptr)
{
    QTextLayout layout(tieOneLetterWords(text), font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    const qreal leading = QFontMetricsF(font).leading();
    qreal height = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        height += leading;
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
    if (painter)
        layout.draw(painter, QPointF(left, top));
    return height;
}

// Paragraphs one under another with a gap of half a line between them.
qreal layoutParagraphs(const QStringList &paragraphs, const QFont &font, const QRectF &box,
                       QPainter *painter = nullptr)
{
    const qreal gap = QFontMetricsF(font).height() * 0.5;
    qreal y = box.top();
    for (const QString &paragraph : paragraphs)
        y += layoutParagraph(paragraph, font, box.left(), y, box.width(), painter) + gap;
    return y - gap - box.top();
}

// The largest page font with which `paragraphs` fit into `box`.
QFont fittingFont(const QStringList &paragraphs, const QRectF &box, int largest)
{
    for (int size = largest; size > 8; --size) {
        if (layoutParagraphs(paragraphs, pageFont(size), box) <= box.height())
            return pageFont(size);
    }
    return pageFont(8);
}

void requireFont(const QFont &font, const QString &family)
{
    const QString actual = QFontInfo(font).family();
    if (actual != family) {
        std::fprintf(stderr, "Warning: font %s is not installed, using %s\n",
                     qPrintable(family), qPrintable(actual));
    }
}

QImage blankPage()
{
    QImage page(PageSize, QImage::Format_RGB32);
    page.fill(PageGreen);
    return page;
}

void preparePainter(QPainter &painter)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setPen(Ink);
}

// ---- First page: the description -----------------------------------------

QStringList descriptionParagraphs()
{
    return {
        QStringLiteral("Stisknutím tlačítka na dlaždici se do registru zapíše čas zabití MVP "
                       "a vypočítá se jeho respawn."),
        QStringLiteral("Začne se odpočítávat zbývající čas (řádek začínající „zbývá“): fáze "
                       "před minimem. Jakmile uplyne minimální doba respawnu, nastane fáze "
                       "minima a celá dlaždice zmodrá. Odpočet pokračuje dál a při nule nastane "
                       "fáze průměru (dlaždice tmavě zelená): čas je teď přesně uprostřed okna "
                       "respawnu."),
        QStringLiteral("Potom se odpočítává tolerance, zobrazená za zbývajícím časem. Při 0 "
                       "nastane fáze maxima: dlaždice je světle zelená a bliká. V tu chvíli "
                       "se MVP s jistotou znovu objevil, jiný hráč ho ale mohl během okna "
                       "respawnu už najít a zabít."),
        QStringLiteral("Druhým stisknutím tlačítka se dlaždice vynuluje a její záznam se "
                       "z registru smaže."),
        QStringLiteral("Tlačítko „Po restartu“ zkrátí průměrnou dobu respawnu všech dlaždic "
                       "na polovinu, kromě dlaždic s pevným respawnem."),
        QStringLiteral("Program lze kdykoli zavřít. Při dalším spuštění se hodnoty znovu "
                       "načtou z registru."),
        QStringLiteral("Tlačítko „Vymazat registr“ smaže z registru všechny informace "
                       "a nastavení."),
        QStringLiteral("Tlačítka dlaždic mají krátkou nápovědu, která se zobrazí, když kurzor "
                       "myši chvíli setrvá nad tlačítkem."),
        QStringLiteral("Čas se zobrazuje s přesností na minuty u náhodného respawnu a na sekundy "
                       "u pevného respawnu. Týká se to jen zobrazení: všechny časy se ukládají "
                       "v sekundách od 1.\u00A0ledna 1970, dlaždice s náhodným respawnem se však "
                       "obnovují jen jednou za minutu."),
    };
}

QImage descriptionPage()
{
    QImage page = blankPage();
    QPainter painter(&page);
    preparePainter(painter);
    const QRectF box = QRectF(QPointF(0, 0), QSizeF(PageSize)).adjusted(24, 20, -24, -20);
    const QStringList paragraphs = descriptionParagraphs();
    const QFont font = fittingFont(paragraphs, box, 22);
    requireFont(font, QStringLiteral("DejaVu Sans"));
    // Centred vertically in the space left over.
    const qreal height = layoutParagraphs(paragraphs, font, box);
    layoutParagraphs(paragraphs, font, box.translated(0, (box.height() - height) / 2), &painter);
    return page;
}

// ---- Callouts that look drawn by hand --------------------------------------

// A line from `from` to `to` with a slight bow and a small tremble, as a pen
// would leave it. The same generator state gives the same line.
QPainterPath wobblyLine(QPointF from, QPointF to, QRandomGenerator &random)
{
    const QLineF line(from, to);
    const QLineF unitNormal = line.normalVector().unitVector();
    const QPointF normal(unitNormal.dx(), unitNormal.dy());
    const qreal bow = (random.bounded(2.0) - 1.0) * 0.07 * line.length();
    const int steps = std::max(4, int(line.length() / 14));

    QList<QPointF> points;
    for (int i = 0; i <= steps; ++i) {
        const qreal t = qreal(i) / steps;
        const qreal tremble = (i == 0 || i == steps) ? 0.0 : (random.bounded(2.0) - 1.0) * 1.3;
        points.append(line.pointAt(t) + normal * (bow * 4 * t * (1 - t) + tremble));
    }
    QPainterPath path(points.first());
    for (int i = 1; i + 1 < points.size(); ++i)
        path.quadTo(points[i], (points[i] + points[i + 1]) / 2);
    path.lineTo(points.last());
    return path;
}

// Two short uneven strokes at the end of `path`.
QPainterPath arrowHead(const QPainterPath &path, QRandomGenerator &random)
{
    const QPointF tip = path.pointAtPercent(1.0);
    const qreal angle = path.angleAtPercent(0.97);  // degrees, counter-clockwise
    QPainterPath head;
    for (int side : {-1, 1}) {
        QLineF barb = QLineF::fromPolar(10.0 + random.bounded(3.0), angle + 180 + side * (26 + random.bounded(6.0)));
        barb.translate(tip);
        head.moveTo(tip);
        head.quadTo((tip + barb.p2()) / 2 + QPointF(random.bounded(1.5), random.bounded(1.5)), barb.p2());
    }
    return head;
}

struct Callout
{
    QString text;
    QRectF box;       // where the text is written (top-left and width; height follows)
    QPointF target;   // what the arrow points at
};

// The point of `box` nearest to `target`, pulled a little towards it.
QPointF lineStart(const QRectF &box, QPointF target)
{
    const QPointF nearest(std::clamp(target.x(), box.left(), box.right()),
                          std::clamp(target.y(), box.top(), box.bottom()));
    QLineF toTarget(nearest, target);
    toTarget.setLength(std::min<qreal>(6, toTarget.length()));
    return toTarget.p2();
}

void drawCallout(QPainter &painter, const Callout &callout, quint32 seed)
{
    QRandomGenerator random(seed);
    const QFont font = handFont(18);
    const int flags = Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop;
    const QString text = tieOneLetterWords(callout.text);
    const QRectF box = QFontMetricsF(font).boundingRect(callout.box, flags, text);

    painter.save();
    painter.setFont(font);
    // A slight tilt, different for each callout.
    painter.translate(box.center());
    painter.rotate(random.bounded(3.0) - 1.5);
    painter.translate(-box.center());
    painter.drawText(box, flags, text);
    painter.restore();

    QLineF shortened(callout.target, lineStart(box, callout.target));
    shortened.setLength(shortened.length() - 3);  // stop just short of the target
    const QPainterPath line = wobblyLine(shortened.p2(), shortened.p1(), random);
    painter.save();
    painter.setPen(QPen(Ink, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(line);
    painter.drawPath(arrowHead(line, random));
    painter.restore();
}

// ---- The tiles, taken from the program's window ----------------------------

// Where a widget's text is drawn inside the tile panel.
QRectF textRect(QWidget *panel, QWidget *widget, const QString &text, Qt::Alignment alignment)
{
    const QSize textSize = widget->fontMetrics().size(Qt::TextSingleLine, text);
    const QRect inWidget = QStyle::alignedRect(widget->layoutDirection(), alignment, textSize,
                                               widget->contentsRect());
    return QRectF(inWidget.translated(widget->mapTo(panel, QPoint(0, 0))));
}

QRectF widgetRect(QWidget *panel, QWidget *widget)
{
    return QRectF(QRect(widget->mapTo(panel, QPoint(0, 0)), widget->size()));
}

QRectF labelText(QWidget *panel, QLabel *label)
{
    return textRect(panel, label, label->text(), label->alignment());
}

// A grabbed tile and the places of its parts, in the grab's pixels.
struct TileShot
{
    QImage picture;
    QList<QRectF> parts;
};

TileShot shoot(TilePanel *panel, const QList<QRectF> &parts)
{
    QImage grabbed = panel->grab().toImage();
    grabbed.setDevicePixelRatio(1.0);
    TileShot shot{grabbed.scaled(grabbed.size() * TileZoom, Qt::IgnoreAspectRatio,
                                 Qt::FastTransformation), {}};
    for (const QRectF &part : parts)
        shot.parts.append(QRectF(part.topLeft() * TileZoom, part.size() * TileZoom));
    return shot;
}

class FixedClock final : public Clock
{
public:
    qint64 now() const override { return m_now; }
    void set(qint64 now) { m_now = now; }

private:
    qint64 m_now = 0;
};

class SilentSound final : public SoundOutput
{
public:
    void playBuiltIn() override {}
    void playFile(const QString &) override {}
};

class PrintedMessages final : public MessageSink
{
public:
    void showMessage(const QString &text) override
    {
        std::fprintf(stderr, "Message: %s\n", qPrintable(text));
    }
    void showError(const QString &text) override
    {
        std::fprintf(stderr, "Error: %s\n", qPrintable(text));
    }
};

struct Tiles
{
    TileShot running;  // parts: kill line, respawn line, name, time left
    TileShot editing;  // parts: name, respawn minutes, "Pevný", hint
};

void expectText(const QString &what, const QString &actual, const QString &expected)
{
    if (actual != expected) {
        std::fprintf(stderr, "Warning: the %s reads \"%s\", expected \"%s\"\n", qPrintable(what),
                     qPrintable(actual), qPrintable(expected));
    }
}

// "Orc Hero" (60 minutes, random respawn) killed at 12:00 and looked at four
// minutes later; then pressed again (reset) and opened for editing.
std::optional<Tiles> captureTiles()
{
    QTemporaryDir storeDir;
    if (!storeDir.isValid())
        return std::nullopt;
    FixedClock clock;
    SilentSound sound;
    PrintedMessages messages;
    StoreDatabase store(storeDir.filePath(QStringLiteral("registr.sqlite")));
    const qint64 killTime = QDateTime(QDate(2025, 3, 14), QTime(12, 0), QTimeZone::utc()).toSecsSinceEpoch();
    clock.set(killTime);

    SettingsStore settings(store);
    SlotModel model(clock);
    TForm1 form(Services{clock, sound, model, settings, messages});
    form.show();
    QCoreApplication::processEvents();

    const int slot = OrcHeroSlot;
    TilePanel *panel = form.panel_[slot];
    expectText(QStringLiteral("tile name"), form.buton_[slot]->text(), QStringLiteral("Orc Hero"));
    form.Kliknuti(form.buton_[slot]);
    clock.set(killTime + qint64(4) * 60);
    form.Timer1Timer(nullptr);
    QCoreApplication::processEvents();
    expectText(QStringLiteral("kill line"), form.zabit_[slot]->text(), QStringLiteral("zabit 12:00"));
    expectText(QStringLiteral("respawn line"), form.spawn_[slot]->text(), QStringLiteral("spawn 13:00 ~ 13:30"));
    expectText(QStringLiteral("time left"), form.zbyva_[slot]->text(), QStringLiteral("zbývá 00:56 ~ 01:26"));

    Tiles tiles;
    tiles.running = shoot(panel, {
        labelText(panel, form.zabit_[slot]),
        labelText(panel, form.spawn_[slot]),
        textRect(panel, form.buton_[slot], form.buton_[slot]->text(), Qt::AlignCenter),
        labelText(panel, form.zbyva_[slot]),
    });

    form.Kliknuti(form.buton_[slot]);   // the second press resets the tile
    form.Menu->setPopupComponent(form.buton_[slot]);
    form.Uprav(nullptr);
    QCoreApplication::processEvents();
    tiles.editing = shoot(panel, {
        widgetRect(panel, form.e_jmeno_[slot]),
        widgetRect(panel, form.e_respawn_[slot]),
        widgetRect(panel, form.e_box_[slot]),
        widgetRect(panel, form.e_napoveda_[slot]),
    });
    return tiles;
}

// ---- Second page: the tiles ------------------------------------------------

// A thin dark frame around the tile so it stands apart from the page.
QRectF drawTile(QPainter &painter, const TileShot &shot, QPointF topLeft)
{
    const QRectF place(topLeft, QSizeF(shot.picture.size()));
    painter.drawImage(place.topLeft(), shot.picture);
    painter.save();
    painter.setPen(QPen(QColor(40, 40, 40), 1));
    painter.drawRect(place.adjusted(-0.5, -0.5, 0.5, 0.5));
    painter.restore();
    return place;
}

QRectF partOf(const TileShot &shot, const QRectF &place, int index)
{
    return shot.parts.value(index).translated(place.topLeft());
}

QPointF leftMiddle(const QRectF &r) { return QPointF(r.left(), r.center().y()); }
QPointF rightMiddle(const QRectF &r) { return QPointF(r.right(), r.center().y()); }
QPointF bottomMiddle(const QRectF &r) { return QPointF(r.center().x(), r.bottom()); }

// Callouts go left of the tile (x 14 to 154), right of it (x 434 to 564)
// and above or below it; the notes column starts at x 580.
void drawRunningTile(QPainter &painter, const TileShot &shot, QPointF topLeft)
{
    const QRectF place = drawTile(painter, shot, topLeft);
    const QRectF kill = partOf(shot, place, 0);
    const QRectF respawn = partOf(shot, place, 1);
    const QRectF name = partOf(shot, place, 2);
    const QRectF left = partOf(shot, place, 3);
    const QList<Callout> callouts = {
        {QStringLiteral("čas zabití"), QRectF(14, place.top() - 40, 140, 0), leftMiddle(kill)},
        {QStringLiteral("kdy se MVP znovu objeví"), QRectF(place.right() + 20, respawn.top() - 6, 130, 0),
         rightMiddle(respawn) + QPointF(2, 0)},
        {QStringLiteral("jméno MVP"), QRectF(14, name.center().y() + 16, 140, 0), leftMiddle(name)},
        {QStringLiteral("kolik času zbývá do respawnu"),
         QRectF(place.left() + 40, place.bottom() + 22, 300, 0), bottomMiddle(left)},
    };
    quint32 seed = 11;
    for (const Callout &callout : callouts)
        drawCallout(painter, callout, seed++);
}

void drawEditingTile(QPainter &painter, const TileShot &shot, QPointF topLeft)
{
    const QRectF place = drawTile(painter, shot, topLeft);
    const QRectF name = partOf(shot, place, 0);
    const QRectF respawn = partOf(shot, place, 1);
    const QRectF fixed = partOf(shot, place, 2);
    const QRectF hint = partOf(shot, place, 3);
    const QList<Callout> callouts = {
        {QStringLiteral("úprava jména MVP"), QRectF(8, place.top() - 26, 150, 0), leftMiddle(name)},
        {QStringLiteral("doba respawnu v minutách"), QRectF(14, respawn.center().y() + 12, 140, 0),
         leftMiddle(respawn)},
        {QStringLiteral("zaškrtnuto: respawn bez rozptylu (tolerance 0)"),
         QRectF(place.right() + 20, fixed.center().y() - 28, 130, 0), rightMiddle(fixed)},
        {QStringLiteral("úprava krátké nápovědy, která se zobrazí, když je myš nad tlačítkem"),
         QRectF(place.left() - 40, place.bottom() + 20, 370, 0), bottomMiddle(hint)},
    };
    quint32 seed = 31;
    for (const Callout &callout : callouts)
        drawCallout(painter, callout, seed++);
}

QStringList editingNotes()
{
    return {
        QStringLiteral("– Pravým kliknutím na dlaždici se otevře nabídka."),
        QStringLiteral("– „Upravit“ zobrazí skrytá nastavení dlaždice."),
        QStringLiteral("– „Uložit“ uloží nastavení dlaždice do registru."),
        QStringLiteral("– „Původní“ obnoví výchozí nastavení dlaždice."),
        QStringLiteral("– Čas lze nastavit od 1 do 1440 minut."),
        QStringLiteral("– Zaškrtnutím „Pevný“ bude tolerance 0."),
        QStringLiteral("– Budík zvoní, jen když je zaškrtnuté aspoň jedno políčko pod "
                       "„Čas zvonění:“."),
        QStringLiteral("– Když u pevného respawnu zbývají už jen 2 minuty, dlaždice změní "
                       "barvu na tmavě zelenou (jako ve fázi průměru)."),
    };
}

// The heading, then each note with the dash hanging in the margin.
void drawEditingNotes(QPainter &painter, const QRectF &box)
{
    const QFont font = pageFont(15);
    const QString heading = QStringLiteral("Každou dlaždici lze upravit:");
    const qreal gap = QFontMetricsF(font).height() * 0.35;
    qreal y = box.top() + layoutParagraph(heading, font, box.left(), box.top(), box.width(), &painter) + gap;
    const qreal indent = QFontMetricsF(font).horizontalAdvance(QStringLiteral("– "));
    for (const QString &note : editingNotes()) {
        const QString dash = note.left(2);
        layoutParagraph(dash, font, box.left(), y, indent, &painter);
        y += layoutParagraph(note.mid(2), font, box.left() + indent, y, box.width() - indent, &painter) + gap;
    }
}

QImage tilePage(const Tiles &tiles)
{
    QImage page = blankPage();
    QPainter painter(&page);
    preparePainter(painter);
    drawRunningTile(painter, tiles.running, QPointF(160, 58));
    drawEditingTile(painter, tiles.editing, QPointF(160, 322));
    drawEditingNotes(painter, QRectF(580, 24, 272, 520));
    return page;
}

// ---- Output ----------------------------------------------------------------

bool writePicture(const QImage &page, const QString &path)
{
    QString error;
    const QByteArray jpeg = encodeProgressiveJpeg(page, JpegQuality, &error);
    const std::optional<JpegHeader> header = readJpegHeader(jpeg, &error);
    if (!header || header->width != PageSize.width() || header->height != PageSize.height()
        || header->components != 3 || header->precision != 8 || !header->progressive) {
        std::fprintf(stderr, "%s: the encoded picture is not as intended %s\n", qPrintable(path),
                     qPrintable(error));
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(jpeg) != jpeg.size() || !file.commit()) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(path), qPrintable(file.errorString()));
        return false;
    }
    std::printf("%s: %lld bytes\n", qPrintable(path), static_cast<long long>(jpeg.size()));
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    // The window shows times in local time: make 12:00 UTC read 12:00.
    qputenv("TZ", "UTC");
    tzset();
    qputenv("QT_SCALE_FACTOR", "1");   // one window pixel per picture pixel before the zoom
    QApplication app(argc, argv);
    installDesignLook();   // the fonts and style the program sets up

    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 2) {
        std::fprintf(stderr, "Usage: QT_QPA_PLATFORM=offscreen %s <output folder>\n",
                     qPrintable(arguments.value(0)));
        return 2;
    }
    const QDir output(arguments.at(1));
    requireFont(handFont(18), QStringLiteral("Comic Neue"));

    if (!writePicture(descriptionPage(), output.filePath(QStringLiteral("popis.jpg"))))
        return 1;
    std::optional<Tiles> tiles;
    try {
        tiles = captureTiles();
    } catch (const StoreError &error) {
        std::fprintf(stderr, "Store: %s\n", qPrintable(error.message()));
    }
    if (!tiles) {
        std::fprintf(stderr, "The tiles could not be captured\n");
        return 1;
    }
    if (!writePicture(tilePage(*tiles), output.filePath(QStringLiteral("obrazek.jpg"))))
        return 1;
    return 0;
}
