// "Nastavení" and the availability of speech: a speech module under the
// real file name in a folder of the test's own (first none, then a stand-in
// whose answer the test sets), so each opening of the dialog asks anew and
// shows the answer whole, in Czech, with the engine's words only as detail.

#include "support/TestSupport.h"

#include "media/speech/ModuleSpeech.h"
#include "media/speech/SpeechModule.h"
#include "media/speech/SpokenAlerts.h"
#include "notify/DesktopNotifier.h"
#include "store/DesktopSettings.h"
#include "ui/alarm/OpenDialog.h"
#include "ui/settings/DesktopPreferences.h"
#include "ui/settings/MomentSoundsSection.h"
#include "ui/settings/SettingsDialog.h"

#include <QCheckBox>
#include <QDBusConnection>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString ModuleMissing = QStringLiteral(
    "Hlasový modul programu (quorvantel_speech.so) se nepodařilo načíst; přeinstalujte prosím program.");
const QString Checking = QStringLiteral("Zjišťuji, zda je k dispozici český hlas…");

struct Desktop
{
    explicit Desktop(const QString &moduleFolder) : speech(QStringList{moduleFolder}) {}

    WindowFixture fixture;
    DesktopSettingsStore settings{fixture.store()};
    DesktopNotifier notifier{fixture.model(), QDBusConnection(QStringLiteral("none"))};
    ModuleSpeech speech;
    SpokenAlerts alerts{fixture.model(), speech};
    DesktopPreferences preferences{fixture.window(), fixture.model(), settings, notifier, alerts, speech,
                                   fixture.messages};
};

// The label shows all of its wrapped lines: it is at least as tall as its
// text needs at its width.
bool wholeTextShown(const QLabel &label)
{
    return label.isVisible() && label.height() >= label.heightForWidth(label.width());
}

// Answers the next "Vybrat…" with `path` (nothing: Cancel) and clicks it.
void chooseFor(MomentSoundsSection &section, RingBox moment, const std::optional<QString> &path,
               QString *openedAt = nullptr)
{
    section.fileDialog().setChooser([path, openedAt](const OpenDialog &dialog) {
        if (openedAt)
            *openedAt = dialog.FileName;
        return path;
    });
    section.chooseButton(moment)->click();
}

} // namespace

Q_DECLARE_METATYPE(RingBox)

class TestSettingsDialog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void speechAskedAtEachOpening_data();
    void speechAskedAtEachOpening();
    void momentSoundChosenPlayedCleared_data();
    void momentSoundChosenPlayedCleared();
    void momentSoundRefused_data();
    void momentSoundRefused();
    void momentSoundsAtStart();
    void longFileNameElided();
};

void TestSettingsDialog::speechAskedAtEachOpening_data()
{
    QTest::addColumn<QByteArray>("answer");  // the stand-in engine's at the second opening
    QTest::addColumn<QString>("reason");     // the label's text then; empty: speech is there
    const QString broken = QStringLiteral("Hlasový výstup (zkušební) nefunguje.");
    QTest::newRow("a Czech voice by now") << QByteArray("ready") << QString();
    QTest::newRow("the engine's own words, as plain text")
        << QByteArray("Connection refused <b>by</b> speech-dispatcher & co")
        << broken + " (hlášení výstupu: Connection refused <b>by</b> speech-dispatcher & co)";
    QTest::newRow("long words, over lines, bounded")
        << (QByteArray("Line one\n\n  line two ") + QByteArray(1000, 'x'))
        << broken + " (hlášení výstupu: Line one line two " + QString(300 - 18, u'x') + ")";
}

void TestSettingsDialog::speechAskedAtEachOpening()
{
    QFETCH(QByteArray, answer);
    QFETCH(QString, reason);
    QTemporaryDir modules;
    QVERIFY(modules.isValid());
    Desktop d(modules.path());
    SettingsDialog dialog(d.preferences, &d.fixture.window());

    // First opening: no module at all. The reason comes after the dialog is
    // up, and the dialog grows to show all of it.
    dialog.show();
    QCOMPARE(dialog.speechReason()->text(), Checking);
    QTRY_COMPARE_WITH_TIMEOUT(d.speech.state(), ModuleSpeech::State::Unavailable, 20000);
    QVERIFY(!dialog.speechBox()->isEnabled());
    QCOMPARE(dialog.speechReason()->text(), ModuleMissing);
    QCOMPARE(dialog.speechReason()->textFormat(), Qt::PlainText);
    QTRY_VERIFY(wholeTextShown(*dialog.speechReason()));
    dialog.hide();

    // Installed since, with an engine that says what `answer` says: the
    // next opening asks again.
    QVERIFY(QFile::copy(QStringLiteral(QUORVANTEL_FAKE_SPEECH_MODULE),
                        modules.filePath(QLatin1String(SpeechModuleFileName))));
    qputenv("QUORVANTEL_FAKE_SPEECH", answer);
    dialog.show();
    QCOMPARE(d.speech.state(), ModuleSpeech::State::Loading);
    QCOMPARE(dialog.speechReason()->text(), Checking);
    QVERIFY(!dialog.speechBox()->isEnabled());
    const ModuleSpeech::State expected = reason.isEmpty() ? ModuleSpeech::State::Ready
                                                          : ModuleSpeech::State::Unavailable;
    QTRY_COMPARE_WITH_TIMEOUT(d.speech.state(), expected, 20000);
    QCOMPARE(dialog.speechReason()->text(), reason);
    QCOMPARE(dialog.speechBox()->isEnabled(), reason.isEmpty());
    QCOMPARE(dialog.speechReason()->isVisible(), !reason.isEmpty());
    if (!reason.isEmpty())
        QTRY_VERIFY(wholeTextShown(*dialog.speechReason()));
    QVERIFY(d.fixture.messages.errors.isEmpty());
}

