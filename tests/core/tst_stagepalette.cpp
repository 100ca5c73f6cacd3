/*
 * Feeds tables of colours and countdown moments to the palette, colour-difference and wording
 * functions and checks what comes back. Qt Test runs a slot ending in _data first, then calls its
 * partner once for each row, so QFETCH names and types must match the columns added there. Both
 * margin tests measure pairs with seenDifference against one shared threshold. The remaining tests
 * compare exact results, and no state passes from one row to the next.
 */
#include "core/ColourVision.h"
#include "core/StagePalette.h"

#include <QTest>

// Table columns hold their values in QVariant, so an enum such as Vision or Stage has to be a
// known metatype before addColumn or QFETCH uses it. The macro specialises a Qt template and must
// stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Vision)
Q_DECLARE_METATYPE(SpawnStage)
Q_DECLARE_METATYPE(Stage)

namespace {

// Fusion's light button face: the other phase of a blinking tile.
constexpr TColor FusionButtonFace = 0xEFEFEF;
// Least ΔE that two colours of the colour-blind palette must keep. The limit is inclusive: exactly
// 20.0 passes.
constexpr double Margin = 20.0;

struct Named
{
    const char *name;
    TColor colour;
};

} // namespace

// The colour-blind palette's margins, the ΔE it is measured with, and the
// stage in words.
class TestStagePalette : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void ciede2000Reference_data();
    void ciede2000Reference();
    void margins_data();
    void margins();
    void classicMargins_data();
    void classicMargins();
    void mapping_data();
    void mapping();
    void stageWords_data();
    void stageWords();
};

// Published CIEDE2000 test pairs (Sharma, Wu and Dalal 2005).
void TestStagePalette::ciede2000Reference_data()
{
    QTest::addColumn<double>("L1");
    QTest::addColumn<double>("a1");
    QTest::addColumn<double>("b1");
    QTest::addColumn<double>("L2");
    QTest::addColumn<double>("a2");
    QTest::addColumn<double>("b2");
    QTest::addColumn<double>("expected");
    QTest::newRow("1") << 50.0 << 2.6772 << -79.7751 << 50.0 << 0.0 << -82.7485 << 2.0425;
    // The first colour has a and b of zero, so it has no hue; the result has to come out right
    // without one.
    QTest::newRow("7 achromatic") << 50.0 << 0.0 << 0.0 << 50.0 << -1.0 << 2.0 << 2.3669;
    // The two hues are almost opposite, one just below 360° and one just below 180°. Their
    // difference is a hair over 180°, so it has to be taken the other way round the circle.
    QTest::newRow("11 hue wrap") << 50.0 << 2.49 << -0.001 << 50.0 << -2.49 << 0.0011 << 7.2195;
    QTest::newRow("17 large") << 50.0 << 2.5 << 0.0 << 73.0 << 25.0 << -18.0 << 27.1492;
    QTest::newRow("25 lightness") << 60.2574 << -34.0099 << 36.2677 << 60.4626 << -34.1751 << 39.4387 << 1.2644;
    QTest::newRow("32 blue") << 90.9257 << -0.5406 << -0.9208 << 88.6381 << -0.8985 << -0.7239 << 1.5381;
}

void TestStagePalette::ciede2000Reference()
{
    QFETCH(double, L1);
    QFETCH(double, a1);
    QFETCH(double, b1);
    QFETCH(double, L2);
    QFETCH(double, a2);
    QFETCH(double, b2);
    QFETCH(double, expected);
    // The expected values have four decimals, hence the tolerance of 1e-4. On failure the message
    // prints the computed value with as many decimals, ready to compare with the table.
    QVERIFY2(qAbs(ciede2000({L1, a1, b1}, {L2, a2, b2}) - expected) < 1e-4,
             qPrintable(QString::number(ciede2000({L1, a1, b1}, {L2, a2, b2}), 'f', 4)));
    // The difference must not depend on which colour comes first.
    QVERIFY(qAbs(ciede2000({L2, a2, b2}, {L1, a1, b1}) - expected) < 1e-4);
}

namespace {

// Adds the columns as well as the rows, so a _data slot needs nothing but this call.
void addPairs(StagePalette palette)
{
    QTest::addColumn<TColor>("first");
    QTest::addColumn<TColor>("second");
    QTest::addColumn<Vision>("vision");
    // The four stage colours go through the palette under test, while the button face is a fixed
    // colour that no palette changes.
    const Named stages[] = {
        {"před min.", paletteColour(TileColor::Running, palette)},
        {"min.", paletteColour(TileColor::MinimumReached, palette)},
        {"průměr", paletteColour(TileColor::AverageReached, palette)},
        {"max.", paletteColour(TileColor::MaximumReached, palette)},
        {"tlačítko (blikání)", FusionButtonFace},
    };
    const std::pair<const char *, Vision> visions[] = {
        {"normal", Vision::Normal},
        {"protanopia", Vision::Protanopia},
        {"deuteranopia", Vision::Deuteranopia},
        {"tritanopia", Vision::Tritanopia},
    };
    for (const auto &[visionName, vision] : visions) {
        // Starting j at i + 1 takes each pair once and leaves out a colour against itself, whose
        // difference would be 0. Five colours give 4 + 3 + 2 + 1 = 10 pairs, and four kinds of
        // vision make 40 rows.
        for (size_t i = 0; i < std::size(stages); ++i) {
            for (size_t j = i + 1; j < std::size(stages); ++j)
                QTest::addRow("%s: %s / %s", visionName, stages[i].name, stages[j].name)
                    << stages[i].colour << stages[j].colour << vision;
        }
    }
}

} // namespace

