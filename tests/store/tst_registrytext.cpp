/*
 * Sends registry files, mostly built in memory, through RegistryText::parse and
 * RegistryImport::interpret and compares what was imported as one line of text. In the table of
 * cases a row gives a body, fileOf adds a header and encodes it, read parses and interprets it,
 * and dump flattens the contents for comparison. The other direction goes from Contents through
 * exportValues and writeRegedit5, and back through the same read. Kill times in the literals are
 * computed against the constant Now, so the two must change together.
 */
#include "core/SlotTable.h"
#include "store/RegistryImport.h"
#include "store/RegistryText.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace RegistryImport;
using RegistryText::Format;

namespace {

// In hex this is 6b49d200, the base for the kill times in the literals: 6b49d1c4 is 60 seconds
// earlier, 6b49d23c 60 seconds later.
constexpr qint64 Now = 1'800'000'000;

std::array<SlotSettings, SlotCapacity> defaults()
{
    // A variable can be called slots only with Qt's lower-case keywords switched off, as slots is
    // otherwise an empty macro. That is also why the class below writes Q_SLOTS.
    std::array<SlotSettings, SlotCapacity> slots{};
    fillDefaultSlots(slots);
    return slots;
}

// Writes the byte order mark and then each code unit as it stands, without checking surrogate
// pairs.
QByteArray utf16(const QString &text)
{
    QByteArray bytes("\xFF\xFE", 2);
    for (const QChar c : text) {
        // Low byte first: ř, U+0159, becomes 59 01.
        bytes.append(static_cast<char>(c.unicode() & 0xFFU));
        bytes.append(static_cast<char>(c.unicode() >> 8U));
    }
    return bytes;
}

// A file's bytes: "5" the registry editor's UTF-16LE with CRLF, "4" its
// code page 1250 with CRLF, "wine" Wine's UTF-8 with LF. The header comes first.
QByteArray fileOf(const QString &form, const QString &body)
{
    // Bodies are written with plain line feeds; the replacement runs over header and body
    // together, so the file has CRLF throughout.
    if (form == u"5") {
        QString text = QStringLiteral("Windows Registry Editor Version 5.00\n\n") + body;
        return utf16(text.replace(u"\n"_qs, u"\r\n"_qs));
    }
    if (form == u"4") {
        QString text = QStringLiteral("REGEDIT4\n\n") + body;
        return RegistryText::toCp1250(text.replace(u"\n"_qs, u"\r\n"_qs));
    }
    return (QStringLiteral("WINE REGISTRY Version 2\n;; All keys relative to \\\\User\\\\S-1-5-21-1\n\n#arch=win64\n\n")
            + body).toUtf8();
}

// Everything imported, compactly: "3:name=X,respawn=5,fixed=1,hint=Y,kill=-60,halved | alarm=03 | soubor=..."
// with kill times relative to Now.
QString dump(const Contents &contents)
{
    QStringList parts;
    for (int slot = 0; slot < SlotCapacity; ++slot) {
        const SlotValues &v = contents.slots.at(static_cast<std::size_t>(slot));
        // Untouched slots leave no trace, so an import that changed nothing gives an empty string.
        if (v.isEmpty())
            continue;
        QStringList fields;
        // Asks whether a name is present, not whether it has letters: an empty override prints as
        // "name=", an absent one not at all.
        if (v.name)
            fields << u"name="_qs + *v.name;
        if (v.respawnMinutes)
            fields << u"respawn="_qs + QString::number(*v.respawnMinutes);
        if (v.fixed)
            fields << u"fixed="_qs + QString::number(int(*v.fixed));
        if (v.hint)
            fields << u"hint="_qs + *v.hint;
        // Printed as a distance from Now: dword 6b49d1c4 appears as -60.
        if (v.killTime)
            fields << u"kill="_qs + QString::number(*v.killTime - Now);
        if (v.halved)
            fields << u"halved"_qs;
        parts << QString::number(slot) + u':' + fields.join(u',');
    }
    // Present with no flag set gives "alarm=", which differs from no alarm setting in the file.
    if (contents.alarm)
        parts << u"alarm="_qs + encodeAlarmFlags(*contents.alarm);
    if (contents.alarmFile)
        parts << u"soubor="_qs + *contents.alarmFile;
    return parts.join(u" | "_qs);
}

// 56 is the number of slots, so valid names run from 0 to 55. A file that parse refuses comes back
// as a Result whose ok() is false.
Result read(const QByteArray &bytes)
{
    return interpret(RegistryText::parse(bytes), 56, defaults(), Now);
}

// Holds version 14 (0e), which versionCurrent() asks for. Rows that leave Root out, or write
// another version, expect false in the last column.
const QString Root = QStringLiteral("[HKEY_CURRENT_USER\\Software\\Quorvantel]\n\"verze\"=dword:0000000e\n");
// The bracket is left open on purpose: rows append the rest, as in jmeno] followed by the values.
const QString Key = QStringLiteral("[HKEY_CURRENT_USER\\Software\\Quorvantel\\");

} // namespace