// "Vybrat…" stores the file and the moment's ring plays it; "Přehrát" plays
// it at once, whether the alarm is on or not; "Výchozí" goes back to the
// alarm's sound. The other moments keep theirs.
void TestSettingsDialog::momentSoundChosenPlayedCleared_data()
{
    QTest::addColumn<RingBox>("moment");
    QTest::addColumn<QString>("valueName");
    QTest::newRow("Minimum") << RingBox::Minimum << "zvuk_minimum";
    QTest::newRow("Průměr") << RingBox::Average << "zvuk_prumer";
    QTest::newRow("Maximum") << RingBox::Maximum << "zvuk_maximum";
    QTest::newRow("Konec pevného časovače") << RingBox::Any << "zvuk_konec";
    QTest::newRow("Upozornění předem") << RingBox::Ahead << "zvuk_predem";
}

void TestSettingsDialog::momentSoundChosenPlayedCleared()
{
    QFETCH(RingBox, moment);
    QFETCH(QString, valueName);
    QTemporaryDir modules;
    QTemporaryDir sounds;
    Desktop d(modules.path());
    const QString wav = touchFile(sounds.filePath(QStringLiteral("<b>můj & zvuk.wav")));
    const QString other = touchFile(sounds.filePath(QStringLiteral("jiny.wav")));
    const RingBox otherMoment = moment == RingBox::Minimum ? RingBox::Maximum : RingBox::Minimum;
    SettingsDialog dialog(d.preferences, &d.fixture.window());
    // Wide enough for whole names: they are elided to the width they get.
    dialog.resize(1000, dialog.height());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    MomentSoundsSection &section = *dialog.momentSounds();
    QCOMPARE(section.title(), QStringLiteral("Zvuky okamžiků"));
    // Tab goes from the settings above into the rows.
    dialog.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    dialog.colourBlindBox()->setFocus();
    QTest::keyClick(dialog.colourBlindBox(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), section.chooseButton(RingBox::Minimum));
    QTest::keyClick(section.chooseButton(RingBox::Minimum), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), section.playButton(RingBox::Minimum));
    QCOMPARE(section.fileLabel(moment)->text(), MomentSoundsSection::AlarmSoundText);
    QVERIFY(!section.defaultButton(moment)->isEnabled());
    chooseFor(section, otherMoment, other);

    // Chosen: stored, shown by its name as plain text, the whole path in the
    // tooltip, made ready for the output.
    QString openedAt = QStringLiteral("?");
    chooseFor(section, moment, wav, &openedAt);
    QCOMPARE(openedAt, QString());  // nothing chosen before
    QCOMPARE(DesktopSettingsStore(d.fixture.store()).load().momentSounds.file(moment), wav);
    QCOMPARE(d.fixture->momentSounds().file(moment), wav);
    QCOMPARE(section.fileLabel(moment)->text(), QStringLiteral("<b>můj & zvuk.wav"));
    QCOMPARE(section.fileLabel(moment)->textFormat(), Qt::PlainText);
    QCOMPARE(section.fileLabel(moment)->toolTip(), Qt::convertFromPlainText(wav));
    QVERIFY(section.defaultButton(moment)->isEnabled());
    QStringList prepared = d.fixture.sound.prepared.last();
    prepared.sort();
    QCOMPARE(prepared, (QStringList{wav, other}));

    // Cancel keeps it; the dialog opened at it.
    chooseFor(section, moment, std::nullopt, &openedAt);
    QCOMPARE(openedAt, wav);
    QCOMPARE(d.fixture->momentSounds().file(moment), wav);

    // "Přehrát" with the alarm off and the start-up latch still set.
    QVERIFY(!d.fixture->budikbox->isChecked());
    section.playButton(moment)->click();
    QCOMPARE(d.fixture.sound.plays, QStringList{QStringLiteral("file:") + wav});
    QCOMPARE(d.fixture.model().alarmLatch(), true);

    // "Výchozí": the value is gone, the alarm's sound plays again.
    section.defaultButton(moment)->click();
    QCOMPARE(DesktopSettingsStore(d.fixture.store()).load().momentSounds.file(moment), QString());
    {
        Registry registry(d.fixture.store());
        QVERIFY(registry.OpenKey(StoreLayout::DesktopKey, false));
        QVERIFY(!registry.ValueExists(valueName));
    }
    QCOMPARE(section.fileLabel(moment)->text(), MomentSoundsSection::AlarmSoundText);
    QVERIFY(!section.defaultButton(moment)->isEnabled());
    QCOMPARE(d.fixture.sound.prepared.last(), QStringList{other});
    section.playButton(moment)->click();
    QCOMPARE(d.fixture.sound.plays.last(), QStringLiteral("builtin"));
    QCOMPARE(d.fixture->momentSounds().file(otherMoment), other);
    QVERIFY(d.fixture.messages.messages.isEmpty());
    QVERIFY(d.fixture.messages.errors.isEmpty());
}

