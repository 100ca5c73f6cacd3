/*
 * Drives ImportExport against a real window and store: .reg files written to a temporary folder
 * are previewed, applied, undone and redone, and exports are read back in. State is compared as
 * text snapshots: tiles() for the slots, panel() for what the alarm controls show and
 * storedAlarm() for what the store holds, so a snapshot has to be taken before the step it judges.
 * Tests that restart the fixture carry on through f->undoHistory(), fetched anew, or through a
 * newly built ImportExport. The remaining tests cover the scaling of respawn times and the lookup
 * of Wine's user.reg.
 */
#include "core/Clock.h"
#include "store/RegistryText.h"
#include "store/StoreLayout.h"
#include "support/TestSupport.h"
#include "ui/alarm/OpenDialog.h"
#include "ui/history/UndoHistory.h"
#include "ui/importexport/ImportExport.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QDir>
#include <QScopeGuard>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Every slot's settings and run state, one line each.
QStringList tiles(WindowFixture &f)
{
    // The last two fields are the kill time in the model (0 for an idle slot) and the one in the
    // store (-1 when there is none). With both in the line, a comparison also fails when memory
    // and store drift apart.
    QStringList lines;
    for (int slot = 0; slot < f->slotCount; ++slot) {
        const SlotSettings &s = f.model().settings(slot);
        lines << QStringLiteral("%1 %2 %3 %4 %5 %6 %7")
                     .arg(slot)
                     .arg(s.name, QString::number(s.respawnMinutes), QString::number(int(s.fixed)), s.hint)
                     .arg(f.model().isRunning(slot) ? f.model().countdown(slot).killTime : 0)
                     .arg(f.storedKillTime(slot));
    }
    return lines;
}

// Writes `body` in the form of a Registry Editor export: version header, CRLF line ends, UTF-16LE
// with a byte order mark. `body` uses plain "\n", since the replacement below would turn an
// existing "\r\n" into "\r\r\n". A failing QVERIFY here leaves only this helper; the calling test
// runs on.
void writeFile(const QString &path, const QString &body)
{
    QString text = QStringLiteral("Windows Registry Editor Version 5.00\n\n") + body;
    text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    // The length is given explicitly, so exactly the two mark bytes FF FE are taken.
    QByteArray bytes("\xFF\xFE", 2);
    for (const QChar c : text) {
        // Low byte first: "Ž" is U+017D and becomes 7D 01. A character beyond 16 bits is already
        // two QChars and goes out as two such pairs.
        bytes.append(static_cast<char>(c.unicode() & 0xFFU));
        bytes.append(static_cast<char>(c.unicode() >> 8U));
    }
    // The file closes when `file` goes out of scope, so the content is complete on disk before the
    // caller previews it.
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Formats a value as .reg files write it: eight hex digits padded with zeros, so 90 gives
// "dword:0000005a". Only the low 32 bits are kept.
QString dword(qint64 value)
{
    return QStringLiteral("dword:%1").arg(static_cast<quint32>(value), 8, 16, QLatin1Char('0'));
}

// The alarm panel as the player sees it: each control's check and enabled
// state, the chosen file, and the model's copy of the flags.
QString panel(WindowFixture &f)
{
    QStringList parts;
    // The five boxes stand in the order of the digits in "checkboxy": budikbox is 0, vlastnibox 1,
    // minbox 2, prubox 3 and maxbox 4.
    for (QCheckBox *box : {f->budikbox, f->vlastnibox, f->minbox, f->prubox, f->maxbox})
        parts << box->objectName() + (box->isChecked() ? u"=ano"_qs : u"=ne"_qs) + (box->isEnabled() ? u""_qs : u"(x)"_qs);
    // These controls have no check, so only a disabled state leaves a mark, "(x)".
    for (QWidget *control : std::initializer_list<QWidget *>{f->cesta, f->prehrat, f->caszvoneni, f->uloz_budik})
        parts << control->objectName() + (control->isEnabled() ? u""_qs : u"(x)"_qs);
    // The model's flags are listed beside the boxes so that a panel which was refreshed without
    // the model, or the other way round, shows up as a difference.
    parts << u"soubor="_qs + f->OpenDialog1->FileName << u"model="_qs + encodeAlarmFlags(f.model().alarmFlags());
    return parts.join(u' ');
}

// "checkboxy" and "soubor" as stored, "-" for absent.
QString storedAlarm(WindowFixture &f)
{
    // Reads the store directly instead of asking the model, so the result is what the next start
    // would find. "024 | -" means flags are stored and no file is; an empty but present value
    // would show as empty text, not as "-".
    Registry registry(f.store());
    const auto flags = registry.readString(StoreLayout::AlarmKey, StoreLayout::AlarmFlagsValue);
    const auto file = registry.readString(StoreLayout::AlarmKey, StoreLayout::AlarmFileValue);
    return flags.value_or(u"-"_qs) + u" | "_qs + file.value_or(u"-"_qs);
}

// Puts "checkboxy" (and "soubor") in the store and restarts, so the panel
// shows them as a start does; a null `flags` leaves the key absent.
void storeAlarm(WindowFixture &f, const QString &flags, const QString &file)
{
    // The test is for null, not for empty: an empty non-null string would be planted as a value.
    // The file below has no such distinction; empty means absent.
    if (!flags.isNull())
        f.plantString(StoreLayout::AlarmKey, StoreLayout::AlarmFlagsValue, flags);
    if (!file.isEmpty())
        f.plantString(StoreLayout::AlarmKey, StoreLayout::AlarmFileValue, file);
    // The values are planted behind the running window's back, so only a restart brings them into
    // the panel and the model.
    f.restart();
    f.releaseLatch();
}

} // namespace