void TestStagePalette::margins_data()
{
    addPairs(StagePalette::ColourBlind);
}

void TestStagePalette::margins()
{
    QFETCH(TColor, first);
    QFETCH(TColor, second);
    QFETCH(Vision, vision);
    const double difference = seenDifference(first, second, vision);
    QVERIFY2(difference >= Margin, qPrintable(QStringLiteral("ΔE %1").arg(difference, 0, 'f', 1)));
}

// The classic colours are the reason for the second palette: some pairs
// nearly merge for a protanope or deuteranope.
void TestStagePalette::classicMargins_data()
{
    QTest::addColumn<TColor>("first");
    QTest::addColumn<TColor>("second");
    QTest::addColumn<Vision>("vision");
    // Exclusive upper limit for the classic pair's difference.
    QTest::addColumn<double>("below");
    QTest::newRow("protanopia: před min. / průměr")
        << TileColor::Running << TileColor::AverageReached << Vision::Protanopia << 8.0;
    QTest::newRow("deuteranopia: před min. / max.")
        << TileColor::Running << TileColor::MaximumReached << Vision::Deuteranopia << 8.0;
}

// Holds both sides of the comparison: the classic pair must stay under its limit, and the same
// pair, mapped to the colour-blind palette, must reach Margin for the same vision. Changing a
// classic colour so that the pair separates therefore fails here too.
void TestStagePalette::classicMargins()
{
    QFETCH(TColor, first);
    QFETCH(TColor, second);
    QFETCH(Vision, vision);
    QFETCH(double, below);
    QVERIFY(seenDifference(first, second, vision) < below);
    QVERIFY(seenDifference(paletteColour(first, StagePalette::ColourBlind),
                           paletteColour(second, StagePalette::ColourBlind), vision) >= Margin);
}

void TestStagePalette::mapping_data()
{
    QTest::addColumn<TColor>("colour");
    QTest::addColumn<TColor>("colourBlind");
    QTest::newRow("running") << TileColor::Running << ColourBlindColor::Running;
    QTest::newRow("minimum") << TileColor::MinimumReached << ColourBlindColor::MinimumReached;
    QTest::newRow("average") << TileColor::AverageReached << ColourBlindColor::AverageReached;
    QTest::newRow("maximum") << TileColor::MaximumReached << ColourBlindColor::MaximumReached;
    // Colours that do not stand for a stage must pass through the colour-blind palette unchanged.
    QTest::newRow("button face") << TileColor::ButtonFace << TileColor::ButtonFace;
    QTest::newRow("window") << TileColor::WindowBackground << TileColor::WindowBackground;
}

void TestStagePalette::mapping()
{
    QFETCH(TColor, colour);
    QFETCH(TColor, colourBlind);
    // The classic palette is the identity: paletteColour takes classic colours as its input and
    // returns them as they are.
    QCOMPARE(paletteColour(colour, StagePalette::Classic), colour);
    QCOMPARE(paletteColour(colour, StagePalette::ColourBlind), colourBlind);
}

void TestStagePalette::stageWords_data()
{
    QTest::addColumn<Stage>("stage");
    QTest::addColumn<qint64>("now");
    QTest::addColumn<QString>("shortText");
    QTest::addColumn<QString>("spoken");
    // Latest spawn at 1000 + 600.
    QTest::newRow("counting") << Stage::Counting << qint64(500) << "před min." << "před minimem";
    QTest::newRow("minimum") << Stage::MinimumReached << qint64(950) << "min." << "minimum dosaženo";
    QTest::newRow("average") << Stage::AverageReached << qint64(1100) << "průměr" << "průměr dosažen";
    // The latest spawn is at 1600, so 1541 is 59 s before it and 1659 is 59 s after it, and both
    // still read as the maximum. At 1660 a full minute has passed and the words change. The stage
    // is Elapsed in all three rows, so the time has to decide.
    QTest::newRow("maximum, its last minute") << Stage::Elapsed << qint64(1541) << "max." << "maximum dosaženo";
    QTest::newRow("maximum, the minute after") << Stage::Elapsed << qint64(1659) << "max." << "maximum dosaženo";
    QTest::newRow("past the maximum") << Stage::Elapsed << qint64(1660) << "po max." << "po maximu";
}

void TestStagePalette::stageWords()
{
    QFETCH(Stage, stage);
    QFETCH(qint64, now);
    QFETCH(QString, shortText);
    QFETCH(QString, spoken);
    // The countdown is filled by hand, so a row can combine any stage with any time without a
    // model or a clock.
    SlotCountdown countdown;
    countdown.running = true;
    countdown.stage = stage;
    countdown.killTime = 0;
    countdown.spawnTime = 1000;
    countdown.tolerance = 600;
    const SpawnStage where = spawnStage(countdown, now);
    QCOMPARE(stageShortText(where), shortText);
    QCOMPARE(stageSpokenText(where), spoken);
}

// No application object is created; these tests need neither an event loop nor a GUI.
QTEST_APPLESS_MAIN(TestStagePalette)
#include "tst_stagepalette.moc"
