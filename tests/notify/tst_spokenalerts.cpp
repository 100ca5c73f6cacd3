// Spoken alerts with a recording speech output: which moments are spoken,
// that they wait for the alarm's sound, and that moments in one latch are
// all spoken, in order. The alarm itself rings as without them.

#include "support/TestSupport.h"

#include "media/speech/SpeechOutput.h"
#include "media/speech/SpokenAlerts.h"

#include <QTest>
#include <QTimer>

namespace {

class FakeSpeech final : public SpeechOutput
{
public:
    QString unavailableReason() const override { return {}; }
    void say(const QString &text) override { said.append(text); }
    void warmUp() override { ++warmUps; }
    QStringList said;
    int warmUps = 0;
};

constexpr int FreeA = 46;  // "volné", respawn 0: at its maximum at once
constexpr int FreeB = 47;

} // namespace

class TestSpokenAlerts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void spokenAfterTheSound();
    void offSpeaksNothing();
    void warningWithoutAlarm();
};

void TestSpokenAlerts::spokenAfterTheSound()
{
    WindowFixture f;
    FakeSpeech speech;
    SpokenAlerts alerts(f.model(), speech);
    alerts.setEnabled(true);
    f.armAlarm(false, false, true);
    SlotSettings renamed = f.model().settings(FreeB);
    renamed.name = QStringLiteral("Baphomet");
    f.model().setSettings(FreeB, renamed);

    // Two tiles at their maximum within the latch: one sound, two sentences.
    f.model().kill(FreeA, f.clock.now());
    f.model().kill(FreeB, f.clock.now());
    QCOMPARE(f.sound.plays, QStringList{QStringLiteral("builtin")});
    QVERIFY(f.model().alarmLatch());
    // Nothing is said while the sound plays.
    QVERIFY(speech.said.isEmpty());
    QVERIFY(alerts.soundPause()->isActive());
    QCOMPARE(alerts.soundPause()->interval(), SpokenAlerts::AfterSoundMs);
    QVERIFY(QMetaObject::invokeMethod(alerts.soundPause(), "timeout"));
    QCOMPARE(speech.said, (QStringList{QStringLiteral("volné, maximální doba respawnu"),
                                       QStringLiteral("Baphomet, maximální doba respawnu")}));
    QVERIFY(alerts.pending().isEmpty());
}

void TestSpokenAlerts::offSpeaksNothing()
{
    WindowFixture f;
    FakeSpeech speech;
    SpokenAlerts alerts(f.model(), speech);
    f.armAlarm(false, false, true);
    f.model().kill(FreeA, f.clock.now());
    QCOMPARE(f.sound.plays.size(), 1);
    QVERIFY(!alerts.soundPause()->isActive());
    QVERIFY(alerts.pending().isEmpty());
    QVERIFY(speech.said.isEmpty());
    QCOMPARE(speech.warmUps, 0);  // nothing of the speech output is loaded
}

// A warning rings nothing without "Budík": it is spoken at once.
void TestSpokenAlerts::warningWithoutAlarm()
{
    WindowFixture f;
    FakeSpeech speech;
    SpokenAlerts alerts(f.model(), speech);
    alerts.setEnabled(true);
    f.releaseLatch();
    f.model().setWarningMinutes(5);
    f.clock.set(localMoment(12, 0));
    f.model().kill(1, localMoment(12, 0));  // Angeling: minimum at 12:30
    f.tickAt(localMoment(12, 25));
    QVERIFY(f.sound.plays.isEmpty());
    QCOMPARE(speech.said, QStringList{QStringLiteral("Angeling za 5 minut")});
}

QTEST_MAIN(TestSpokenAlerts)
#include "tst_spokenalerts.moc"