// "Importovat…" and "Exportovat…" on the real window and store: the preview
// lists each change, "Importovat" is one undo step, an export reads back.
class TestImportExport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void importIsOneUndoStep();
    void otherVersionNeedsConfirmation();
    void exportReadsBackTheSameTiles();
    void unreadableFileIsSaid();
    // Qt Test runs alarmSettingsImported() once for each row its _data() function adds. The two
    // are paired by name, so a rename has to touch both.
    void alarmSettingsImported_data();
    void alarmSettingsImported();
    void alarmUndoRefusedAfterThePlayersChoice_data();
    void alarmUndoRefusedAfterThePlayersChoice();
    void exportReadsBackTheAlarmSettings();
    void scaledRespawn_data();
    void scaledRespawn();
    void serverRespawn();
    void wineUserRegIsOffered();
};

// Takes one file with valid, skipped and foreign entries through preview, import, restart, undo
// and redo. The file touches names, a respawn and a kill time together, so a single undo()
// restoring the first snapshot proves that they form one step.
void TestImportExport::importIsOneUndoStep()
{
    WindowFixture f;
    f.releaseLatch();
    FakeMessages messages;
    auto &io = *new ImportExport(f.model(), f.settings(), f->undoHistory(), messages, &f.window());  // the window's
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("export.reg"));
    // Kill times are written relative to the model's own clock, because whether a kill is still
    // worth importing depends on that clock.
    const qint64 now = f.model().clock().now();
    const QString before0 = f.model().settings(0).name;
    // Slot 0 gets a name and a kill a minute old, slot 5 a name and a respawn of 0x5a = 90
    // minutes. Three entries must be left out: the name "07", the kill of slot 6 from five days
    // ago and the HKEY_LOCAL_MACHINE key.
    writeFile(path, QStringLiteral("[HKEY_CURRENT_USER\\Software\\Quorvantel]\n\"verze\"=dword:0000000e\n\n"
                                   "[HKEY_CURRENT_USER\\Software\\Quorvantel\\jmeno]\n\"0\"=\"Žlutý kůň\"\n\"5\"=\"Pátý\"\n"
                                   "\"07\"=\"Nikdo\"\n\n"
                                   "[HKEY_CURRENT_USER\\Software\\Quorvantel\\respawn]\n\"5\"=dword:0000005a\n\n"
                                   "[HKEY_CURRENT_USER\\Software\\Quorvantel\\zabit]\n\"0\"=%1\n\"6\"=%2\n\n"
                                   "[HKEY_LOCAL_MACHINE\\Software\\Quorvantel]\n")
                        .arg(dword(now - 60), dword(now - qint64(5) * 86400)));
    // Taken before the preview, so it serves both to show that previewing changes nothing and as
    // the target of the undo.
    const QStringList untouched = tiles(f);

    ImportDialog *dialog = io.preview(path);
    QVERIFY(dialog);
    QCOMPARE(messages.errors, QStringList());
    const QString text = dialog->preview()->toPlainText();
    QVERIFY2(text.contains(QStringLiteral("  jméno: „%1“ → „Žlutý kůň“").arg(before0)), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("  respawn: %1 → 90 minut").arg(f.model().settings(5).respawnMinutes)),
             qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("  zabit: neběží → ")), qPrintable(text));
    // Slot 6's kill is five days old. Its window has passed, so it is counted here and must not
    // start the slot.
    QVERIFY2(text.contains(QStringLiteral("časy zabití, jejichž okno už uplynulo: 1")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("klíče mimo Software\\Quorvantel: 1")), qPrintable(text));
    // A leading zero disqualifies the value name: "07" is not read as slot 7.
    QVERIFY2(text.contains(QStringLiteral("„07“: název hodnoty není číslo dlaždice")), qPrintable(text));
    QCOMPARE(dialog->importButton()->text(), QStringLiteral("Importovat"));
    QCOMPARE(tiles(f), untouched);  // nothing before the confirmation

    // The click applies the plan before it returns, so the checks can follow directly.
    dialog->importButton()->click();
    QCOMPARE(f.model().settings(0).name, QStringLiteral("Žlutý kůň"));
    QCOMPARE(f.model().settings(5).name, QStringLiteral("Pátý"));
    QCOMPARE(f.model().settings(5).respawnMinutes, 90);
    QVERIFY(f.model().isRunning(0));
    // Checked in the model and in the store, since the countdown on screen and the one after a
    // restart come from different places.
    QCOMPARE(f.model().countdown(0).killTime, now - 60);
    QCOMPARE(f.storedKillTime(0), now - 60);
    // The expired kill was dropped, not imported as an already finished countdown.
    QVERIFY(!f.model().isRunning(6));
    QCOMPARE(f->undoHistory().undoAction()->text(), QStringLiteral("Zpět: import"));
    const QStringList imported = tiles(f);
    // What was stored survives a restart.
    f.restart();
    f.releaseLatch();
    QCOMPARE(tiles(f), imported);

    // The restart lies between import and undo, so this step is one that was read back from the
    // store, not one still in memory.
    f->undoHistory().undo();
    QCOMPARE(tiles(f), untouched);
    f->undoHistory().redo();
    QCOMPARE(tiles(f), imported);
}

