#include "support/TestSupport.h"

#include "ui/TileWidgets.h"

#include <QBackingStore>
#include <QLineEdit>
#include <QPaintEvent>
#include <QTest>
#include <QTimer>


// How the tiles reach the screen: each panel paints its labels and button in
// one pass and repaints only what changed; a blinking tile is copied from
// pictures (its face and bevels from one shared by the tiles that look alike,
// its texts from its own, one per colour). What is on the screen (the
// window's backing store) must always be what a fresh paint of the window
// gives, every glyph drawn anew, and a step repaints only where it changed
// something.
class TestTilePaint : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void screenMatchesFreshPaint_data();
    void screenMatchesFreshPaint();
    void stepRepaintsOnlyWhatChanged_data();
    void stepRepaintsOnlyWhatChanged();
    void picturesMatchFreshPaint();
};

namespace {

// Records where the window and its widgets are repainted, in the window's
// coordinates, whichever widget paints.
class PaintLog : public QObject
{
public:
    explicit PaintLog(const QWidget &window) : m_window(window) {}

    QRegion repainted;

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (event->type() != QEvent::Paint || !object->isWidgetType())
            return false;
        const auto *widget = static_cast<const QWidget *>(object);
        if (widget == &m_window || m_window.isAncestorOf(widget))
            repainted += static_cast<QPaintEvent *>(event)->region().translated(widget->mapTo(&m_window, QPoint()));
        return false;
    }

private:
    const QWidget &m_window;
};

void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// The window shown, its tick timers held: the test runs the handlers.
void show(WindowFixture &f)
{
    TForm1TestAccess::holdTickTimers(f.window());
    f.releaseLatch();
    f->show();
    settle();
}

QImage onScreen(TForm1 &window)
{
    const auto *image = dynamic_cast<const QImage *>(window.backingStore()->paintDevice());
    return image ? image->convertToFormat(QImage::Format_RGB32) : QImage();
}

// The window painted afresh, every part of every tile drawn.
QImage freshPaint(TForm1 &window)
{
    for (TilePanel *panel : window.panel_) {
        if (panel)
            panel->setPaintShortcuts(false);
    }
    const QImage image = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    for (TilePanel *panel : window.panel_) {
        if (panel)
            panel->setPaintShortcuts(true);
    }
    return image;
}

// Slots 0 and 8 random (0 with a one-minute respawn, so it soon blinks),
// slot 52 fixed; slot 46 is free (0 minutes: it blinks at once).
void startTiles(WindowFixture &f)
{
    f.setRespawn(0, 1, false);
    for (int slot : {0, 8, 46, 52})
        f->Kliknuti(f->buton_[slot]);
    settle();
}

// One step of a data row: "second", "minute", "blink", "hover N", "press N",
// "release N", "click N", "edit N", "save N" (edits saved), "rename N",
// "help" (the help button).
void runStep(WindowFixture &f, const QString &step)
{
    const QStringList words = step.split(QLatin1Char(' '));
    TForm1 &w = f.window();
    const int slot = words.size() > 1 ? words[1].toInt() : 0;
    if (words[0] == QLatin1String("second")) {
        f.clock.advance(1);
        w.Timer2Timer(nullptr);
    } else if (words[0] == QLatin1String("minute")) {
        f.clock.advance(60);
        w.Timer1Timer(nullptr);
        w.Timer2Timer(nullptr);
    } else if (words[0] == QLatin1String("blink")) {
        w.blikTimer(nullptr);
    } else if (words[0] == QLatin1String("hover")) {
        QTest::mouseMove(w.buton_[slot]);
    } else if (words[0] == QLatin1String("press")) {
        QTest::mousePress(w.buton_[slot], Qt::LeftButton);
    } else if (words[0] == QLatin1String("release")) {
        QTest::mouseRelease(w.buton_[slot], Qt::LeftButton);
    } else if (words[0] == QLatin1String("click")) {
        w.Kliknuti(w.buton_[slot]);
    } else if (words[0] == QLatin1String("edit")) {
        w.Menu->setPopupComponent(w.buton_[slot]);
        w.Uprav(nullptr);
    } else if (words[0] == QLatin1String("save")) {
        w.Menu->setPopupComponent(w.buton_[slot]);
        w.e_jmeno_[slot]->setText(QStringLiteral("Uložený boss"));
        w.Uloz(nullptr);
    } else if (words[0] == QLatin1String("help")) {
        w.napovedaClick(nullptr);
    } else if (words[0] == QLatin1String("rename")) {
        w.buton_[slot]->setText(QStringLiteral("Jiný boss"));
    } else {
        QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
    }
    settle();
}

} // namespace

