/*
 * Checks how a typed line becomes a kill: parseQuickEntry splits it into folded search words and
 * an optional moment, and quickNameMatches and quickMatches use the words to find tiles. The
 * current time is passed in as an argument, so the results do not depend on when the tests run.
 * The matching tests send their text through the parser as well, which keeps both halves agreeing
 * on what a word is.
 */
#include "core/QuickEntry.h"
#include "core/SlotTable.h"

#include <QDateTime>
#include <QTest>

// The quick entry's rules: which names a typed line finds, and the kill time
// written after the name.
class TestQuickEntry : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void folding_data();
    void folding();
    void matching_data();
    void matching();
    void firstFiveOfTheTable();
    void times_data();
    void times();
};

namespace {

// Local time on 15 December 2026 (the tests run in Europe/Prague).
qint64 at(int hour, int minute, int day = 15)
{
    // No clock change falls on 14 or 15 December in that zone, so 1440 minutes before noon is noon
    // of the day before.
    return QDateTime(QDate(2026, 12, day), QTime(hour, minute)).toSecsSinceEpoch();
}

QStringList defaultNames()
{
    // The names keep the table's order, so an index found by quickMatches leads back to its name.
    QStringList names;
    for (const DefaultSlotRow &row : defaultSlotRows())
        names << QString::fromUtf8(row.name);
    return names;
}

} // namespace

void TestQuickEntry::folding_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("folded");
    QTest::newRow("case") << "BaPhOmEt" << "baphomet";
    QTest::newRow("Czech diacritics") << "Příšerně Žluťoučký Ďábel" << "priserne zlutoucky dabel";
    QTest::newRow("před") << "PŘED" << "pred";
    // The minus and the colon are what a typed time is made of, so folding leaves them alone.
    QTest::newRow("digits and signs stay") << "-7 21:30" << "-7 21:30";
}

void TestQuickEntry::folding()
{
    QFETCH(QString, text);
    QFETCH(QString, folded);
    QCOMPARE(foldedForSearch(text), folded);
}

void TestQuickEntry::matching_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("matches");
    QTest::newRow("start of the name") << "Baphomet" << "baph" << true;
    QTest::newRow("case and diacritics ignored") << "Baphomet" << "BÁPH" << true;
    QTest::newRow("diacritics in the name ignored") << "Ďábel" << "dab" << true;
    QTest::newRow("middle of a word is no start") << "Baphomet" << "phom" << false;
    // "guard" starts Guardian, Stone is skipped, and "2" starts the last word.
    QTest::newRow("second word") << "Guardian Stone 2" << "guard 2" << true;
    QTest::newRow("other number") << "Guardian Stone 1" << "guard 2" << false;
    QTest::newRow("words skipped between") << "Orc Hero 24h" << "orc 24" << true;
    QTest::newRow("two words, each a start") << "Orc Hero" << "orc h" << true;
    QTest::newRow("same, longer name") << "Orc Hero 24h" << "orc h" << true;
    QTest::newRow("out of order") << "Orc Hero" << "hero orc" << false;
    // Each typed word uses up one word of the name: "orc" takes Orc, and "o" then has to start a
    // later one, which Hero does not.
    QTest::newRow("one name word for two typed words") << "Orc Hero" << "orc o" << false;
    QTest::newRow("word after the last") << "Orc Hero" << "orc hero x" << false;
    // The name splits into Atroce, ra and fild03, so "fild03" counts as the start of a word.
    QTest::newRow("underscore separates") << "Atroce ra_fild03" << "atr fild03" << true;
    // The minus in "d-01" is inside a word, so the parser does not take it for minutes ago as it
    // does in "-7".
    QTest::newRow("hyphen in the name and the line") << "Kiel D-01" << "kiel d-01" << true;
    // No words means no match; otherwise an empty line, or one with just a time, would offer the
    // whole table.
    QTest::newRow("nothing typed matches nothing") << "Baphomet" << "" << false;
    QTest::newRow("only spaces match nothing") << "Baphomet" << "   " << false;
}

void TestQuickEntry::matching()
{
    QFETCH(QString, name);
    QFETCH(QString, typed);
    QFETCH(bool, matches);
    QCOMPARE(quickNameMatches(name, parseQuickEntry(typed, at(12, 0)).words), matches);
}