// A file whose "verze" is 0x0d = 13, where the other tests use 0x0e = 14, is not refused. The
// button changes its text and the preview opens with a warning, after which the user may still
// import.
void TestImportExport::otherVersionNeedsConfirmation()
{
    WindowFixture f;
    f.releaseLatch();
    FakeMessages messages;
    auto &io = *new ImportExport(f.model(), f.settings(), f->undoHistory(), messages, &f.window());  // the window's
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("stary.reg"));
    writeFile(path, QStringLiteral("[HKEY_CURRENT_USER\\Software\\Quorvantel]\n\"verze\"=dword:0000000d\n\n"
                                   "[HKEY_CURRENT_USER\\Software\\Quorvantel\\jmeno]\n\"1\"=\"Starý\"\n"));
    const QStringList untouched = tiles(f);
    ImportDialog *dialog = io.preview(path);
    QVERIFY(dialog);
    QCOMPARE(dialog->importButton()->text(), QStringLiteral("Importovat přesto"));
    QVERIFY(dialog->preview()->toPlainText().startsWith(QStringLiteral("Soubor má verzi 13")));
    // Rejecting must leave the tiles alone and must not block a second preview of the same file.
    dialog->reject();
    QCOMPARE(tiles(f), untouched);
    dialog = io.preview(path);
    QVERIFY(dialog);
    dialog->importButton()->click();
    QCOMPARE(f.model().settings(1).name, QStringLiteral("Starý"));
}

