/*
 * Checks how the alarm panel's boxes and chosen sound file turn into two stored strings and back.
 * The flags string carries a digit for each checked box: 0 alarm, 1 custom sound, 2 minimum, 3
 * average, 4 maximum; the path is a second value under the same key. Some tests call the save
 * handler and read the store through stored(), others plant strings, call rebuild() and compare
 * the window with a PanelState. Each test function and data row builds its own WindowFixture.
 */
#include "support/TestSupport.h"

#include "ui/alarm/OpenDialog.h"
#include "store/StoreLayout.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace StoreLayout;

// The alarm panel: switching, saving and restoring the alarm settings.
class TestAlarmPanel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void freshStoreIsOff();
    void savedStrings_data();
    void savedStrings();
    void everythingRoundTrips();
    void customWithoutFileRoundTrips();
    void uncheckingAlarmDeletesAtOnce();
    void storedFlags_data();
    void storedFlags();
    void storedFileGoneMeanwhile();
    void cancelAndUncheckKeepThePath();

private:
    QString existingWav();
    QString stored(WindowFixture &f, const QString &value);
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestAlarmPanel::init()
{
    // Qt Test calls init() before every test function and data row. The assignment destroys the
    // former directory together with its files, so no sound file carries over from one row to the
    // next.
    m_dir = std::make_unique<QTemporaryDir>();
}

QString TestAlarmPanel::existingWav()
{
    return touchFile(m_dir->filePath(QStringLiteral("můj zvuk.wav")));
}

QString TestAlarmPanel::stored(WindowFixture &f, const QString &value)
{
    Registry registry(f.store());
    // openValue() has to succeed first, as ReadString() then reads from the key it opened. The
    // marker keeps a missing value apart from a stored empty one.
    if (!openValue(registry, AlarmKey, value))
        return QStringLiteral("<none>");
    return registry.ReadString(value);
}

namespace {

// Filled by position in the braces of each verifyPanel() call, so reordering the fields changes
// what the tests expect. The path button has its own field because it also depends on the custom
// sound box.
struct PanelState
{
    bool alarm, custom, minimum, average, maximum;
    bool controlsEnabled, pathEnabled;
};

// A failed QCOMPARE or QVERIFY returns from this helper only: the test is marked as failed, but
// the caller runs on.
void verifyPanel(WindowFixture &f, const PanelState &s)
{
    QCOMPARE(f->budikbox->isChecked(), s.alarm);
    QCOMPARE(f->vlastnibox->isChecked(), s.custom);
    QCOMPARE(f->minbox->isChecked(), s.minimum);
    QCOMPARE(f->prubox->isChecked(), s.average);
    QCOMPARE(f->maxbox->isChecked(), s.maximum);
    for (QWidget *control : std::initializer_list<QWidget *>{f->vlastnibox, f->prehrat, f->caszvoneni, f->minbox,
                                                             f->prubox, f->maxbox, f->uloz_budik})
        QVERIFY2(control->isEnabled() == s.controlsEnabled, qPrintable(control->objectName()));
    QCOMPARE(f->cesta->isEnabled(), s.pathEnabled);
    QVERIFY(f->budikbox->isEnabled());
}

} // namespace

void TestAlarmPanel::freshStoreIsOff()
{
    WindowFixture f;
    verifyPanel(f, {false, false, false, true, false, false, false});
}

void TestAlarmPanel::savedStrings_data()
{
    QTest::addColumn<bool>("custom");
    QTest::addColumn<bool>("chooseFile");
    QTest::addColumn<QString>("flags");
    QTest::addColumn<bool>("fileStored");
    // The 3 in each row comes from the average box, which is checked by default; no row ticks it.
    // The 1 follows the custom box alone, while the path is stored only when that box is checked
    // and a file is chosen.
    QTest::newRow("alarm on, nothing else") << false << false << "03" << false;
    QTest::newRow("custom sound, no file chosen") << true << false << "013" << false;
    QTest::newRow("custom sound with a file") << true << true << "013" << true;
    QTest::newRow("file chosen, custom box off") << false << true << "03" << false;
}

void TestAlarmPanel::savedStrings()
{
    QFETCH(bool, custom);
    QFETCH(bool, chooseFile);
    QFETCH(QString, flags);
    QFETCH(bool, fileStored);
    WindowFixture f;
    f->budikbox->setChecked(true);
    f->vlastnibox->setChecked(custom);
    const QString wav = existingWav();
    if (chooseFile)
        f->OpenDialog1->FileName = wav;
    f->uloz_budikClick(nullptr);
    QCOMPARE(stored(f, AlarmFlagsValue), flags);
    QCOMPARE(stored(f, AlarmFileValue), fileStored ? wav : QStringLiteral("<none>"));
}

