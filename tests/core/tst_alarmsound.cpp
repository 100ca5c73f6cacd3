#include "core/AlarmSound.h"
#include "core/SlotSettings.h"

#include <QTest>

Q_DECLARE_METATYPE(SoundFileState)
Q_DECLARE_METATYPE(AlarmSoundChoice::Sound)

namespace {

const QString Missing = QStringLiteral("Vybraný zvukový soubor neexistuje!");
const QString Unreadable = QStringLiteral("Vybraný zvukový soubor nelze přečíst!");
const QString Folder = QStringLiteral("Vybraný zvukový soubor je složka, ne obyčejný soubor!");
const QString Fifo = QStringLiteral("Vybraný zvukový soubor je pojmenovaná roura (FIFO), ne obyčejný soubor!");
const QString Device =
    QStringLiteral("Vybraný zvukový soubor je zařízení nebo jiný zvláštní soubor, ne obyčejný soubor!");

} // namespace

// Which sound a ring and the test play choose, and the respawn range.
class TestAlarmSound : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void choice_data();
    void choice();
    void respawnClamp_data();
    void respawnClamp();
};

void TestAlarmSound::choice_data()
{
    QTest::addColumn<bool>("custom");
    QTest::addColumn<SoundFileState>("file");
    QTest::addColumn<AlarmSoundChoice::Sound>("ring");
    QTest::addColumn<AlarmSoundChoice::Sound>("testPlay");
    QTest::addColumn<QString>("message");
    using S = AlarmSoundChoice::Sound;
    QTest::newRow("built-in, whatever the file") << false << SoundFileState::Missing << S::BuiltIn << S::BuiltIn << "";
    QTest::newRow("own, readable") << true << SoundFileState::Readable << S::File << S::File << "";
    QTest::newRow("own, missing") << true << SoundFileState::Missing << S::BuiltIn << S::Nothing << Missing;
    QTest::newRow("own, unreadable") << true << SoundFileState::Unreadable << S::BuiltIn << S::Nothing << Unreadable;
    QTest::newRow("own, a folder") << true << SoundFileState::Folder << S::BuiltIn << S::Nothing << Folder;
    QTest::newRow("own, a FIFO") << true << SoundFileState::Fifo << S::BuiltIn << S::Nothing << Fifo;
    QTest::newRow("own, a device") << true << SoundFileState::Device << S::BuiltIn << S::Nothing << Device;
}

void TestAlarmSound::choice()
{
    QFETCH(bool, custom);
    QFETCH(SoundFileState, file);
    QFETCH(AlarmSoundChoice::Sound, ring);
    QFETCH(AlarmSoundChoice::Sound, testPlay);
    QFETCH(QString, message);
    QCOMPARE(chooseRingSound(custom, file), (AlarmSoundChoice{ring, message}));
    QCOMPARE(chooseTestSound(custom, file), (AlarmSoundChoice{testPlay, message}));
}

void TestAlarmSound::respawnClamp_data()
{
    QTest::addColumn<int>("minutes");
    QTest::addColumn<int>("clamped");
    QTest::newRow("0 becomes 1") << 0 << 1;
    QTest::newRow("negative becomes 1") << -5 << 1;
    QTest::newRow("1 stays") << 1 << 1;
    QTest::newRow("1440 stays") << 1440 << 1440;
    QTest::newRow("1441 becomes 1440") << 1441 << 1440;
}

void TestAlarmSound::respawnClamp()
{
    QFETCH(int, minutes);
    QFETCH(int, clamped);
    QCOMPARE(clampRespawnMinutes(minutes), clamped);
}

QTEST_GUILESS_MAIN(TestAlarmSound)
#include "tst_alarmsound.moc"