// Registry files read by the store's rules, without widgets: each form of
// value, both encodings of the registry editor and Wine's, and the values
// that are left out with their reasons.
class TestRegistryText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cases_data();
    void cases();
    void wineUserReg();
    void notRegistryFiles_data();
    void notRegistryFiles();
    void oversizedFileIsRefusedBeforeReading();
    void encodingDamage_data();
    void encodingDamage();
    void roundTrip();
    void exportIsRegeditText();
    void cp1250BothWays();
};

void TestRegistryText::cases_data()
{
    // In each row the four numbers after the expected dump are skipped values, deletions, foreign
    // keys and old kill times; the bool says whether the version is current.
    QTest::addColumn<QString>("form");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("imported");
    QTest::addColumn<int>("skipped");
    QTest::addColumn<int>("deletions");
    QTest::addColumn<int>("foreign");
    QTest::addColumn<int>("oldKills");
    QTest::addColumn<bool>("current");

    // One value of each kind for slot 3, where 5a is 90 minutes. Four backslashes in this source
    // are two in the file, which its own escaping turns into one.
    const QString everything = Root + Key + u"jmeno]\n\"3\"=\"Žlutý kůň\"\n\n"_qs + Key
                               + u"respawn]\n\"3\"=dword:0000005a\n"_qs + Key + u"pevny]\n\"3\"=dword:00000001\n"_qs
                               + Key + u"napoveda]\n\"3\"=\"Čtvrť\"\n"_qs + Key + u"zabit]\n\"3\"=dword:6b49d1c4\n"_qs
                               + Key + u"budik]\n\"checkboxy\"=\"03\"\n\"soubor\"=\"C:\\\\zvuky\\\\ř.wav\"\n"_qs;
    const QString everythingDump = u"3:name=Žlutý kůň,respawn=90,fixed=1,hint=Čtvrť,kill=-60 | alarm=03 | soubor=C:\\zvuky\\ř.wav"_qs;
    // This row and the next share body and expected dump, so the encoding must make no difference.
    QTest::newRow("regedit 5, every value") << u"5"_qs << everything << everythingDump << 0 << 0 << 0 << 0 << true;
    QTest::newRow("regedit 4 in cp1250, every value") << u"4"_qs << everything << everythingDump << 0 << 0 << 0 << 0 << true;

    // "Pračka" as hex(1): UTF-16LE in version 5, code page 1250 in REGEDIT4;
    // split over lines with a trailing backslash.
    QTest::newRow("hex(1) utf-16 with continuation")
        << u"5"_qs << Root + Key + u"jmeno]\n\"0\"=hex(1):50,00,72,00,61,00,\\\n  0d,01,6b,00,61,00,00,00\n"_qs
        << u"0:name=Pračka"_qs << 0 << 0 << 0 << 0 << true;
    // One byte per letter: e8 is č here, where the UTF-16 row above needs 0d,01 for U+010D.
    QTest::newRow("hex(1) cp1250") << u"4"_qs << Root + Key + u"jmeno]\n\"0\"=hex(1):50,72,61,e8,6b,61,00\n"_qs
                                   << u"0:name=Pračka"_qs << 0 << 0 << 0 << 0 << true;
    // The hint's units are A, zero, B, so only A is imported. 3c is 60 minutes, and hex(4) counts
    // as a dword.
    QTest::newRow("hex(2) hint, hex(4) respawn, text ends at zero")
        << u"5"_qs << Root + Key + u"napoveda]\n\"1\"=hex(2):41,00,00,00,42,00\n"_qs + Key
               + u"respawn]\n\"1\"=hex(4):3c,00,00,00\n"_qs
        << u"1:respawn=60,hint=A"_qs << 0 << 0 << 0 << 0 << true;
    QTest::newRow("escaped backslash and quote")
        << u"5"_qs << Root + Key + u"jmeno]\n\"2\"=\"a\\\\b \\\"c\\\"\"\n"_qs << u"2:name=a\\b \"c\""_qs << 0 << 0 << 0 << 0
        << true;
    QTest::newRow("empty name is an override") << u"5"_qs << Root + Key + u"jmeno]\n\"2\"=\"\"\n"_qs << u"2:name="_qs << 0 << 0
                                               << 0 << 0 << true;
    // The deleted key and the "4"=- line make two. The value under the deleted key is neither
    // imported nor reported as skipped.
    QTest::newRow("deletions are counted, nothing else")
        << u"5"_qs << Root + u"[-HKEY_CURRENT_USER\\Software\\Quorvantel\\jmeno]\n\"1\"=\"x\"\n"_qs + Key
               + u"respawn]\n\"4\"=-\n"_qs
        << QString() << 0 << 2 << 0 << 0 << true;
    QTest::newRow("comments and blank lines")
        << u"5"_qs << u"; exported\n\n"_qs + Root + u"; the names\n"_qs + Key + u"jmeno]\n;\"1\"=\"x\"\n\"5\"=\"y\"\n"_qs
        << u"5:name=y"_qs << 0 << 0 << 0 << 0 << true;
    // Four skips: a name as dword, a respawn as text, a respawn as plain hex and checkboxy as
    // dword. Plain hex is binary and is refused although its four bytes would make a dword.
    QTest::newRow("wrong types")
        << u"5"_qs << Root + Key + u"jmeno]\n\"1\"=dword:00000001\n"_qs + Key + u"respawn]\n\"1\"=\"60\"\n\"2\"=hex:3c,00,00,00\n"_qs
               + Key + u"budik]\n\"checkboxy\"=dword:00000001\n"_qs
        << QString() << 4 << 0 << 0 << 0 << true;
    // A slot name has to be the plain decimal form. Leading zeros and signs are refused, and 55 is
    // the last slot.
    QTest::newRow("07 is not slot 7, nor 56, -1 or +7")
        << u"5"_qs << Root + Key + u"jmeno]\n\"07\"=\"a\"\n\"56\"=\"b\"\n\"-1\"=\"c\"\n\"+7\"=\"d\"\n\"7\"=\"e\"\n\"55\"=\"f\"\n"_qs
        << u"7:name=e | 55:name=f"_qs << 4 << 0 << 0 << 0 << true;
    // Version 13 (0d) does not stop the import; it only makes versionCurrent() false.
    QTest::newRow("verze 13") << u"5"_qs << u"[HKEY_CURRENT_USER\\Software\\Quorvantel]\n\"verze\"=dword:0000000d\n"_qs + Key
                                             + u"jmeno]\n\"1\"=\"x\"\n"_qs
                              << u"1:name=x"_qs << 0 << 0 << 0 << 0 << false;
    QTest::newRow("verze missing") << u"5"_qs << Key + u"jmeno]\n\"1\"=\"x\"\n"_qs << u"1:name=x"_qs << 0 << 0 << 0 << 0
                                   << false;
    // The text "14" has the wrong type, so it is skipped and does not count as a version either.
    QTest::newRow("verze as text") << u"5"_qs << u"[HKEY_CURRENT_USER\\Software\\Quorvantel]\n\"verze\"=\"14\"\n"_qs
                                   << QString() << 1 << 0 << 0 << 0 << false;
    // Five skips: respawns of 0, 2000 (7d0) and ffffffff, a name of 18 letters and a hint of 151.
    // The limits themselves pass: 1440 minutes (5a0) and 17 letters.
    QTest::newRow("out of range values are skipped, not clamped")
        << u"5"_qs << Root + Key + u"respawn]\n\"1\"=dword:00000000\n\"2\"=dword:000007d0\n\"3\"=dword:000005a0\n\"4\"=dword:ffffffff\n"_qs
               + Key + u"jmeno]\n\"1\"=\"123456789012345678\"\n\"2\"=\"12345678901234567\"\n"_qs + Key + u"napoveda]\n\"1\"=\""_qs
               + QString(151, u'n') + u"\"\n"_qs
        << u"2:name=12345678901234567 | 3:respawn=1440"_qs << 5 << 0 << 0 << 0 << true;
    // The digits form a set, so the dump lists them in ascending order.
    QTest::newRow("checkboxy in any order")
        << u"5"_qs << Root + Key + u"budik]\n\"checkboxy\"=\"43210\"\n"_qs << u"alarm=01234"_qs << 0 << 0 << 0 << 0 << true;
    // An empty text is a valid setting with no flag on, not a missing one.
    QTest::newRow("empty checkboxy") << u"5"_qs << Root + Key + u"budik]\n\"checkboxy\"=\"\"\n"_qs << u"alarm="_qs << 0 << 0
                                     << 0 << 0 << true;
    // Digits run from 0 to 4. The 5 discards the whole value, so 0 and 3 are not taken over
    // either.
    QTest::newRow("checkboxy out of range is skipped")
        << u"5"_qs << Root + Key + u"budik]\n\"checkboxy\"=\"035\"\n"_qs << QString() << 1 << 0 << 0 << 0 << true;
    // Each digit is in range here; six of them are refused for the length alone.
    QTest::newRow("checkboxy longer than five is skipped")
        << u"5"_qs << Root + Key + u"budik]\n\"checkboxy\"=\"012340\"\n"_qs << QString() << 1 << 0 << 0 << 0 << true;
    QTest::newRow("pevny non-zero is fixed")
        << u"5"_qs << Root + Key + u"pevny]\n\"1\"=dword:00000005\n\"2\"=dword:00000000\n"_qs << u"1:fixed=1 | 2:fixed=0"_qs << 0
        << 0 << 0 << 0 << true;
    // 0x6b3d4f70 is three days before Now: past any window of a day's respawn.
    QTest::newRow("old kill times are counted, future ones reported")
        << u"5"_qs << Root + Key + u"zabit]\n\"1\"=dword:6b3d4f70\n\"2\"=dword:6b49d23c\n\"3\"=dword:6b49d1c4\n"_qs + Key
               + u"polovina]\n\"3\"=dword:00000001\n"_qs
        << u"3:kill=-60,halved"_qs << 1 << 0 << 0 << 1 << true;
    // 6b49d088 is 376 seconds before Now, too old for a respawn of one minute. The time from the
    // same file has to be used, not the default.
    QTest::newRow("a kill's window uses the imported respawn time")
        << u"5"_qs << Root + Key + u"respawn]\n\"1\"=dword:00000001\n"_qs + Key + u"zabit]\n\"1\"=dword:6b49d088\n"_qs
        << u"1:respawn=1"_qs << 0 << 0 << 0 << 1 << true;
    // Three foreign keys: another root, another program, and Software itself, which is the parent
    // of the program's key and not part of it.
    QTest::newRow("keys outside Software\\Quorvantel")
        << u"5"_qs << Root + u"[HKEY_LOCAL_MACHINE\\Software\\Quorvantel\\jmeno]\n\"1\"=\"a\"\n"_qs
               + u"[HKEY_CURRENT_USER\\Software\\Jiny\\jmeno]\n\"1\"=\"b\"\n[HKEY_CURRENT_USER\\Software]\n\"x\"=\"c\"\n"_qs
        << QString() << 0 << 0 << 3 << 0 << true;
    QTest::newRow("key names ignore letter case")
        << u"5"_qs << Root + u"[HKEY_CURRENT_USER\\SOFTWARE\\quorvantel\\JMENO]\n\"1\"=\"a\"\n"_qs << u"1:name=a"_qs << 0 << 0 << 0
        << 0 << true;
    // Keys below the program's own root are not foreign and not skipped values, just ignored. A
    // key inside jmeno is not read as jmeno.
    QTest::newRow("the program's other keys are not imported")
        << u"5"_qs << Root + Key + u"historie]\n\"0000000001\"=\"{}\"\n"_qs + Key + u"jmeno\\hlubsi]\n\"1\"=\"a\"\n"_qs
        << QString() << 0 << 0 << 0 << 0 << true;
    // Six faults: an unclosed text, an unclosed name, no equals sign, a stray word, nine hex
    // digits in a dword and half a byte. Each costs its own line only.
    QTest::newRow("broken lines are reported and the rest read")
        << u"5"_qs << Root + Key + u"jmeno]\n\"1\"=\"a\n\"2=\"b\"\n\"3\"\nnesmysl\n\"4\"=dword:123456789\n\"5\"=hex(1):4\n\"6\"=\"ok\"\n"_qs
        << u"6:name=ok"_qs << 6 << 0 << 0 << 0 << true;
    // The quoted text alone reaches the bound, and name and quotes push the line over it. Reading
    // resumes at the next line.
    QTest::newRow("a line longer than the bound")
        << u"5"_qs << Root + Key + u"jmeno]\n\"1\"=\""_qs + QString(RegistryText::MaxLineLength, u'a') + u"\"\n\"2\"=\"b\"\n"_qs
        << u"2:name=b"_qs << 1 << 0 << 0 << 0 << true;
    // Each line is short; it is the run of 3000 pieces that goes over the bound. The run counts as
    // one skip, not 3000.
    QTest::newRow("continuations beyond the bound")
        << u"5"_qs << Root + Key + u"jmeno]\n\"1\"=hex(1):"_qs + QString(3000, u'x').replace(u"x"_qs, u"41,00,\\\n"_qs)
               + u"00,00\n\"2\"=\"b\"\n"_qs
        << u"2:name=b"_qs << 1 << 0 << 0 << 0 << true;
    // A repeated name is no error: the earlier value is replaced and nothing is reported.
    QTest::newRow("later value wins") << u"5"_qs << Root + Key + u"jmeno]\n\"1\"=\"a\"\n\"1\"=\"b\"\n"_qs << u"1:name=b"_qs << 0
                                      << 0 << 0 << 0 << true;
}