void TestTilePaint::screenMatchesFreshPaint_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::newRow("tiles started") << QStringList{};
    QTest::newRow("fixed tile counts a second") << QStringList{"second", "second"};
    // Every digit follows every other somewhere in the seconds.
    QTest::newRow("fixed tile counts down two minutes") << QStringList(125, QStringLiteral("second"));
    QTest::newRow("minute tick, first tile elapses") << QStringList{"minute", "minute"};
    QTest::newRow("blink steps")
        << QStringList{"minute", "minute", "blink", "blink", "blink", "blink", "blink"};
    QTest::newRow("second ticks between blink steps")
        << QStringList{"minute", "minute", "blink", "second", "blink", "second", "blink"};
    QTest::newRow("mouse over a blinking tile")
        << QStringList{"minute", "minute", "blink", "blink", "hover 0", "blink", "hover 8", "blink"};
    QTest::newRow("button pressed and released")
        << QStringList{"hover 8", "press 8", "blink", "release 8", "blink"};
    QTest::newRow("blinking tile reset") << QStringList{"minute", "minute", "blink", "blink", "click 0", "blink"};
    QTest::newRow("caption changed while blinking") << QStringList{"blink", "blink", "rename 46", "blink", "blink"};
    QTest::newRow("edit mode on a blinking tile") << QStringList{"blink", "blink", "edit 46", "blink", "blink"};
    QTest::newRow("edits saved on a blinking tile")
        << QStringList{"blink", "edit 46", "blink", "save 46", "blink", "click 46", "blink"};
    QTest::newRow("help pages over blinking tiles") << QStringList{"blink", "help", "blink", "help", "help", "blink"};
}

void TestTilePaint::screenMatchesFreshPaint()
{
    QFETCH(QStringList, steps);
    WindowFixture f;
    show(f);
    startTiles(f);
    for (const QString &step : steps) {
        runStep(f, step);
        const QImage screen = onScreen(f.window());
        QVERIFY2(!screen.isNull(), "the platform's backing store is no image");
        QVERIFY2(screen == freshPaint(f.window()), qPrintable(QStringLiteral("after ") + step));
    }
}

void TestTilePaint::stepRepaintsOnlyWhatChanged_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<QStringList>("changed");  // the widgets whose areas, before and after, are repainted
    QTest::newRow("blink step") << "blink" << QStringList{"panel_0", "panel_46"};
    QTest::newRow("second tick") << "second" << QStringList{"zbyva_52"};
}

void TestTilePaint::stepRepaintsOnlyWhatChanged()
{
    QFETCH(QString, step);
    QFETCH(QStringList, changed);
    WindowFixture f;
    show(f);
    startTiles(f);
    runStep(f, QStringLiteral("minute"));
    runStep(f, QStringLiteral("minute"));  // slot 0 elapses: 0 and 46 blink
    QVERIFY(f.model().isBlinking(0));
    QVERIFY(f.model().isBlinking(46));
    QVERIFY(!f.model().isBlinking(8));

    const auto areas = [&] {
        QRegion region;
        for (const QString &name : changed) {
            const auto *widget = f->findChild<QWidget *>(name);
            region += QRect(widget->mapTo(&f.window(), QPoint()), widget->size());
        }
        return region;
    };
    for (int round = 0; round < 4; ++round) {
        const QRegion before = areas();
        PaintLog log(f.window());
        qApp->installEventFilter(&log);
        runStep(f, step);
        qApp->removeEventFilter(&log);
        QVERIFY2(log.repainted == before + areas(), qPrintable(QStringLiteral("round %1").arg(round)));
    }
}

// Tiles that differ in colour, size or bevel share no face picture: each
// panel, painted from its pictures, looks as it does painted afresh, also
// after its colour changes back and forth. On the smaller panel the text
// reaches over the bevel.
void TestTilePaint::picturesMatchFreshPaint()
{
    struct Look
    {
        TColor colour;
        QSize size;
        TilePanel::Bevel inner;
        int bevelWidth;
    };
    const QList<Look> looks{
        {TileColor::MaximumReached, {127, 83}, TilePanel::Bevel::Lowered, 2},
        {TileColor::MaximumReached, {127, 83}, TilePanel::Bevel::Raised, 2},
        {TileColor::MaximumReached, {100, 60}, TilePanel::Bevel::Lowered, 2},
        {TileColor::MaximumReached, {127, 83}, TilePanel::Bevel::Lowered, 1},
        {TileColor::ButtonFace, {127, 83}, TilePanel::Bevel::Lowered, 2},
        {TileColor::MinimumReached, {127, 83}, TilePanel::Bevel::Lowered, 2},
    };
    QWidget parent;
    TileFacePictures faces;
    QList<TilePanel *> panels;
    for (const Look &look : looks) {
        auto *panel = new TilePanel(&parent);
        panel->resize(look.size);
        panel->setBevelOuter(TilePanel::Bevel::None);
        panel->setBevelInner(look.inner);
        panel->setBevelWidth(look.bevelWidth);
        panel->setColour(look.colour);
        auto *label = new TileLabel(panel);
        label->move(12, 20);
        setLabelText(label, QStringLiteral("12:34 ± 01:30"));
        panel->setTilePictures(&faces);
        panels << panel;
    }
    auto matches = [](TilePanel *panel) {
        const QImage fromPictures = panel->grab().toImage();
        panel->setPaintShortcuts(false);
        const QImage fresh = panel->grab().toImage();
        panel->setPaintShortcuts(true);
        return fromPictures == fresh;
    };
    for (int round = 0; round < 2; ++round) {
        for (qsizetype i = 0; i < panels.size(); ++i) {
            QVERIFY2(matches(panels[i]), qPrintable(QStringLiteral("look %1, round %2").arg(i).arg(round)));
            // The colour it blinks to, then back on the next round.
            panels[i]->setColour(panels[i]->colour() == TileColor::ButtonFace ? looks[i].colour
                                                                               : TileColor::ButtonFace);
        }
    }
}

QTEST_MAIN(TestTilePaint)
#include "tst_tilepaint.moc"
