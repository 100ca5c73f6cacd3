/*
 * Checks which sound is chosen when a timer rings and when the user tries a sound, and the text
 * shown when a chosen file cannot be used. Each data function fills a table, and the test of the
 * same name runs once per row and calls the core's free functions with plain values. File states
 * come in as enum values, so no row needs a real file or plays anything. When a file fails, a ring
 * falls back to the built-in sound and a test play stays silent; both carry the same message.
 */
#include "core/AlarmSound.h"
#include "core/SlotSettings.h"

#include <QTest>

// QTest keeps table columns as values of Qt's meta-type system, so the enums and the optional used
// as column types are declared to it here.
Q_DECLARE_METATYPE(SoundFileState)
Q_DECLARE_METATYPE(AlarmSoundChoice::Sound)
Q_DECLARE_METATYPE(RingBox)
Q_DECLARE_METATYPE(std::optional<SoundFileState>)

namespace {

// The expected texts are written out again here, so a changed wording in the core fails a row. The
// longer messages further down are built from these.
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
    // QTest finds the rows of a test by its name plus _data, so the two must be renamed together.
    void choice_data();
    void choice();
    void momentChoice_data();
    void momentChoice();
    void namedMessages_data();
    void namedMessages();
    void momentFiles();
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
    // The own sound is switched off, so even a missing file must neither change the choice nor
    // give a message.
    QTest::newRow("built-in, whatever the file") << false << SoundFileState::Missing << S::BuiltIn << S::BuiltIn << "";
    QTest::newRow("own, readable") << true << SoundFileState::Readable << S::File << S::File << "";
    // From here on the own file is unusable, in a different way in each row: the ring takes the
    // built-in sound, the test play gives Nothing, and the message tells the reason.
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
    // Sound and message are compared together, so the right sound with the wrong text fails too.
    // An empty text in a row equals a null QString.
    QCOMPARE(chooseRingSound(custom, file), (AlarmSoundChoice{ring, message}));
    QCOMPARE(chooseTestSound(custom, file), (AlarmSoundChoice{testPlay, message}));
}

// A moment with a file of its own plays it, or the built-in sound with the
// moment named; one without chooses as the alarm does.
void TestAlarmSound::momentChoice_data()
{
    QTest::addColumn<RingBox>("moment");
    QTest::addColumn<std::optional<SoundFileState>>("momentFile");  // nothing: no file of its own
    QTest::addColumn<bool>("custom");
    QTest::addColumn<SoundFileState>("file");
    QTest::addColumn<AlarmSoundChoice::Sound>("ring");
    QTest::addColumn<AlarmSoundChoice::Sound>("testPlay");
    QTest::addColumn<QString>("message");
    using S = AlarmSoundChoice::Sound;
    using F = SoundFileState;
    // An empty optional is not the same as F::Missing: empty passes the choice on to the own-sound
    // setting, while Missing is a chosen file that failed and ends the choice there.
    const std::optional<F> none;
    QTest::newRow("own file of the moment") << RingBox::Minimum << std::optional(F::Readable) << false << F::Missing
                                            << S::MomentFile << S::MomentFile << "";
    // Both files are readable, so this row shows which one goes first.
    QTest::newRow("the moment's before \"Vlastní zvuk\"")
        << RingBox::Ahead << std::optional(F::Readable) << true << F::Readable << S::MomentFile << S::MomentFile << "";
    QTest::newRow("none: built-in") << RingBox::Average << none << false << F::Readable << S::BuiltIn << S::BuiltIn
                                    << "";
    QTest::newRow("none: \"Vlastní zvuk\"") << RingBox::Maximum << none << true << F::Readable << S::File << S::File
                                            << "";
    // It is the general file that fails here, so the message comes without the prefix naming a
    // moment.
    QTest::newRow("none: \"Vlastní zvuk\" missing, its own text")
        << RingBox::Any << none << true << F::Missing << S::BuiltIn << S::Nothing << Missing;
    // The readable general file does not stand in for the moment's missing one: the ring goes
    // straight to the built-in sound, and the prefix tells which file failed.
    QTest::newRow("the moment's missing, not \"Vlastní zvuk\"")
        << RingBox::Maximum << std::optional(F::Missing) << true << F::Readable << S::BuiltIn << S::Nothing
        << "Zvuk pro „Maximum“: " + Missing;
    QTest::newRow("the moment's unreadable") << RingBox::Average << std::optional(F::Unreadable) << false << F::Missing
                                             << S::BuiltIn << S::Nothing << "Zvuk pro „Průměr“: " + Unreadable;
    QTest::newRow("a fixed end's, a device") << RingBox::Any << std::optional(F::Device) << false << F::Missing
                                             << S::BuiltIn << S::Nothing
                                             << "Zvuk pro „Konec pevného časovače“: " + Device;
    // None takes no file of its own, so the Missing passed with it is ignored and leaves no
    // message.
    QTest::newRow("no moment: the alarm's sound")
        << RingBox::None << std::optional(F::Missing) << false << F::Missing << S::BuiltIn << S::BuiltIn << "";
}

