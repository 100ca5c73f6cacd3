// The baseline the program's start-up, memory and idle cost are compared
// with: a plain Qt window of the same size holding the widgets the program's
// window shows (56 tiles of a panel, three labels and a button each, the
// option column, the two hidden help pictures and the popup menu), with the
// same fonts and style, but no store. The program makes a tile's four
// editors only when the tile is first edited, so the baseline makes none.
//
//   quorvantel_baseline [--tiles FILE]
//
// FILE (bench_make_store --plan writes it) names the running tiles, one a
// line: "SLOT KILL_TIME RESPAWN_MINUTES FIXED(0|1)". The baseline shows what
// the program shows for them, on the same ticks: the three texts (kill time,
// respawn window, time left) and the stage colour; the time left of a random
// tile is updated every 60 s, of a fixed one every second, and a tile past its
// respawn blinks every 500 ms. Each timer runs only while a tile needs it, as
// the program's do. Whatever the program costs beyond this is the cost of its
// own code.

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QStyleFactory>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>

namespace {

constexpr int TileCount = 56;
constexpr int Columns = 7;
constexpr int TileWidth = 127;
constexpr int TileHeight = 83;

// The same fonts as the program's window: Debian's metric-compatible Tahoma
// and MS Sans Serif, Comic Neue for the tile captions, and the Fusion style.
// Loading them is part of the look, not of the program's logic, so the
// baseline pays for it too.
void installLook()
{
    static const char *const fonts[] = {
        "/usr/share/wine/fonts/tahoma.ttf",
        "/usr/share/wine/fonts/tahomabd.ttf",
        "/usr/share/wine/fonts/ms_sans_serif.ttf",
    };
    bool loaded = true;
    for (const char *path : fonts) {
        if (!QFile::exists(QLatin1String(path)) || QFontDatabase::addApplicationFont(QLatin1String(path)) < 0)
            loaded = false;
    }
    if (!loaded) {
        QFont::insertSubstitution(QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans"));
        QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("DejaVu Sans"));
    }
    QFont::insertSubstitution(QStringLiteral("Comic Sans MS"), QStringLiteral("Comic Neue"));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
}

QFont pixelFont(const char *family, int pixels)
{
    QFont font(QString::fromLatin1(family));
    font.setPixelSize(pixels);
    return font;
}

QFrame *makePanel(QWidget *parent, const QRect &geometry)
{
    auto *panel = new QFrame(parent);
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setLineWidth(2);
    panel->setAutoFillBackground(true);
    panel->setGeometry(geometry);
    return panel;
}

// Panel colours, as 0xRRGGBB: counting, minimum reached, average reached,
// past the maximum (blinking with the button face).
constexpr QRgb Running = 0xFFCC00;
constexpr QRgb MinimumReached = 0x77CCCC;
constexpr QRgb AverageReached = 0x99CC33;
constexpr QRgb MaximumReached = 0xCCFF00;

struct Tile
{
    QFrame *panel = nullptr;
    QLabel *kill = nullptr;
    QLabel *window = nullptr;
    QLabel *left = nullptr;
    bool running = false;
    bool fixed = false;
    bool blinking = false;
    bool averageReached = false;
    qint64 spawnTime = 0;  // the average (random) or exact (fixed) moment
    qint64 tolerance = 0;  // half-width of a random window
    std::optional<QRgb> colour;  // none: the button face
};

void setColour(Tile &tile, std::optional<QRgb> colour)
{
    if (tile.colour == colour)
        return;
    tile.colour = colour;
    QPalette palette = tile.panel->palette();
    palette.setColor(QPalette::Window, colour ? QColor(*colour) : QApplication::palette().color(QPalette::Button));
    tile.panel->setPalette(palette);
}

void setText(QLabel *label, const QString &text)
{
    if (label->text() == text)
        return;
    label->setText(text);
    if (label->size() != label->sizeHint())
        label->resize(label->sizeHint());
}

QString duration(qint64 seconds, bool withSeconds)
{
    const qint64 d = qMax<qint64>(seconds, 0);
    QString text = QStringLiteral("%1:%2").arg(d / 3600, 2, 10, QLatin1Char('0')).arg((d / 60) % 60, 2, 10, QLatin1Char('0'));
    if (withSeconds)
        text += QStringLiteral(":%1").arg(d % 60, 2, 10, QLatin1Char('0'));
    return text;
}

QString timeOfDay(qint64 moment, bool withSeconds)
{
    return QDateTime::fromSecsSinceEpoch(moment).toString(withSeconds ? QStringLiteral("HH:mm:ss")
                                                                       : QStringLiteral("HH:mm"));
}

// The time left and the colour of a running tile at `now`; a tile past its
// respawn starts blinking.
void showCountdown(Tile &tile, qint64 now)
{
    const QString prefix = QStringLiteral("zbývá ");
    if (tile.fixed) {
        const qint64 remaining = tile.spawnTime - now;
        setText(tile.left, prefix + duration(remaining, true));
        if (remaining <= 0) {
            tile.blinking = true;
            setColour(tile, MaximumReached);
        } else if (remaining <= 120) {
            setColour(tile, AverageReached);
        }
        return;
    }
    const qint64 toMinimum = tile.spawnTime - tile.tolerance - now;
    const qint64 toAverage = tile.spawnTime - now;
    const qint64 toMaximum = tile.spawnTime + tile.tolerance - now;
    const QString maximum = duration(toMaximum, false);
    if (toMinimum >= 60) {
        setText(tile.left, prefix + duration(toAverage, false) + QStringLiteral(" ~ ") + maximum);
    } else if (toAverage >= 60) {
        setText(tile.left, prefix + duration(toAverage, false) + QStringLiteral(" ~ ") + maximum);
        setColour(tile, MinimumReached);
    } else if (toMaximum >= 60) {
        // "~" on the tick that reaches the average, "+-" on those after it.
        setText(tile.left, prefix + (tile.averageReached ? QStringLiteral("00:00 +- ") : QStringLiteral("00:00 ~ "))
                               + maximum);
        tile.averageReached = true;
        setColour(tile, AverageReached);
    } else {
        setText(tile.left, prefix + QStringLiteral("00:00"));
        tile.blinking = true;
        setColour(tile, MaximumReached);
    }
}

QLabel *makeLabel(QFrame *panel, const QRect &geometry, QRgb colour)
{
    auto *label = new QLabel(panel);
    label->setFont(pixelFont("Tahoma", 11));
    label->setGeometry(geometry);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(colour));
    label->setPalette(palette);
    label->hide();
    return label;
}

