// The baseline the program's start-up, memory and idle cost are compared
// with: a plain Qt window of the same size holding the same widget tree as
// the program's window (56 tiles of nine widgets each, the option column,
// the two hidden help pictures, the popup menu and the timers), with the same
// fonts and style, but no logic and no store. Whatever the program costs
// beyond this is the cost of its own code.

#include <QAction>
#include <QApplication>
#include <QCheckBox>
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

void makeTile(QWidget *window, int index)
{
    const QString n = QString::number(index);
    const int column = index % Columns;
    const int row = index / Columns;
    QFrame *panel = makePanel(window, QRect(8 + TileWidth * column, 10 + TileHeight * row, TileWidth, TileHeight));

    const QFont labelFont = pixelFont("Tahoma", 11);
    const QRect labelRects[] = {QRect(36, 6, 58, 13), QRect(12, 20, 106, 13), QRect(12, 56, 104, 13)};
    for (const QRect &rect : labelRects) {
        auto *label = new QLabel(panel);
        label->setFont(labelFont);
        label->setGeometry(rect);
        label->hide();
    }

    auto *button = new QPushButton(QStringLiteral("Boss ") + n, panel);
    button->setFlat(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setFont(pixelFont("Comic Sans MS", 13));
    button->setToolTip(QStringLiteral("Large / Brute / Shadow 3 / 1 008 420 HP // 60 minut"));
    button->setGeometry(4, 4, 119, 75);

    auto *name = new QLineEdit(QStringLiteral("Boss ") + n, panel);
    name->setMaxLength(17);
    name->setGeometry(13, 5, 100, name->sizeHint().height());
    auto *respawn = new QSpinBox(panel);
    respawn->setRange(1, 1440);
    respawn->setValue(60);
    respawn->setGeometry(10, 30, 50, respawn->sizeHint().height());
    auto *fixed = new QCheckBox(QStringLiteral("Pevný"), panel);
    fixed->setGeometry(60, 35, 50, qMax(13, fixed->sizeHint().height()));
    auto *hint = new QLineEdit(QStringLiteral("Large / Brute / Shadow 3 / 1 008 420 HP // 60 minut"), panel);
    hint->setMaxLength(150);
    hint->setGeometry(5, 57, 115, hint->sizeHint().height());
    hint->setCursorPosition(0);
    for (QWidget *editor : {static_cast<QWidget *>(name), static_cast<QWidget *>(respawn),
                            static_cast<QWidget *>(fixed), static_cast<QWidget *>(hint)})
        editor->hide();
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
    for (int index = 0; index < TileCount; ++index)
        makeTile(&window, index);

    auto *menu = new QMenu(&window);
    menu->addAction(QStringLiteral("Upravit"));
    menu->addAction(QStringLiteral("Uložit"));
    menu->addAction(QStringLiteral("Původní"));

    // The same timers, firing into nothing.
    for (int interval : {60000, 500, 1000}) {
        auto *timer = new QTimer(&window);
        timer->start(interval);
    }

    window.show();
    return app.exec();
}