// Export with kill times, undo the import, import the export: the tiles are
// as the first import left them.
void TestImportExport::exportReadsBackTheSameTiles()
{
    WindowFixture f;
    f.releaseLatch();
    FakeMessages messages;
    auto &io = *new ImportExport(f.model(), f.settings(), f->undoHistory(), messages, &f.window());  // the window's
    QTemporaryDir dir;
    const qint64 now = f.model().clock().now();
    const QString first = dir.filePath(QStringLiteral("a.reg"));
    writeFile(first, QStringLiteral("[HKEY_CURRENT_USER\\Software\\Quorvantel]\n\"verze\"=dword:0000000e\n\n"
                                    "[HKEY_CURRENT_USER\\Software\\Quorvantel\\jmeno]\n\"2\"=\"A \\\\ \\\"B\\\"\"\n\n"
                                    "[HKEY_CURRENT_USER\\Software\\Quorvantel\\napoveda]\n\"2\"=\"Řádek\"\n\n"
                                    "[HKEY_CURRENT_USER\\Software\\Quorvantel\\pevny]\n\"3\"=dword:00000001\n\n"
                                    "[HKEY_CURRENT_USER\\Software\\Quorvantel\\respawn]\n\"4\"=dword:00000005\n\n"
                                    "[HKEY_CURRENT_USER\\Software\\Quorvantel\\zabit]\n\"2\"=%1\n\"4\"=%2\n")
                        .arg(dword(now - 120), dword(now - 30)));
    const QStringList untouched = tiles(f);
    // Applies the plan straight from the preview, without the dialog's button; the re-import below
    // goes through the button.
    QVERIFY(io.apply(io.preview(first)->plan()));
    const QStringList imported = tiles(f);
    // Guards the comparisons below: if the import had changed nothing, they would hold without
    // proving anything.
    QVERIFY(imported != untouched);

    const QString exported = dir.filePath(QStringLiteral("b.reg"));
    // The second argument decides whether kill times are written. They are needed here because
    // tiles() includes them.
    QVERIFY(io.exportTo(exported, true));
    f->undoHistory().undo();
    QCOMPARE(tiles(f), untouched);
    ImportDialog *dialog = io.preview(exported);
    QVERIFY(dialog);
    // The importer must not have to leave out anything that the exporter wrote.
    QVERIFY2(!dialog->preview()->toPlainText().contains(QStringLiteral("Vynecháno")),
             qPrintable(dialog->preview()->toPlainText()));
    dialog->importButton()->click();
    QCOMPARE(tiles(f), imported);

    // Without kill times: only the settings.
    const QString shared = dir.filePath(QStringLiteral("c.reg"));
    QVERIFY(io.exportTo(shared, false));
    // Parsed directly, not previewed, so that the check covers what the file holds and not what an
    // import would make of it.
    const RegistryText::Parsed parsed = RegistryText::parseFile(shared);
    QVERIFY(parsed.ok());
    // Section names reach the parser's values relative to the program's key, hence plain "zabit".
    for (const RegistryText::Value &value : parsed.values)
        QVERIFY(value.key != QStringLiteral("zabit"));
    QCOMPARE(messages.errors, QStringList());
}

// Failures are reported through the messages object, one error per attempt: preview() returns null
// for a missing file and exportTo() returns false for a folder that does not exist. The sizes 1
// and then 2 show that neither reports twice.
void TestImportExport::unreadableFileIsSaid()
{
    WindowFixture f;
    FakeMessages messages;
    auto &io = *new ImportExport(f.model(), f.settings(), f->undoHistory(), messages, &f.window());  // the window's
    QTemporaryDir dir;
    QVERIFY(!io.preview(dir.filePath(QStringLiteral("chybi.reg"))));
    QCOMPARE(messages.errors.size(), 1);
    QVERIFY(messages.errors.first().startsWith(QStringLiteral("Import ze souboru")));
    QVERIFY(!io.exportTo(dir.filePath(QStringLiteral("neni/b.reg")), true));
    QCOMPARE(messages.errors.size(), 2);
}