void TestRegistryText::cases()
{
    QFETCH(QString, form);
    QFETCH(QString, body);
    const Result result = read(fileOf(form, body));
    QVERIFY2(result.ok(), qPrintable(result.error));
    // QTEST fetches the named column and compares it, so the name has to match one added in
    // cases_data.
    QTEST(dump(result.contents), "imported");
    QFETCH(int, skipped);
    QCOMPARE(result.skipped.size(), skipped);
    QTEST(result.deletions, "deletions");
    QTEST(result.foreignKeys, "foreign");
    QTEST(result.oldKillTimes, "oldKills");
    QTEST(result.versionCurrent(), "current");
    // Each reason opens with the Czech word for line, so that a user can find the place in the
    // file.
    for (const QString &line : result.skipped)
        QVERIFY2(line.startsWith(u"řádek "_qs), qPrintable(line));
}

// A user.reg as Wine writes it: keys relative to the user's root with
// doubled backslashes and a time, #time and #arch lines, Czech letters as
// \x escapes, and the program's keys among others.
void TestRegistryText::wineUserReg()
{
    // An escape takes at most four hex digits: in \x0161ern the e is a letter again. After the
    // three digits of \x10c an e would be read as a fourth, so it is written as \x65.
    const QByteArray file =
        "WINE REGISTRY Version 2\n"
        ";; All keys relative to \\\\User\\\\S-1-5-21-1187564332-23452345-2345234-1000\n"
        "\n"
        "#arch=win32\n"
        "\n"
        "[Control Panel\\\\Desktop] 1700000000\n"
        "#time=1da1b2c3d4e5f60\n"
        "\"Wallpaper\"=\"\"\n"
        "\n"
        "[Software\\\\Quorvantel] 1700000001\n"
        "#time=1da1b2c3d4e5f61\n"
        "\"verze\"=dword:0000000e\n"
        "\n"
        "[Software\\\\Quorvantel\\\\jmeno] 1700000002\n"
        "#time=1da1b2c3d4e5f62\n"
        "\"0\"=\"P\\x159\\xed\\x0161ern\\xfd k\\x16f\\x148\"\n"
        "\"1\"=\"\\x10c\\x65rt \\\"A\\\"\"\n"
        "\n"
        "[Software\\\\Quorvantel\\\\napoveda] 1700000003\n"
        "\"0\"=\"\\x158\\x65ka\\nb\\\\c\"\n"
        "\"1\"=str(2):\"%APPDATA%\\\\a\"\n"
        "\n"
        "[Software\\\\Quorvantel\\\\respawn] 1700000004\n"
        "\"0\"=dword:0000001e\n"
        "\"1\"=hex(4):78,00,00,00\n"
        "\n"
        "[Software\\\\Quorvantel\\\\budik] 1700000005\n"
        "\"checkboxy\"=\"024\"\n"
        "\"soubor\"=\"Z:\\\\home\\\\hr\\xe1\\x10d\\\\zvon.wav\"\n"
        "\n"
        "[Software\\\\Wine\\\\Fonts] 1700000006\n"
        "\"x\"=\"y\"\n";
    const Result result = read(file);
    QVERIFY2(result.ok(), qPrintable(result.error));
    QVERIFY(result.versionCurrent());
    // The #time and #arch lines and the numbers after the key names must pass without being
    // reported.
    QCOMPARE(result.skipped, QStringList());
    // Control Panel\Desktop and Software\Wine\Fonts.
    QCOMPARE(result.foreignKeys, 2);
    // The hint of slot 0 holds a real line break, and %APPDATA% stays unexpanded although its type
    // is the expandable one.
    QCOMPARE(dump(result.contents), u"0:name=Příšerný kůň,respawn=30,hint=Řeka\nb\\c | 1:name=Čert \"A\",respawn=120,"
                                    u"hint=%APPDATA%\\a | alarm=024 | soubor=Z:\\home\\hráč\\zvon.wav"_qs);
}