// A choice that is no readable regular file is refused with a message
// naming the moment; the moment keeps what it had.
void TestSettingsDialog::momentSoundRefused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("gone") << "gone" << "Zvuk pro „Průměr“: Vybraný zvukový soubor neexistuje!";
    QTest::newRow("a folder") << "folder" << "Zvuk pro „Průměr“: Vybraný zvukový soubor je složka, ne obyčejný soubor!";
    QTest::newRow("a newline in the name")
        << "newline" << "Zvuk pro „Průměr“: Cesta k souboru obsahuje řídicí znak, například konec řádku!";
    QTest::newRow("a device") << "device"
                              << "Zvuk pro „Průměr“: Vybraný zvukový soubor je zařízení nebo jiný zvláštní soubor, "
                                 "ne obyčejný soubor!";
}

void TestSettingsDialog::momentSoundRefused()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);
    QTemporaryDir modules;
    QTemporaryDir sounds;
    Desktop d(modules.path());
    const QString kept = touchFile(sounds.filePath(QStringLiteral("drivejsi.wav")));
    SettingsDialog dialog(d.preferences, &d.fixture.window());
    MomentSoundsSection &section = *dialog.momentSounds();
    chooseFor(section, RingBox::Average, kept);
    QString path = sounds.filePath(QStringLiteral("zvuk.wav"));
    if (kind == QLatin1String("folder"))
        QVERIFY(QDir().mkpath(path));
    else if (kind == QLatin1String("device"))
        path = QStringLiteral("/dev/null");
    else if (kind == QLatin1String("newline"))
        path = touchFile(sounds.filePath(QStringLiteral("dva\nradky.wav")));

    chooseFor(section, RingBox::Average, path);
    QCOMPARE(d.fixture.messages.messages, QStringList{message});
    QCOMPARE(DesktopSettingsStore(d.fixture.store()).load().momentSounds.file(RingBox::Average), kept);
    QCOMPARE(d.fixture->momentSounds().file(RingBox::Average), kept);
    QCOMPARE(section.fileLabel(RingBox::Average)->text(), QStringLiteral("drivejsi.wav"));
}

// What is stored reaches the window at start-up; with nothing stored the
// output is asked nothing new.
void TestSettingsDialog::momentSoundsAtStart()
{
    QTemporaryDir modules;
    QTemporaryDir sounds;
    const QString wav = touchFile(sounds.filePath(QStringLiteral("predem.wav")));
    Desktop d(modules.path());
    d.preferences.apply(DesktopSettingsStore(d.fixture.store()).load());
    QVERIFY(d.fixture.sound.prepared.isEmpty());
    QCOMPARE(d.fixture->momentSounds(), MomentSounds{});

    DesktopSettingsStore(d.fixture.store()).writeMomentSound(RingBox::Ahead, wav);
    d.preferences.apply(DesktopSettingsStore(d.fixture.store()).load());
    QCOMPARE(d.fixture->momentSounds().file(RingBox::Ahead), wav);
    QCOMPARE(d.fixture.sound.prepared, QList<QStringList>{QStringList{wav}});
}

// A long file name is elided in the middle to the label's width and shown
// whole in the tooltip; the dialog keeps its width.
void TestSettingsDialog::longFileNameElided()
{
    QTemporaryDir modules;
    QTemporaryDir sounds;
    Desktop d(modules.path());
    SettingsDialog dialog(d.preferences, &d.fixture.window());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const int width = dialog.width();
    const QString name = QString(200, u'a') + QStringLiteral(" konec.wav");
    const QString wav = touchFile(sounds.filePath(name));
    chooseFor(*dialog.momentSounds(), RingBox::Maximum, wav);
    QCoreApplication::processEvents();
    QLabel *label = dialog.momentSounds()->fileLabel(RingBox::Maximum);
    QVERIFY2(label->text().startsWith(u'a') && label->text().endsWith(QStringLiteral(".wav"))
                 && label->text().contains(QChar(0x2026)),
             qPrintable(label->text()));
    QVERIFY(label->fontMetrics().horizontalAdvance(label->text()) <= label->contentsRect().width());
    QCOMPARE(label->toolTip(), Qt::convertFromPlainText(wav));
    QCOMPARE(dialog.width(), width);
}

QTEST_MAIN(TestSettingsDialog)
#include "tst_settingsdialog.moc"