void TestImportExport::alarmSettingsImported_data()
{
    // "%A" and "%B" stand for two existing sound files; every file renames
    // tile 0 too, so that "Importovat" has something to do when the alarm
    // part is skipped.
    QTest::addColumn<QString>("storedFlags");  // before; null: no "budik" key
    // Empty means that no file is stored beforehand.
    QTest::addColumn<QString>("storedFile");
    QTest::addColumn<QString>("budik");        // the file's "budik" key
    QTest::addColumn<QStringList>("preview");  // lines the preview shows
    QTest::addColumn<QString>("stored");       // after "Importovat"

    // The starting state has only the average box checked. "024" sets boxes 0, 2 and 4 and clears
    // 3, which gives the four changed lines; box 1 stays off and is not listed.
    QTest::newRow("flags only, nothing stored before")
        << QString() << QString() << u"\"checkboxy\"=\"024\""_qs
        << QStringList{u"  Budík: ne → ano"_qs, u"  minimální doba: ne → ano"_qs, u"  průměrná doba: ano → ne"_qs,
                       u"  maximální doba: ne → ano"_qs}
        << u"024 | -"_qs;
    // From "03" to "0134" boxes 1 and 4 are new. Box 1 is what makes the file usable.
    QTest::newRow("flags and an existing file")
        << u"03"_qs << QString() << u"\"checkboxy\"=\"0134\"\n\"soubor\"=\"%B\""_qs
        << QStringList{u"  Vlastní zvuk: ne → ano"_qs, u"  soubor: žádný → „%B“"_qs, u"  maximální doba: ne → ano"_qs}
        << u"0134 | %B"_qs;
    // The two values are judged separately: the flags go from "013" to "01", while the path that
    // does not exist here is reported and leaves %A in the store.
    QTest::newRow("flags and a Windows path: the flags only, the stored file stays")
        << u"013"_qs << u"%A"_qs << u"\"checkboxy\"=\"01\"\n\"soubor\"=\"C:\\\\zvuky\\\\a.wav\""_qs
        << QStringList{u"  průměrná doba: ano → ne"_qs,
                       u"  budik\\„soubor“ „C:\\zvuky\\a.wav“: takový soubor na tomto počítači není"_qs}
        << u"01 | %A"_qs;
    // "03" lacks digit 1, so the file is reported as unused and not stored, although it exists.
    QTest::newRow("a file without the own sound is not taken")
        << QString() << QString() << u"\"checkboxy\"=\"03\"\n\"soubor\"=\"%B\""_qs
        << QStringList{u"  Budík: ne → ano"_qs, u"„Vlastní zvuk“ není zaškrtnutý, soubor se nepoužije"_qs}
        << u"03 | -"_qs;
    // Without "checkboxy" in the file the stored "01" stays. It contains the 1 that a sound file
    // needs.
    QTest::newRow("a file alone replaces the stored one")
        << u"01"_qs << u"%A"_qs << u"\"soubor\"=\"%B\""_qs
        << QStringList{u"  soubor: „%A“ → „%B“"_qs} << u"01 | %B"_qs;
    // The digits are a set: "30" means the same as "03", counts as no change, and the stored
    // spelling stays.
    QTest::newRow("the same settings again change nothing")
        << u"03"_qs << QString() << u"\"checkboxy\"=\"30\""_qs << QStringList{u"Nastavení budíku: beze změny"_qs}
        << u"03 | -"_qs;
    // A number where text is expected is skipped with a reason; the stored flags survive.
    QTest::newRow("wrong type is skipped")
        << u"03"_qs << QString() << u"\"checkboxy\"=dword:00000001"_qs
        << QStringList{u"budik\\„checkboxy“: má být text"_qs} << u"03 | -"_qs;
    // One digit outside 0 to 4 rejects the whole value; the valid 0, 1 and 3 are not taken on
    // their own.
    QTest::newRow("checkboxy out of range is skipped")
        << QString() << QString() << u"\"checkboxy\"=\"0135\""_qs
        << QStringList{u"„0135“ má být nejvýš pět číslic 0 až 4"_qs} << u"- | -"_qs;
}