void TestRegistryText::notRegistryFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty") << QByteArray();
    // A well-formed key line does not help when the header is missing.
    QTest::newRow("text") << QByteArray("hello\n[HKEY_CURRENT_USER\\Software\\Quorvantel]\n");
    // Without the mark these bytes are not recognised as UTF-16. The length is explicit because of
    // the zeros.
    QTest::newRow("header in utf-16 without bom") << QByteArray("W\0i\0n\0", 6);
    // The semicolons alone fill the limit and the header exceeds it. As they would read as a
    // comment, size is the only reason to refuse.
    QTest::newRow("over 1 MiB") << QByteArray("REGEDIT4\r\n") + QByteArray(RegistryText::MaxFileBytes, ';');
}

void TestRegistryText::notRegistryFiles()
{
    QFETCH(QByteArray, bytes);
    const Result result = read(bytes);
    QVERIFY(!result.ok());
    // A refused file must leave nothing half imported.
    QCOMPARE(dump(result.contents), QString());
}

// A file of 4 GiB (sparse) is refused at once: it is never read whole.
void TestRegistryText::oversizedFileIsRefusedBeforeReading()
{
    QTemporaryDir dir;
    QFile file(dir.filePath(u"velky.reg"_qs));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // A valid header, so the refusal can come only from the size.
    file.write("REGEDIT4\r\n");
    // The cast comes before the shift because 4 << 30 does not fit in an int.
    QVERIFY(file.resize(qint64(4) << 30));
    file.close();
    const RegistryText::Parsed parsed = RegistryText::parseFile(file.fileName());
    QVERIFY(!parsed.ok());
    QVERIFY2(parsed.error.contains(u"1 MiB"_qs), qPrintable(parsed.error));
    // A file that does not exist is reported through the same error field.
    QVERIFY(!RegistryText::parseFile(dir.filePath(u"chybi.reg"_qs)).ok());
}