void TestQuickEntry::firstFiveOfTheTable()
{
    const QStringList names = defaultNames();
    auto found = [&](const QString &typed) {
        QStringList result;
        for (const int i : quickMatches(names, parseQuickEntry(typed, at(12, 0)).words, 5))
            result << names[i];
        return result;
    };
    QCOMPARE(found(QStringLiteral("baph")), QStringList{QStringLiteral("Baphomet")});
    QCOMPARE(found(QStringLiteral("orc h")), (QStringList{QStringLiteral("Orc Hero"), QStringLiteral("Orc Hero 24h")}));
    // The time must be taken out before the search, or "-7" would be looked for in the names.
    QCOMPARE(found(QStringLiteral("ange -7")).first(), QStringLiteral("Angeling"));
    // Five at most, in the table's order.
    const QStringList atroce = found(QStringLiteral("a"));
    QCOMPARE(atroce.size(), 5);
    QCOMPARE(atroce.first(), QStringLiteral("Amon Ra"));
    QVERIFY(found(QStringLiteral("zzz")).isEmpty());
}

void TestQuickEntry::times_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<qint64>("now");
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<qint64>("moment");  // -1: killed now
    QTest::addColumn<bool>("error");
    const qint64 noon = at(12, 0);
    const QStringList baph{QStringLiteral("baph")};
    QTest::newRow("no time: now") << "baph" << noon << baph << qint64(-1) << false;
    QTest::newRow("a time passed today") << "baph 11:30" << noon << baph << at(11, 30) << false;
    // 21:30 has not come yet at noon, so it is read as the latest 21:30 that has passed, on the
    // 14th.
    QTest::newRow("a time still to come: yesterday") << "baph 21:30" << noon << baph << at(21, 30, 14) << false;
    // A time equal to now is not in the future, so it does not move to yesterday.
    QTest::newRow("this very minute: today") << "baph 12:00" << noon << baph << noon << false;
    QTest::newRow("one-digit hour") << "baph 9:05" << noon << baph << at(9, 5) << false;
    QTest::newRow("-7: seven minutes ago") << "baph -7" << noon << baph << at(11, 53) << false;
    QTest::newRow("před 7") << "baph před 7" << noon << baph << at(11, 53) << false;
    QTest::newRow("PRED 7 without diacritics") << "baph PRED 7" << noon << baph << at(11, 53) << false;
    // Gives a moment equal to now, while a line without a time gives none at all.
    QTest::newRow("-0: now, as afterwards") << "baph -0" << noon << baph << noon << false;
    // The limit is inclusive: 1440 minutes are accepted, and 1441 in the next row are an error.
    QTest::newRow("a day back at most") << "baph -1440" << noon << baph << at(12, 0, 14) << false;
    QTest::newRow("more than a day") << "baph -1441" << noon << baph << qint64(-1) << true;
    // A time that is typed wrongly is an error rather than a search word, and the name in front of
    // it is still found.
    QTest::newRow("hour 24") << "baph 24:00" << noon << baph << qint64(-1) << true;
    QTest::newRow("minute 60") << "baph 10:60" << noon << baph << qint64(-1) << true;
    QTest::newRow("one-digit minute") << "baph 10:5" << noon << baph << qint64(-1) << true;
    QTest::newRow("letters after the minus") << "baph -x" << noon << baph << qint64(-1) << true;
    // Names such as Guardian Stone 2 end in a number, so a number counts as minutes only after a
    // minus or "před".
    QTest::newRow("a plain number is part of the name")
        << "guard 2" << noon << QStringList{QStringLiteral("guard"), QStringLiteral("2")} << qint64(-1) << false;
    QTest::newRow("před without a number is part of the name")
        << "baph před" << noon << QStringList{QStringLiteral("baph"), QStringLiteral("pred")} << qint64(-1) << false;
    QTest::newRow("extra spaces") << "  baph   -7  " << noon << baph << at(11, 53) << false;
    // The moment is read even though there is no name to go with it.
    QTest::newRow("only a time") << "-7" << noon << QStringList() << at(11, 53) << false;
    QTest::newRow("a long line is cut") << QString(200, QLatin1Char('x')) << noon
                                        << QStringList{QString(QuickEntryMaxLength, QLatin1Char('x'))} << qint64(-1)
                                        << false;
}

void TestQuickEntry::times()
{
    QFETCH(QString, typed);
    QFETCH(qint64, now);
    QFETCH(QStringList, words);
    QFETCH(qint64, moment);
    QFETCH(bool, error);
    const QuickEntryLine line = parseQuickEntry(typed, now);
    QCOMPARE(line.words, words);
    // No time and a faulty time both show as -1; the error column tells them apart.
    QCOMPARE(line.moment.value_or(-1), moment);
    QCOMPARE(!line.error.isEmpty(), error);
}

QTEST_GUILESS_MAIN(TestQuickEntry)
#include "tst_quickentry.moc"