// The preview lists the alarm panel's changes; "Importovat" stores them as
// "Ulož" would and the panel shows what a start shows; Ctrl+Z brings the
// store and the panel back, also after a restart, and a redo again.
void TestImportExport::alarmSettingsImported()
{
    QFETCH(QString, storedFlags);
    QFETCH(QString, storedFile);
    QFETCH(QString, budik);
    QFETCH(QStringList, preview);
    QFETCH(QString, stored);

    QTemporaryDir dir;
    const QString a = touchFile(dir.filePath(u"a.wav"_qs));
    // The space and the "ř" check that a path outside plain ASCII survives the UTF-16 file and the
    // store.
    const QString b = touchFile(dir.filePath(u"zvon ř.wav"_qs));
    // Takes its argument by value, so the replacements work on a copy and the fetched columns keep
    // their placeholders.
    const auto files = [&](QString text) { return text.replace(u"%A"_qs, a).replace(u"%B"_qs, b); };
    WindowFixture f;
    storeAlarm(f, storedFlags, files(storedFile));
    // Both snapshots follow the restart in storeAlarm(), so they show settled state that a later
    // restart can be measured against.
    const QString panelBefore = panel(f);
    const QString storedBefore = storedAlarm(f);
    QString escaped = files(budik);
    // Backslashes in a filled-in path have to be doubled for a .reg string. The row with a literal
    // Windows path has no placeholder and is written with them doubled, so it must not be escaped
    // again.
    if (budik.contains(u"%"_qs))
        escaped.replace(u"\\"_qs, u"\\\\"_qs);
    const QString path = dir.filePath(u"budik.reg"_qs);
    writeFile(path, QStringLiteral("[HKEY_CURRENT_USER\\Software\\Quorvantel]\n\"verze\"=dword:0000000e\n\n"
                                   "[HKEY_CURRENT_USER\\Software\\Quorvantel\\jmeno]\n\"0\"=\"Nový\"\n\n"
                                   "[HKEY_CURRENT_USER\\Software\\Quorvantel\\budik]\n")
                        + escaped + u"\n"_qs);
    FakeMessages messages;
    auto &io = *new ImportExport(f.model(), f.settings(), f->undoHistory(), messages, &f.window());  // the window's

    ImportDialog *dialog = io.preview(path);
    QVERIFY(dialog);
    const QString text = dialog->preview()->toPlainText();
    for (const QString &line : preview)
        QVERIFY2(text.contains(files(line)), qPrintable(text));
    QVERIFY2(!text.contains(u"neimportuje"_qs), qPrintable(text));
    QCOMPARE(panel(f), panelBefore);  // nothing before the confirmation
    QCOMPARE(storedAlarm(f), storedBefore);

    dialog->importButton()->click();
    QCOMPARE(messages.errors, QStringList());
    QCOMPARE(f.model().settings(0).name, u"Nový"_qs);
    QCOMPARE(storedAlarm(f), files(stored));
    const QString panelAfter = panel(f);
    // When the store changed, the open panel must have followed at once. Rows that skip the alarm
    // part leave the store as it was and make no claim here.
    if (storedAlarm(f) != storedBefore)
        QVERIFY(panelAfter != panelBefore);
    QCOMPARE(f->undoHistory().undoAction()->text(), u"Zpět: import"_qs);
    // A start with the stored settings shows the same panel.
    f.restart();
    f.releaseLatch();
    // Ties the two ways of filling the panel together: what the import did to the open window has
    // to equal what a start builds from the store.
    QCOMPARE(panel(f), panelAfter);

    // The step came back from the store with its alarm part.
    f->undoHistory().undo();
    // Undo reports to the fixture's own messages, not to the local object that was handed to
    // ImportExport.
    QCOMPARE(f.messages.errors, QStringList());
    // Nothing was stored for tile 0 before the import, so undoing its rename leads back to the
    // default name.
    QCOMPARE(f.model().settings(0).name, f.model().defaults(0).name);
    QCOMPARE(storedAlarm(f), storedBefore);
    QCOMPARE(panel(f), panelBefore);
    f->undoHistory().redo();
    QCOMPARE(storedAlarm(f), files(stored));
    QCOMPARE(panel(f), panelAfter);
    // Undone a second time and then restarted, to show that the undo reached the store and not
    // just the window.
    f->undoHistory().undo();
    f.restart();
    f.releaseLatch();
    QCOMPARE(panel(f), panelBefore);
    QCOMPARE(storedAlarm(f), storedBefore);
}

// The rows are two ways for stored alarm settings to change after an import: saving again, or
// unchecking the alarm.
void TestImportExport::alarmUndoRefusedAfterThePlayersChoice_data()
{
    QTest::addColumn<QString>("since");
    QTest::addColumn<QString>("stored");  // what the player's choice stored
    // The import stores "024"; checking the average box adds digit 3, so saving gives "0234".
    QTest::newRow("Ulož with another box") << u"save"_qs << u"0234 | -"_qs;
    // Unchecking removes both values from the store without a save.
    QTest::newRow("Budík unchecked") << u"off"_qs << u"- | -"_qs;
}

// An import's undo does not overwrite what the player stored since: it is
// refused with a reason, and the tiles stay imported too.
void TestImportExport::alarmUndoRefusedAfterThePlayersChoice()
{
    QFETCH(QString, since);
    QFETCH(QString, stored);
    WindowFixture f;
    f.releaseLatch();
    QTemporaryDir dir;
    const QString path = dir.filePath(u"budik.reg"_qs);
    writeFile(path, QStringLiteral("[HKEY_CURRENT_USER\\Software\\Quorvantel]\n\"verze\"=dword:0000000e\n\n"
                                   "[HKEY_CURRENT_USER\\Software\\Quorvantel\\jmeno]\n\"0\"=\"Nový\"\n\n"
                                   "[HKEY_CURRENT_USER\\Software\\Quorvantel\\budik]\n\"checkboxy\"=\"024\"\n"));
    FakeMessages messages;
    auto &io = *new ImportExport(f.model(), f.settings(), f->undoHistory(), messages, &f.window());  // the window's
    ImportDialog *dialog = io.preview(path);
    QVERIFY(dialog);
    dialog->importButton()->click();
    // Establishes the starting point: the refusal below is only meaningful if the import really
    // stored its flags.
    QCOMPARE(storedAlarm(f), u"024 | -"_qs);
    if (since == u"save") {
        f->prubox->setChecked(true);
        // The handler is called directly, as a click would do; checking the box alone stores
        // nothing.
        f->uloz_budikClick(nullptr);
    } else {
        f->budikbox->setChecked(false);
    }
    // Taken after the player's choice, so it shows that the refused undo leaves the panel alone as
    // well.
    const QString screen = panel(f);

    f->undoHistory().undo();
    QCOMPARE(f.messages.errors,
             QStringList{u"Nastavení budíku se od té doby změnilo („Ulož“ nebo vypnutý „Budík“); krok nelze vrátit."_qs});
    QCOMPARE(storedAlarm(f), stored);
    QCOMPARE(panel(f), screen);
    // The step is refused as a whole. Reverting the tile but not the alarm would leave half of an
    // import behind.
    QCOMPARE(f.model().settings(0).name, u"Nový"_qs);
}