void TestRegistryText::encodingDamage_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("imported");
    QByteArray odd = fileOf(u"5"_qs, Root + Key + u"jmeno]\n\"1\"=\"a\"\n"_qs);
    // One byte that forms no code unit. It is dropped and the value before it still reads.
    odd.append('\x41');
    QTest::newRow("utf-16 of odd length") << odd << u"1:name=a"_qs;
    // The text is left unclosed so that the surrogate can be appended inside the quotes.
    QByteArray lone = fileOf(u"5"_qs, Root + Key + u"jmeno]\n\"1\"=\"a"_qs);
    lone.append("\x00\xD8", 2);  // an unpaired surrogate
    // mid(2) cuts off the byte order mark that utf16 puts first; otherwise it would end up in the
    // middle of the file.
    lone.append(utf16(u"\"\r\n"_qs).mid(2));
    // The surrogate is kept as it came, not replaced.
    QTest::newRow("lone surrogate") << lone << u"1:name=a"_qs + QChar(0xD800);
    // C3 announces a second byte, but 28 is a bracket, so C3 becomes U+FFFD and the bracket
    // survives. FF never occurs in UTF-8 and is replaced too.
    QTest::newRow("invalid utf-8 in wine") << QByteArray("WINE REGISTRY Version 2\n[Software\\\\Quorvantel\\\\jmeno]\n\"1\"=\"\xC3\x28\xFF\"\n")
                                           << u"1:name=\xFFFD(\xFFFD"_qs;
    // The first text ends at its zero byte. The second breaks off inside an escape at the end of
    // the file and imports nothing.
    QTest::newRow("nul bytes and a cut hex escape")
        << QByteArray("WINE REGISTRY Version 2\n[Software\\\\Quorvantel\\\\jmeno]\n\"1\"=\"a") + QByteArray(1, '\0')
               + QByteArray("b\\x\"\n\"2\"=\"\\x")
        << u"1:name=a"_qs;
}

