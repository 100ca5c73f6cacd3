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
#include "ui/settings/DesktopPreferences.h"
#include "ui/settings/SettingsDialog.h"

#include <QCheckBox>
#include <QDBusConnection>
#include <QFile>
#include <QLabel>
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

} // namespace

class TestSettingsDialog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void speechAskedAtEachOpening_data();
    void speechAskedAtEachOpening();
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

QTEST_MAIN(TestSettingsDialog)
#include "tst_settingsdialog.moc"