// An export carries the stored alarm settings and reads back to them.
void TestImportExport::exportReadsBackTheAlarmSettings()
{
    WindowFixture f;
    f.releaseLatch();
    QTemporaryDir dir;
    // The quotes must be escaped on export and unescaped on import, and "í" is not ASCII.
    const QString sound = touchFile(dir.filePath(u"vlastní \"zvuk\".wav"_qs));
    // Arms minimum and maximum, digits 0, 2 and 4; the own-sound box below adds 1, which gives the
    // "0124" expected further down.
    f.armAlarm(true, false, true);
    f->vlastnibox->setChecked(true);
    f.chooseSoundFile(sound);
    f->uloz_budikClick(nullptr);
    const QString storedBefore = storedAlarm(f);
    QCOMPARE(storedBefore, u"0124 | "_qs + sound);
    const QString panelBefore = panel(f);
    FakeMessages messages;
    auto &io = *new ImportExport(f.model(), f.settings(), f->undoHistory(), messages, &f.window());  // the window's
    const QString exported = dir.filePath(u"b.reg"_qs);
    // Kill times are left out, yet the alarm settings are still part of the file.
    QVERIFY(io.exportTo(exported, false));

    f->budikbox->setChecked(false);  // deletes the stored settings
    QCOMPARE(storedAlarm(f), u"- | -"_qs);
    ImportDialog *dialog = io.preview(exported);
    QVERIFY(dialog);
    QVERIFY2(!dialog->preview()->toPlainText().contains(u"Vynecháno"_qs), qPrintable(dialog->preview()->toPlainText()));
    // The tiles are unchanged, so the alarm difference alone has to be enough to enable the
    // button.
    QVERIFY(dialog->importButton()->isEnabled());
    dialog->importButton()->click();
    QCOMPARE(storedAlarm(f), storedBefore);
    QCOMPARE(panel(f), panelBefore);
    QCOMPARE(messages.errors, QStringList());
}

void TestImportExport::scaledRespawn_data()
{
    QTest::addColumn<int>("minutes");
    QTest::addColumn<double>("factor");
    QTest::addColumn<int>("expected");
    // The first three rows only round: 60 × 0.5 = 30, 45 × 0.5 = 22.5 gives 23, and 61 × 0.3 =
    // 18.3 gives 18.
    QTest::newRow("half") << 60 << 0.5 << 30;
    QTest::newRow("rounded half up") << 45 << 0.5 << 23;
    QTest::newRow("rounded down") << 61 << 0.3 << 18;
    // 4 × 0.1 = 0.4 would round to 0, so the result is raised to 1.
    QTest::newRow("never below a minute") << 4 << 0.1 << 1;
    // 600 × 10 = 6000 minutes is cut to 1440, which is 24 hours.
    QTest::newRow("never above a day") << 600 << 10.0 << 1440;
    // The factor is limited before the multiplication: 100 × 0.1 = 10, whereas 0.01 would have
    // given 1.
    QTest::newRow("factor below 0.1 is 0.1") << 100 << 0.01 << 10;
    // Likewise 100 × 10 = 1000. With the factor left at 50, the result would have been the daily
    // limit of 1440.
    QTest::newRow("factor above 10 is 10") << 100 << 50.0 << 1000;
}

void TestImportExport::scaledRespawn()
{
    QFETCH(int, minutes);
    QFETCH(double, factor);
    // The leading :: is required, because inside the class the name means this test method. The
    // cast makes the type match the int column that QTEST compares with.
    QTEST(int(::scaledRespawn(minutes, factor)), "expected");
}