void TestRegistryText::encodingDamage()
{
    QFETCH(QByteArray, bytes);
    const Result result = read(bytes);
    // Damage inside a value must not make the whole file unreadable.
    QVERIFY2(result.ok(), qPrintable(result.error));
    QTEST(dump(result.contents), "imported");
}

// What an export writes reads back as the same contents: texts with quotes,
// backslashes, Czech letters and line breaks, kill times with and without
// the halved countdown, and the alarm settings.
void TestRegistryText::roundTrip()
{
    Contents contents;
    contents.slots.at(0).name = u"Příšerně \\ \"kůň\""_qs;
    contents.slots.at(0).respawnMinutes = 1440;
    contents.slots.at(0).fixed = false;
    contents.slots.at(0).hint = u"dva\nřádky\ttab"_qs;
    contents.slots.at(0).killTime = Now - 60;
    // A null QString inside a set optional: the name is present and empty, and has to come back as
    // an override.
    contents.slots.at(7).name = QString();
    contents.slots.at(7).fixed = true;
    contents.slots.at(7).killTime = Now - 3600;
    contents.slots.at(7).halved = true;
    // 150 letters is the longest hint accepted, and one minute the shortest respawn.
    contents.slots.at(55).hint = QString(150, u'ž');
    contents.slots.at(55).respawnMinutes = 1;
    // Flag 2 is off, so the stored text is 0134.
    contents.alarm = AlarmFlags{true, true, false, true, true};
    contents.alarmFile = u"/home/hráč/zvuky/zvon \"1\".wav"_qs;

    const QByteArray file = RegistryText::writeRegedit5(exportValues(contents, 56));
    const Result result = read(file);
    QVERIFY2(result.ok(), qPrintable(result.error));
    QCOMPARE(result.skipped, QStringList());
    QVERIFY(result.versionCurrent());
    // The dumps come first because their difference is readable in the log; the comparison after
    // it covers the whole structure.
    QCOMPARE(dump(result.contents), dump(contents));
    QVERIFY(result.contents == contents);

    // Without kill times: a tile set to share.
    Contents shared = contents;
    for (SlotValues &slot : shared.slots) {
        // The halved countdown belongs to a kill time, so both are cleared together.
        slot.killTime.reset();
        slot.halved = false;
    }
    QCOMPARE(dump(read(RegistryText::writeRegedit5(exportValues(shared, 56))).contents), dump(shared));
}