Tile makeTile(QWidget *window, int index)
{
    const QString n = QString::number(index);
    const int column = index % Columns;
    const int row = index / Columns;
    Tile tile;
    tile.panel = makePanel(window, QRect(8 + TileWidth * column, 10 + TileHeight * row, TileWidth, TileHeight));
    // Labels first, so the button lies above them.
    tile.kill = makeLabel(tile.panel, QRect(36, 6, 58, 13), 0x000000);
    tile.window = makeLabel(tile.panel, QRect(12, 20, 106, 13), 0x000080);
    tile.left = makeLabel(tile.panel, QRect(12, 56, 104, 13), 0x800000);

    auto *button = new QPushButton(QStringLiteral("Boss ") + n, tile.panel);
    button->setFlat(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setFont(pixelFont("Comic Sans MS", 13));
    button->setToolTip(QStringLiteral("Large / Brute / Shadow 3 / 1 008 420 HP // 60 minut"));
    button->setGeometry(4, 4, 119, 75);
    return tile;
}

// Starts a running tile as the program restores it: sunken panel, the three
// texts shown, the stage of the present.
void startTile(Tile &tile, qint64 killTime, int respawnMinutes, bool fixed, qint64 now)
{
    tile.running = true;
    tile.fixed = fixed;
    const qint64 seconds = qint64(respawnMinutes) * 60;
    tile.spawnTime = killTime + seconds;
    tile.tolerance = fixed ? 0 : seconds / 2;
    tile.panel->setFrameShadow(QFrame::Sunken);
    setColour(tile, Running);
    if (fixed) {
        tile.kill->move(30, tile.kill->y());
        tile.window->move(25, tile.window->y());
        tile.left->move(25, tile.left->y());
    }
    setText(tile.kill, QStringLiteral("zabit ") + timeOfDay(killTime, fixed));
    setText(tile.window, fixed ? QStringLiteral("spawn ") + timeOfDay(tile.spawnTime, true)
                               : QStringLiteral("spawn ") + timeOfDay(tile.spawnTime, false) + QStringLiteral(" ~ ")
                                     + timeOfDay(tile.spawnTime + tile.tolerance, false));
    showCountdown(tile, now);
    for (QLabel *label : {tile.kill, tile.window, tile.left})
        label->show();
}

// Reads the running tiles of `path` into `tiles`; false (with a message) on
// a line that is not "SLOT KILL_TIME RESPAWN_MINUTES FIXED".
bool startTiles(const QString &path, std::array<Tile, TileCount> &tiles, qint64 now)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "quorvantel_baseline: cannot read %s\n", qPrintable(path));
        return false;
    }
    int lineNumber = 0;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine(256).trimmed();
        ++lineNumber;
        if (line.isEmpty())
            continue;
        const QList<QByteArray> fields = line.split(' ');
        bool ok[4] = {};
        const int slot = fields.size() == 4 ? fields[0].toInt(&ok[0]) : -1;
        const qint64 killTime = fields.size() == 4 ? fields[1].toLongLong(&ok[1]) : 0;
        const int respawn = fields.size() == 4 ? fields[2].toInt(&ok[2]) : 0;
        const int fixed = fields.size() == 4 ? fields[3].toInt(&ok[3]) : -1;
        if (!(ok[0] && ok[1] && ok[2] && ok[3]) || slot < 0 || slot >= TileCount || respawn < 0 || respawn > 1440
            || (fixed != 0 && fixed != 1)) {
            std::fprintf(stderr, "quorvantel_baseline: %s:%d: not \"SLOT KILL_TIME RESPAWN_MINUTES FIXED\"\n",
                         qPrintable(path), lineNumber);
            return false;
        }
        startTile(tiles[slot], killTime, respawn, fixed == 1, now);
    }
    return true;
}