// Random tiles only unless asked; the defaults again; each one undo step of
// ordinary overrides that a restart reads back.
void TestImportExport::serverRespawn()
{
    WindowFixture f;
    f.releaseLatch();
    FakeMessages messages;
    auto &io = *new ImportExport(f.model(), f.settings(), f->undoHistory(), messages, &f.window());  // the window's
    // The first fixed and the first random slot are looked up in the defaults, so the test does
    // not depend on particular slot numbers.
    int fixedSlot = -1;
    int randomSlot = -1;
    for (int slot = 0; slot < f->slotCount; ++slot) {
        if (f.model().defaults(slot).fixed && fixedSlot < 0)
            fixedSlot = slot;
        if (!f.model().defaults(slot).fixed && randomSlot < 0)
            randomSlot = slot;
    }
    // Both kinds must exist; an index of -1 must not reach settings() below.
    QVERIFY(fixedSlot >= 0 && randomSlot >= 0);
    const qint32 fixedMinutes = f.model().settings(fixedSlot).respawnMinutes;
    const qint32 randomMinutes = f.model().settings(randomSlot).respawnMinutes;
    const QStringList untouched = tiles(f);

    // `false` leaves the fixed tiles out, which the unchanged fixedMinutes confirms.
    QVERIFY(io.applyServerRespawn(0.5, false));
    QCOMPARE(f.model().settings(randomSlot).respawnMinutes, ::scaledRespawn(randomMinutes, 0.5));
    QCOMPARE(f.model().settings(fixedSlot).respawnMinutes, fixedMinutes);
    QCOMPARE(f->undoHistory().undoAction()->text(), QStringLiteral("Zpět: respawn serveru"));
    const QStringList halved = tiles(f);
    f.restart();
    f.releaseLatch();
    QCOMPARE(tiles(f), halved);
    // One undo after a restart takes back the change to all the random tiles together.
    f->undoHistory().undo();
    QCOMPARE(tiles(f), untouched);

    // A new object for the restarted window, as `io` was built with the earlier window's model,
    // settings and history.
    auto &again = *new ImportExport(f.model(), f.settings(), f->undoHistory(), messages, &f.window());
    QVERIFY(again.applyServerRespawn(2.0, true));
    QCOMPARE(f.model().settings(fixedSlot).respawnMinutes, ::scaledRespawn(fixedMinutes, 2.0));
    // No factor means back to the defaults. The fixture started with those, so the tiles equal the
    // first snapshot.
    QVERIFY(again.applyServerRespawn(std::nullopt, true));
    QCOMPARE(tiles(f), untouched);
    // Takes back only the reset, so the doubled value reappears: doubling and resetting are two
    // separate steps.
    f->undoHistory().undo();
    QCOMPARE(f.model().settings(fixedSlot).respawnMinutes, ::scaledRespawn(fixedMinutes, 2.0));
    QCOMPARE(messages.errors, QStringList());
}

// $WINEPREFIX's user.reg first, then ~/.wine's, only when the file is there.
void TestImportExport::wineUserRegIsOffered()
{
    QTemporaryDir dir;
    const QByteArray home = qgetenv("HOME");
    const QByteArray prefix = qgetenv("WINEPREFIX");
    // Runs on leaving the function, also when a QVERIFY returns early, so the changed environment
    // does not leak into whatever runs later in this process. A null `prefix` means the variable
    // was not set, which differs from set but empty.
    const auto restore = qScopeGuard([&] {
        qputenv("HOME", home);
        if (prefix.isNull())
            qunsetenv("WINEPREFIX");
        else
            qputenv("WINEPREFIX", prefix);
    });
    qputenv("HOME", QFile::encodeName(dir.path()));
    qputenv("WINEPREFIX", QFile::encodeName(dir.filePath(QStringLiteral("hra"))));
    // Neither folder exists yet; the answer is an empty string, not a path that might come into
    // being.
    QCOMPARE(ImportExport::wineUserReg(), QString());
    // Opening a file for writing does not create its folder, so both are made first. They also
    // show that a folder without user.reg is not enough.
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral(".wine")));
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("hra")));
    const QString homeReg = dir.filePath(QStringLiteral(".wine/user.reg"));
    const QString prefixReg = dir.filePath(QStringLiteral("hra/user.reg"));
    // Opening for writing creates an empty file, and the temporary QFile closes it right away.
    // Existence alone decides; the content is not looked at.
    QVERIFY(QFile(homeReg).open(QIODevice::WriteOnly));
    QCOMPARE(ImportExport::wineUserReg(), homeReg);
    QVERIFY(QFile(prefixReg).open(QIODevice::WriteOnly));
    // Both files exist now, and the prefix wins over the home folder.
    QCOMPARE(ImportExport::wineUserReg(), prefixReg);
}

// Creates the QApplication that widgets need. The .moc include has to follow because a Q_OBJECT
// class is declared in this .cpp.
QTEST_MAIN(TestImportExport)
#include "tst_importexport.moc"