void TestAlarmPanel::everythingRoundTrips()
{
    WindowFixture f;
    const QString wav = existingWav();
    // This marker is no path, so an openedAt that is empty after the click proves that the chooser
    // really ran.
    QString openedAt = QStringLiteral("<not opened>");
    f->OpenDialog1->setChooser([&](const OpenDialog &dialog) {
        openedAt = dialog.FileName;
        return std::optional<QString>(wav);
    });
    f->budikbox->setChecked(true);
    QVERIFY(!f->cesta->isEnabled());
    f->vlastnibox->setChecked(true);
    QVERIFY(f->cesta->isEnabled());
    QCOMPARE(f.sound.warmUps, 0);
    f->cestaClick(nullptr);
    QCOMPARE(openedAt, QString());
    // The output got ready while the dialog was open, for the test play.
    QCOMPARE(f.sound.warmUps, 1);
    for (QCheckBox *box : {f->minbox, f->prubox, f->maxbox})
        box->setChecked(true);
    f->uloz_budikClick(nullptr);
    QCOMPARE(stored(f, AlarmFlagsValue), QStringLiteral("01234"));
    QCOMPARE(stored(f, AlarmFileValue), wav);

    f.rebuild();
    verifyPanel(f, {true, true, true, true, true, true, true});
    QCOMPARE(f->OpenDialog1->FileName, wav);
    // The dialog opens at the restored file.
    f->OpenDialog1->setChooser([&](const OpenDialog &dialog) {
        openedAt = dialog.FileName;
        return std::nullopt;
    });
    f->cestaClick(nullptr);
    QCOMPARE(openedAt, wav);
}

void TestAlarmPanel::customWithoutFileRoundTrips()
{
    WindowFixture f;
    f->budikbox->setChecked(true);
    f->vlastnibox->setChecked(true);
    f->uloz_budikClick(nullptr);
    f.rebuild();
    // A missing path neither clears the custom box nor disables the path button, so a file can
    // still be picked later.
    verifyPanel(f, {true, true, false, true, false, true, true});
    QCOMPARE(f->OpenDialog1->FileName, QString());
}

void TestAlarmPanel::uncheckingAlarmDeletesAtOnce()
{
    WindowFixture f;
    f->budikbox->setChecked(true);
    f->maxbox->setChecked(true);
    f->uloz_budikClick(nullptr);
    f->budikbox->setChecked(false);
    Registry registry(f.store());
    QVERIFY(!registry.KeyExists(AlarmKey));
    // The boxes keep their checks while disabled and come back with them.
    verifyPanel(f, {false, false, false, true, true, false, false});
    f->budikbox->setChecked(true);
    QVERIFY(f->maxbox->isChecked() && f->maxbox->isEnabled());
    f.rebuild();
    // The maximum check lived only in the widgets after the key was deleted, so the rebuilt window
    // shows the defaults again.
    verifyPanel(f, {false, false, false, true, false, false, false});
}

void TestAlarmPanel::storedFlags_data()
{
    QTest::addColumn<QString>("flags");
    QTest::addColumn<bool>("alarm");
    QTest::addColumn<bool>("custom");
    QTest::addColumn<bool>("minimum");
    QTest::addColumn<bool>("average");
    QTest::addColumn<bool>("maximum");
    QTest::newRow("empty: enabled, all unchecked") << "" << false << false << false << false << false;
    QTest::newRow("any order") << "43210" << true << true << true << true << true;
    // Cut to five characters this is 12344: the alarm digit 0 comes sixth and is lost, and the
    // repeated 4 changes nothing.
    QTest::newRow("only the first five characters") << "123440" << false << true << true << true << true;
    QTest::newRow("other characters ignored") << "x0y4" << true << false << false << false << true;
}

void TestAlarmPanel::storedFlags()
{
    QFETCH(QString, flags);
    QFETCH(bool, alarm);
    QFETCH(bool, custom);
    QFETCH(bool, minimum);
    QFETCH(bool, average);
    QFETCH(bool, maximum);
    WindowFixture f;
    // The panel reads the store when the window is built, so the planted value shows only after
    // rebuild().
    f.plantString(AlarmKey, AlarmFlagsValue, flags);
    f.rebuild();
    // Whatever is stored, the controls come up enabled; "Budík" decides
    // whether anything rings.
    verifyPanel(f, {alarm, custom, minimum, average, maximum, true, custom});
}

void TestAlarmPanel::storedFileGoneMeanwhile()
{
    WindowFixture f;
    f.plantString(AlarmKey, AlarmFlagsValue, QStringLiteral("013"));
    // This file is never created, so the restored path points at nothing: it is dropped while the
    // custom flag stays.
    f.plantString(AlarmKey, AlarmFileValue, m_dir->filePath(QStringLiteral("smazany.wav")));
    f.rebuild();
    QVERIFY(f->vlastnibox->isChecked());
    QVERIFY(f->cesta->isEnabled());
    QCOMPARE(f->OpenDialog1->FileName, QString());
}

void TestAlarmPanel::cancelAndUncheckKeepThePath()
{
    WindowFixture f;
    const QString wav = existingWav();
    f->budikbox->setChecked(true);
    f->vlastnibox->setChecked(true);
    f.chooseSoundFile(wav);
    f->OpenDialog1->setChooser([](const OpenDialog &) { return std::nullopt; });
    f->cestaClick(nullptr);
    QCOMPARE(f->OpenDialog1->FileName, wav);
    f->vlastnibox->setChecked(false);
    QVERIFY(!f->cesta->isEnabled());
    QCOMPARE(f->OpenDialog1->FileName, wav);
    f->vlastnibox->setChecked(true);
    f.releaseLatch();
    f->prehratClick(nullptr);
    // The list is compared whole, so this press has to be the first sound played, with the path
    // that outlived both the cancel and the unchecked box.
    QCOMPARE(f.sound.plays, QStringList{QStringLiteral("file:") + wav});
}

QTEST_MAIN(TestAlarmPanel)
#include "tst_alarmpanel.moc"