// The export is what the registry editor reads: UTF-16LE with a byte order
// mark, CRLF line ends only, its header, keys under HKEY_CURRENT_USER.
void TestRegistryText::exportIsRegeditText()
{
    Contents contents;
    contents.slots.at(3).name = u"Čert"_qs;
    contents.slots.at(3).hint = u"a\nb"_qs;
    contents.slots.at(3).killTime = Now - 60;
    const QByteArray file = RegistryText::writeRegedit5(exportValues(contents, 56));
    QVERIFY(file.startsWith("\xFF\xFE"));
    QCOMPARE(file.size() % 2, 0);
    QString text;
    // Starts behind the mark and joins low and high byte: 0c,01 gives U+010C, Č. The uchar casts
    // keep bytes from 80 up from being sign-extended where char is signed.
    for (qsizetype i = 2; i + 1 < file.size(); i += 2)
        text.append(QChar(char16_t(uchar(file.at(i)) | (uchar(file.at(i + 1)) << 8))));
    // Equal counts mean that no line feed stands without its carriage return.
    QCOMPARE(text.count(u'\n'), text.count(u"\r\n"_qs));
    // A quoted text cannot hold a line break, so the hint is written as hex(1): a, 0a, b and a
    // terminating zero in UTF-16LE. Keys without a value are left out, here respawn, pevny and
    // budik.
    QCOMPARE(text, u"Windows Registry Editor Version 5.00\r\n\r\n"
                   "[HKEY_CURRENT_USER\\Software\\Quorvantel]\r\n\"verze\"=dword:0000000e\r\n\r\n"
                   "[HKEY_CURRENT_USER\\Software\\Quorvantel\\jmeno]\r\n\"3\"=\"Čert\"\r\n\r\n"
                   "[HKEY_CURRENT_USER\\Software\\Quorvantel\\napoveda]\r\n\"3\"=hex(1):61,00,0a,00,62,00,00,00\r\n\r\n"
                   "[HKEY_CURRENT_USER\\Software\\Quorvantel\\zabit]\r\n\"3\"=dword:6b49d1c4\r\n\r\n"_qs);
}

void TestRegistryText::cp1250BothWays()
{
    const QString czech = u"Příliš žluťoučký kůň úpěl ďábelské ódy ŠŤŽĚČŘĎŇŮÚ"_qs;
    QCOMPARE(RegistryText::fromCp1250(RegistryText::toCp1250(czech)), czech);
    // U+4E00 has no place in code page 1250 and turns into a question mark, so the way there loses
    // it for good.
    QCOMPARE(RegistryText::toCp1250(u"ř€\x4e00"_qs), QByteArray("\xF8\x80?"));
    // Byte 81 is unassigned in the code page and reads as U+FFFD, while e8 next to it is still č.
    QCOMPARE(RegistryText::fromCp1250(QByteArray("\x81\xE8", 2)), u"\xFFFDč"_qs);
}

QTEST_GUILESS_MAIN(TestRegistryText)
#include "tst_registrytext.moc"