QPushButton *makeButton(QWidget *parent, const QRect &geometry, const QString &caption)
{
    auto *button = new QPushButton(caption, parent);
    button->setGeometry(geometry);
    button->setToolTip(caption);
    return button;
}

QCheckBox *makeCheckBox(QWidget *parent, const QRect &geometry, const QString &caption)
{
    auto *box = new QCheckBox(caption, parent);
    box->setGeometry(geometry);
    box->setToolTip(caption);
    return box;
}

void makeOptionColumn(QWidget *window)
{
    QFrame *options = makePanel(window, QRect(910, 14, 121, 385));
    auto *ringTime = new QLabel(QStringLiteral("Čas zvonění:"), options);
    ringTime->setGeometry(12, 212, 62, 13);
    ringTime->setEnabled(false);
    makeCheckBox(options, QRect(10, 236, 97, 17), QStringLiteral("minimální doba"))->setEnabled(false);
    QCheckBox *average = makeCheckBox(options, QRect(10, 264, 97, 17), QStringLiteral("průměrná doba"));
    average->setChecked(true);
    average->setEnabled(false);
    makeCheckBox(options, QRect(10, 290, 97, 17), QStringLiteral("maximální doba"))->setEnabled(false);
    makeButton(options, QRect(40, 316, 37, 25), QStringLiteral("Ulož"))->setEnabled(false);

    makeButton(window, QRect(928, 64, 83, 25), QStringLiteral("Vymazat registr"));
    makeCheckBox(window, QRect(926, 110, 51, 17), QStringLiteral("Budík"));
    makeButton(window, QRect(921, 160, 99, 25), QStringLiteral("Nahrát vlastní zvuk"))->setEnabled(false);
    makeCheckBox(window, QRect(926, 136, 77, 17), QStringLiteral("Vlastní zvuk"))->setEnabled(false);
    makeButton(window, QRect(932, 190, 73, 25), QStringLiteral("Přehrát"))->setEnabled(false);
    makeButton(window, QRect(934, 364, 75, 25), QStringLiteral("Nápověda"));
    makeButton(window, QRect(932, 26, 75, 25), QStringLiteral("Po restartu"));
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    installLook();
    const QStringList args = QApplication::arguments();
    const qsizetype tilesAt = args.indexOf(QStringLiteral("--tiles"));
    if ((tilesAt > 0 && tilesAt + 1 >= args.size()) || (tilesAt < 0 && args.size() > 1)) {
        std::fputs("usage: quorvantel_baseline [--tiles FILE]\n", stderr);
        return 2;
    }

    QWidget window;
    window.setWindowTitle(QStringLiteral("Quorvantel baseline"));
    window.setFixedSize(1044, 674);
    window.move(256, 237);
    window.setAutoFillBackground(true);
    window.setFont(pixelFont("MS Sans Serif", 11));

    // The two help pictures lie below the tiles and stay hidden.
    for (int i = 0; i < 2; ++i) {
        auto *picture = new QLabel(&window);
        picture->setGeometry(18, 18, 871, 565);
        picture->hide();
    }
    makeOptionColumn(&window);
    std::array<Tile, TileCount> tiles;
    for (int index = 0; index < TileCount; ++index)
        tiles[index] = makeTile(&window, index);
    if (tilesAt > 0 && !startTiles(args[tilesAt + 1], tiles, QDateTime::currentSecsSinceEpoch()))
        return 2;

    auto *menu = new QMenu(&window);
    menu->addAction(QStringLiteral("Upravit"));
    menu->addAction(QStringLiteral("Uložit"));
    menu->addAction(QStringLiteral("Původní"));

    // The program's three tile timers, with its intervals and timer types.
    QTimer randomTimer;
    randomTimer.setInterval(60000);
    QTimer fixedTimer;
    fixedTimer.setInterval(1000);
    fixedTimer.setTimerType(Qt::PreciseTimer);
    QTimer blinkTimer;
    blinkTimer.setInterval(500);
    blinkTimer.setTimerType(Qt::PreciseTimer);
    const auto counting = [&tiles](bool fixed) {
        return std::any_of(tiles.begin(), tiles.end(),
                           [fixed](const Tile &t) { return t.running && !t.blinking && t.fixed == fixed; });
    };
    // Each timer runs while some tile needs it; a running one keeps its phase.
    const auto schedule = [&] {
        const auto run = [](QTimer &timer, bool needed) {
            if (needed && !timer.isActive())
                timer.start();
            else if (!needed)
                timer.stop();
        };
        run(randomTimer, counting(false));
        run(fixedTimer, counting(true));
        run(blinkTimer, std::any_of(tiles.begin(), tiles.end(), [](const Tile &t) { return t.blinking; }));
    };
    const auto tick = [&](bool fixed) {
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        for (Tile &tile : tiles) {
            if (tile.running && !tile.blinking && tile.fixed == fixed)
                showCountdown(tile, now);
        }
        schedule();
    };
    QObject::connect(&randomTimer, &QTimer::timeout, &window, [&] { tick(false); });
    QObject::connect(&fixedTimer, &QTimer::timeout, &window, [&] { tick(true); });
    QObject::connect(&blinkTimer, &QTimer::timeout, &window, [&] {
        for (Tile &tile : tiles) {
            if (tile.blinking)
                setColour(tile, tile.colour ? std::nullopt : std::optional<QRgb>(MaximumReached));
        }
    });
    schedule();

    window.show();
    return app.exec();
}