void TestAlarmSound::momentChoice()
{
    QFETCH(RingBox, moment);
    QFETCH(std::optional<SoundFileState>, momentFile);
    QFETCH(bool, custom);
    QFETCH(SoundFileState, file);
    QFETCH(AlarmSoundChoice::Sound, ring);
    QFETCH(AlarmSoundChoice::Sound, testPlay);
    QFETCH(QString, message);
    QCOMPARE(chooseRingSound(moment, momentFile, custom, file), (AlarmSoundChoice{ring, message}));
    QCOMPARE(chooseTestSound(moment, momentFile, custom, file), (AlarmSoundChoice{testPlay, message}));
}

void TestAlarmSound::namedMessages_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("message");
    // One name stands alone, two are joined by "a", and three take a comma first and "a" before
    // the last.
    QTest::newRow("one") << QStringList{"Upozornění předem"} << "Zvuk pro „Upozornění předem“: " + Missing;
    QTest::newRow("two") << QStringList{"Minimum", "Maximum"} << "Zvuk pro „Minimum“ a „Maximum“: " + Missing;
    QTest::newRow("three") << QStringList{"Vlastní zvuk", "Minimum", "Průměr"}
                           << "Zvuk pro „Vlastní zvuk“, „Minimum“ a „Průměr“: " + Missing;
    // With chained QString::arg calls, a %1 inside an inserted name would be replaced by the next
    // argument; names must come out literally.
    QTest::newRow("a name with %1 stays as it is") << QStringList{"%1 %2"} << "Zvuk pro „%1 %2“: " + Missing;
}

void TestAlarmSound::namedMessages()
{
    QFETCH(QStringList, names);
    QFETCH(QString, message);
    QCOMPARE(namedSoundMessage(names, Missing), message);
}

void TestAlarmSound::momentFiles()
{
    MomentSounds sounds;
    sounds.setFile(RingBox::Minimum, QStringLiteral("/a.wav"));
    sounds.setFile(RingBox::Any, QStringLiteral("/b.wav"));
    sounds.setFile(RingBox::Ahead, QStringLiteral("/a.wav"));
    sounds.setFile(RingBox::None, QStringLiteral("/c.wav"));  // no such moment
    QCOMPARE(sounds.file(RingBox::Minimum), QStringLiteral("/a.wav"));
    QCOMPARE(sounds.file(RingBox::Average), QString());
    QCOMPARE(sounds.file(RingBox::None), QString());
    // Minimum and Ahead share /a.wav, which is listed once. /c.wav is absent because setting a
    // file for None stores nothing.
    QCOMPARE(sounds.files(), (QStringList{"/a.wav", "/b.wav"}));
    QCOMPARE(sounds.momentsOf(QStringLiteral("/a.wav")), (QList<RingBox>{RingBox::Minimum, RingBox::Ahead}));
    // Average has no file, yet an empty path must not find it; otherwise asking about no file
    // would return the moments left unset.
    QCOMPARE(sounds.momentsOf(QString()), QList<RingBox>{});
    QCOMPARE(sounds.momentsOf(QStringLiteral("/c.wav")), QList<RingBox>{});
    QStringList names;
    for (RingBox moment : SoundMoments)
        names.append(soundMomentName(moment));
    // The names follow the order of SoundMoments, and None is not among them.
    QCOMPARE(names, (QStringList{"Minimum", "Průměr", "Maximum", "Konec pevného časovače", "Upozornění předem"}));
}

void TestAlarmSound::respawnClamp_data()
{
    QTest::addColumn<int>("minutes");
    QTest::addColumn<int>("clamped");
    // The range is 1 to 1440 minutes, up to 24 hours: both ends stay, and values outside move to
    // the nearer end.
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

// Runs the tests with a QCoreApplication, so no display is needed. The .moc include below belongs
// to it, because a Q_OBJECT class declared in a .cpp needs its generated code in the same file.
QTEST_GUILESS_MAIN(TestAlarmSound)
#include "tst_alarmsound.moc"
