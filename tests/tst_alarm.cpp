#include "support/TestSupport.h"

#include "ui/alarm/OpenDialog.h"
#include "store/StoreLayout.h"

#include <QCheckBox>
#include <QFile>
#include <QTemporaryDir>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>

#include <QSignalSpy>
#include <QTimer>

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

Q_DECLARE_METATYPE(RingBox)

namespace {

// Root reads any file whatever its mode: without these two capabilities of
// the calling thread (the one that checks the file) it meets the mode as
// any user does. Restored on destruction.
class WithoutReadOverride
{
public:
    WithoutReadOverride()
    {
        m_header.version = _LINUX_CAPABILITY_VERSION_3;
        if (::syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        __user_cap_data_struct reduced[2];
        std::memcpy(reduced, m_saved, sizeof reduced);
        reduced[0].effective &= ~((1U << CAP_DAC_OVERRIDE) | (1U << CAP_DAC_READ_SEARCH));
        m_dropped = ::syscall(SYS_capset, &m_header, reduced) == 0;
    }
    ~WithoutReadOverride()
    {
        if (m_dropped)
            ::syscall(SYS_capset, &m_header, m_saved);
    }
    Q_DISABLE_COPY_MOVE(WithoutReadOverride)

private:
    __user_cap_header_struct m_header{};
    __user_cap_data_struct m_saved[2]{};
    bool m_dropped = false;
};

// Brings a tile to `moment` with the alarm on, ringing at that moment only
// (a fixed timer's end rings with any box), as the ticks of a running tile
// do; the latch is released first.
void reachMoment(WindowFixture &f, RingBox moment)
{
    f.armAlarm(moment == RingBox::Minimum, moment == RingBox::Average,
               moment == RingBox::Maximum || moment == RingBox::Any);
    switch (moment) {
    case RingBox::None: break;
    case RingBox::Minimum:
        f->Kliknuti(f->buton_[0]);  // 60 minutes, random
        f.tickAt(localMoment(12, 30));
        break;
    case RingBox::Average:
        f->Kliknuti(f->buton_[0]);
        f.tickAt(localMoment(12, 30));
        f.tickAt(localMoment(13, 0));
        break;
    case RingBox::Maximum: f->Kliknuti(f->buton_[46]); break;  // respawn 0: at its maximum at once
    case RingBox::Any:
        f.setRespawn(1, 1, true);
        f->Kliknuti(f->buton_[1]);
        f.tickAt(localMoment(12, 1));
        break;
    case RingBox::Ahead:
        f.model().setWarningMinutes(5);
        f->Kliknuti(f->buton_[0]);
        f.tickAt(localMoment(12, 25));
        break;
    }
    QCoreApplication::processEvents();  // the message comes after the ring
}

// A distinct file for each moment with one, in `dir`.
MomentSounds momentFiles(const QTemporaryDir &dir)
{
    MomentSounds sounds;
    for (RingBox moment : SoundMoments)
        sounds.setFile(moment, touchFile(dir.filePath(QStringLiteral("okamzik %1.wav").arg(int(moment)))));
    return sounds;
}

} // namespace

// When the alarm rings, what it plays, and the latch that spaces the rings.
class TestAlarm : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void switchedOffDoesNothing();
    void oneSoundPerTick();
    void startupLatch();
    void latchSpacesRings();
    void customSoundThenDeleted();
    void testPlay_data();
    void testPlay();
    void nestedTickInsideMessageBoxDoesNotRingAgain();
    void onlyRegularFilesAreSounds_data();
    void onlyRegularFilesAreSounds();
    void ownFileProblems_data();
    void ownFileProblems();
    void outputReportsReachTheUser_data();
    void outputReportsReachTheUser();
    void ringObserversComeBeforeTheMessage();
    void momentPlaysItsSound_data();
    void momentPlaysItsSound();
    void momentFileProblems_data();
    void momentFileProblems();
    void latchHoldsAcrossMoments();
    void warningDoesNotSilenceItsMoment();
    void momentSoundsWithAlarmOff();
    void momentFileReports_data();
    void momentFileReports();
    void everyFileMadeReady();
};

void TestAlarm::switchedOffDoesNothing()
{
    WindowFixture f;
    f.releaseLatch();
    f->maxbox->setChecked(true);
    f->Kliknuti(f->buton_[46]);  // ends at once: would ring at the maximum
    QVERIFY(f.sound.plays.isEmpty());
    QCOMPARE(f.model().alarmLatch(), false);
    QVERIFY(!f->delay->isActive());
}

void TestAlarm::oneSoundPerTick()
{
    WindowFixture f;
    f.armAlarm(true, false, false);
    f->Kliknuti(f->buton_[0]);
    f->Kliknuti(f->buton_[1]);
    f.tickAt(localMoment(12, 30));
    QCOMPARE(f->slots[0].stage, Stage::MinimumReached);
    QCOMPARE(f->slots[1].stage, Stage::MinimumReached);
    QCOMPARE(f.sound.plays.size(), 1);
    // The dropped request is not rung later.
    f.releaseLatch();
    f.tickAt(localMoment(12, 31));
    QCOMPARE(f.sound.plays.size(), 1);
}

void TestAlarm::startupLatch()
{
    WindowFixture f;
    f->Kliknuti(f->buton_[0]);
    f.plantString(StoreLayout::AlarmKey, StoreLayout::AlarmFlagsValue, QStringLiteral("04"));
    f.clock.set(localMoment(14, 0));  // the window passed while closed
    f.rebuild();
    QCOMPARE(f->slots[0].stage, Stage::Elapsed);
    QVERIFY(f->budikbox->isChecked());
    QVERIFY(f.sound.plays.isEmpty());
    QCOMPARE(f.model().alarmLatch(), true);
    // Within the first two seconds nothing rings either.
    f->Kliknuti(f->buton_[46]);
    QVERIFY(f.sound.plays.isEmpty());
    f->Kliknuti(f->buton_[46]);
    f.releaseLatch();
    f->Kliknuti(f->buton_[47]);
    QCOMPARE(f.sound.plays, QStringList{QStringLiteral("builtin")});
}

void TestAlarm::latchSpacesRings()
{
    WindowFixture f;
    f.armAlarm(false, false, true);
    f->Kliknuti(f->buton_[46]);
    QCOMPARE(f.model().alarmLatch(), true);
    QVERIFY(f->delay->isActive());
    f->Kliknuti(f->buton_[47]);
    QCOMPARE(f.sound.plays.size(), 1);
    f.releaseLatch();
    f->Kliknuti(f->buton_[48]);
    QCOMPARE(f.sound.plays.size(), 2);
}

void TestAlarm::customSoundThenDeleted()
{
    QTemporaryDir dir;
    WindowFixture f;
    f.armAlarm(false, false, true);
    f->vlastnibox->setChecked(true);
    const QString wav = touchFile(dir.filePath(QStringLiteral("vlastni.wav")));
    f.chooseSoundFile(wav);
    f->Kliknuti(f->buton_[46]);
    QCOMPARE(f.sound.plays, QStringList{QStringLiteral("file:") + wav});
    QVERIFY(f.messages.messages.isEmpty());

    QFile::remove(wav);
    f.releaseLatch();
    f.sound.plays.clear();
    // The message comes last: the sound already plays and the latch is set.
    bool soundFirst = false;
    f.messages.whileOpen = [&] { soundFirst = f.sound.plays.size() == 1 && f.model().alarmLatch() && f->delay->isActive(); };
    f->Kliknuti(f->buton_[47]);
    QCoreApplication::processEvents();
    QCOMPARE(f.sound.plays, QStringList{QStringLiteral("builtin")});
    QCOMPARE(f.messages.messages, QStringList{QStringLiteral("Vybraný zvukový soubor neexistuje!")});
    QVERIFY(soundFirst);
}

void TestAlarm::testPlay_data()
{
    QTest::addColumn<bool>("custom");
    QTest::addColumn<bool>("fileExists");
    QTest::addColumn<QString>("played");
    QTest::addColumn<bool>("message");
    QTest::newRow("built-in") << false << false << "builtin" << false;
    QTest::newRow("own file") << true << true << "file" << false;
    QTest::newRow("own file missing: message only") << true << false << "" << true;
}

void TestAlarm::testPlay()
{
    QFETCH(bool, custom);
    QFETCH(bool, fileExists);
    QFETCH(QString, played);
    QFETCH(bool, message);
    QTemporaryDir dir;
    WindowFixture f;
    f->budikbox->setChecked(true);  // the latch of the start-up is still set
    f->vlastnibox->setChecked(custom);
    const QString wav = touchFile(dir.filePath(QStringLiteral("vlastni.wav")));
    f.chooseSoundFile(wav);
    if (!fileExists)
        QFile::remove(wav);

    f->prehratClick(nullptr);
    QStringList expected;
    if (played == QLatin1String("builtin"))
        expected << QStringLiteral("builtin");
    else if (played == QLatin1String("file"))
        expected << QStringLiteral("file:") + wav;
    QCOMPARE(f.sound.plays, expected);
    QCOMPARE(f.messages.messages.size(), message ? 1 : 0);
    QCOMPARE(f.model().alarmLatch(), true);  // neither released nor restarted

    // A ring right after a test play is not held back by it.
    f.releaseLatch();
    f->prehratClick(nullptr);
    QCOMPARE(f.model().alarmLatch(), false);
}

void TestAlarm::nestedTickInsideMessageBoxDoesNotRingAgain()
{
    WindowFixture f;
    f.armAlarm(true, true, true);
    f->vlastnibox->setChecked(true);  // no file chosen: each ring shows the message
    f->Kliknuti(f->buton_[0]);
    int nested = 0;
    f.messages.whileOpen = [&] {
        // The timers keep running inside the modal box.
        if (nested++ == 0) {
            f.releaseLatch();
            f->Timer1Timer(nullptr);
        }
    };
    f.tickAt(localMoment(12, 30));
    QCoreApplication::processEvents();
    QCOMPARE(f->slots[0].stage, Stage::MinimumReached);
    QCOMPARE(f.sound.plays.size(), 1);
    QCOMPARE(f.messages.messages.size(), 1);
}

void TestAlarm::onlyRegularFilesAreSounds_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("FIFO") << "fifo"
                          << "Vybraný zvukový soubor je pojmenovaná roura (FIFO), ne obyčejný soubor!";
    QTest::newRow("/dev/zero") << "device"
                               << "Vybraný zvukový soubor je zařízení nebo jiný zvláštní soubor, ne obyčejný soubor!";
    QTest::newRow("folder") << "folder" << "Vybraný zvukový soubor je složka, ne obyčejný soubor!";
}

void TestAlarm::onlyRegularFilesAreSounds()
{
    // A path that is not a regular file is never a sound: the built-in
    // alarm and the message saying what is there, at once; nothing ever
    // opens it.
    QFETCH(QString, kind);
    QFETCH(QString, message);
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("zvuk.wav"));
    if (kind == QLatin1String("fifo"))
        QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else if (kind == QLatin1String("device"))
        path = QStringLiteral("/dev/zero");
    else
        QVERIFY(QDir().mkpath(path));
    WindowFixture f;
    f->vlastnibox->setChecked(true);
    f.chooseSoundFile(path);
    f.armAlarm(false, false, true);
    f->Kliknuti(f->buton_[46]);  // ends at once and rings
    QCoreApplication::processEvents();
    QCOMPARE(f.sound.plays, QStringList{QStringLiteral("builtin")});
    QCOMPARE(f.messages.messages, QStringList{message});
    f->prehratClick(nullptr);
    QCOMPARE(f.messages.messages, (QStringList{message, message}));
    f->uloz_budikClick(nullptr);  // such a path is never stored
    f.rebuild();
    QVERIFY(f->OpenDialog1->FileName.isEmpty());
}

void TestAlarm::ownFileProblems_data()
{
    QTest::addColumn<bool>("unreadable");  // there but not readable; otherwise gone
    QTest::addColumn<bool>("ring");        // a ring; otherwise the test play
    QTest::addColumn<QStringList>("played");
    QTest::addColumn<QString>("message");
    const QStringList builtIn{QStringLiteral("builtin")};
    const QString gone = QStringLiteral("Vybraný zvukový soubor neexistuje!");
    const QString unreadable = QStringLiteral("Vybraný zvukový soubor nelze přečíst!");
    QTest::newRow("ring, file gone") << false << true << builtIn << gone;
    QTest::newRow("test play, file gone") << false << false << QStringList() << gone;
    QTest::newRow("ring, file not readable") << true << true << builtIn << unreadable;
    QTest::newRow("test play, file not readable") << true << false << QStringList() << unreadable;
}

void TestAlarm::ownFileProblems()
{
    QFETCH(bool, unreadable);
    QFETCH(bool, ring);
    QFETCH(QStringList, played);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString wav = touchFile(dir.filePath(QStringLiteral("vlastni.wav")));
    WindowFixture f;
    f->vlastnibox->setChecked(true);
    f.chooseSoundFile(wav);
    f.armAlarm(false, false, true);
    if (unreadable)
        QCOMPARE(::chmod(QFile::encodeName(wav).constData(), 0), 0);
    else
        QVERIFY(QFile::remove(wav));
    const WithoutReadOverride asUser;
    if (unreadable) {
        QFile probe(wav);
        QVERIFY2(!probe.open(QIODevice::ReadOnly), "the file stays readable here: the case cannot be set up");
    }

    if (ring)
        f->Kliknuti(f->buton_[46]);  // ends at once and rings
    else
        f->prehratClick(nullptr);
    QCoreApplication::processEvents();
    QCOMPARE(f.sound.plays, played);
    QCOMPARE(f.messages.messages, QStringList{message});
}

// The output says later why the own file gave way to the built-in alarm
// (the file read but not a playable WAV, or replaced by a folder after the
// check): the window shows it as its message, only for the file still chosen.
void TestAlarm::outputReportsReachTheUser_data()
{
    QTest::addColumn<bool>("ring");  // a ring; otherwise the test play
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("message");
    const QString tooBig = QStringLiteral(
        "Vybraný zvukový soubor není zvuk WAV, který umím přehrát: soubor je větší než 64 MiB; hraje vestavěný zvuk.");
    const QString folder = QStringLiteral("Vybraný zvukový soubor je složka, ne obyčejný soubor!");
    QTest::newRow("ring, not a playable WAV")
        << true << int(SoundFileState::Readable) << "soubor je větší než 64 MiB" << tooBig;
    QTest::newRow("test play, not a playable WAV")
        << false << int(SoundFileState::Readable) << "soubor je větší než 64 MiB" << tooBig;
    QTest::newRow("ring, a folder by now") << true << int(SoundFileState::Folder) << "" << folder;
}

void TestAlarm::outputReportsReachTheUser()
{
    QFETCH(bool, ring);
    QFETCH(int, state);
    QFETCH(QString, reason);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString wav = touchFile(dir.filePath(QStringLiteral("vlastni.wav")));
    WindowFixture f;
    f->vlastnibox->setChecked(true);
    f.chooseSoundFile(wav);
    f.armAlarm(false, false, true);
    if (ring)
        f->Kliknuti(f->buton_[46]);  // ends at once and rings
    else
        f->prehratClick(nullptr);
    QCoreApplication::processEvents();
    QCOMPARE(f.sound.plays, QStringList{QStringLiteral("file:") + wav});
    QVERIFY(f.messages.messages.isEmpty());
    QVERIFY(f.sound.problemReport);

    f.sound.problemReport(wav, SoundFileState(state), reason);
    QCOMPARE(f.messages.messages, QStringList{message});
    // A report on a file chosen before says nothing now.
    f.sound.problemReport(dir.filePath(QStringLiteral("predtim.wav")), SoundFileState(state), reason);
    QCOMPARE(f.messages.messages.size(), 1);
    // Nor one that arrives after the window has gone.
    const SoundOutput::ProblemReport late = f.sound.problemReport;
    f.destroyWindow();
    late(wav, SoundFileState(state), reason);
    QCOMPARE(f.messages.messages.size(), 1);
}

// Whoever else follows the ring moments (the desktop notification) hears of
// a ring before its modal message opens.
void TestAlarm::ringObserversComeBeforeTheMessage()
{
    WindowFixture f;
    f->vlastnibox->setChecked(true);  // no file chosen: the ring shows the message
    f.armAlarm(false, false, true);
    QStringList order;
    f.messages.whileOpen = [&] { order << QStringLiteral("message"); };
    QObject::connect(&f.model(), &SlotModel::ringMomentReached, &f.model(),
                     [&] { order << QStringLiteral("observer"); });
    f->Kliknuti(f->buton_[46]);
    QCoreApplication::processEvents();
    QCOMPARE(order, (QStringList{QStringLiteral("observer"), QStringLiteral("message")}));
}

// Each moment with a file of its own plays it; one without plays the
// alarm's sound, the built-in one or the own file of "Vlastní zvuk".
void TestAlarm::momentPlaysItsSound_data()
{
    QTest::addColumn<RingBox>("moment");
    QTest::addColumn<bool>("momentFile");  // the moment has a file of its own
    QTest::addColumn<bool>("ownSound");    // "Vlastní zvuk" with an existing file
    QTest::addColumn<QString>("played");   // "moment", "own" or "builtin"
    for (RingBox moment : SoundMoments) {
        const QByteArray name = soundMomentName(moment).toUtf8();
        QTest::newRow(name + ": its own file") << moment << true << false << "moment";
        QTest::newRow(name + ": none, the built-in alarm") << moment << false << false << "builtin";
    }
    QTest::newRow("Maximum: its own file before \"Vlastní zvuk\"")
        << RingBox::Maximum << true << true << "moment";
    QTest::newRow("Maximum: none, \"Vlastní zvuk\"") << RingBox::Maximum << false << true << "own";
    QTest::newRow("Konec pevného časovače: none, \"Vlastní zvuk\"") << RingBox::Any << false << true << "own";
}

void TestAlarm::momentPlaysItsSound()
{
    QFETCH(RingBox, moment);
    QFETCH(bool, momentFile);
    QFETCH(bool, ownSound);
    QFETCH(QString, played);
    QTemporaryDir dir;
    WindowFixture f;
    const QString own = touchFile(dir.filePath(QStringLiteral("vlastni.wav")));
    if (ownSound) {
        f->vlastnibox->setChecked(true);
        f.chooseSoundFile(own);
    }
    // Every other moment has a file too: only this moment's may play.
    MomentSounds sounds = momentFiles(dir);
    if (!momentFile)
        sounds.setFile(moment, QString());
    f->setMomentSounds(sounds);

    reachMoment(f, moment);
    const QString expected = played == QLatin1String("moment") ? QStringLiteral("file:") + sounds.file(moment)
                             : played == QLatin1String("own")  ? QStringLiteral("file:") + own
                                                               : QStringLiteral("builtin");
    QCOMPARE(f.sound.plays, QStringList{expected});
    QVERIFY(f.messages.messages.isEmpty());
    QCOMPARE(f.model().alarmLatch(), true);
}

// A moment's file that cannot be played: the built-in alarm, then the
// message naming the moment and saying why; the own sound's texts stay.
void TestAlarm::momentFileProblems_data()
{
    QTest::addColumn<RingBox>("moment");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("Minimum, gone") << RingBox::Minimum << "gone"
                                   << "Zvuk pro „Minimum“: Vybraný zvukový soubor neexistuje!";
    QTest::newRow("Průměr, a folder") << RingBox::Average << "folder"
                                      << "Zvuk pro „Průměr“: Vybraný zvukový soubor je složka, ne obyčejný soubor!";
    QTest::newRow("Maximum, gone") << RingBox::Maximum << "gone"
                                   << "Zvuk pro „Maximum“: Vybraný zvukový soubor neexistuje!";
    QTest::newRow("Konec pevného časovače, a FIFO")
        << RingBox::Any << "fifo"
        << "Zvuk pro „Konec pevného časovače“: Vybraný zvukový soubor je pojmenovaná roura (FIFO), ne obyčejný soubor!";
    QTest::newRow("Upozornění předem, gone") << RingBox::Ahead << "gone"
                                             << "Zvuk pro „Upozornění předem“: Vybraný zvukový soubor neexistuje!";
}

void TestAlarm::momentFileProblems()
{
    QFETCH(RingBox, moment);
    QFETCH(QString, kind);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString path = touchFile(dir.filePath(QStringLiteral("okamzik.wav")));
    WindowFixture f;
    // The own sound is on with a good file: a moment's problem does not
    // fall back to it but to the built-in alarm, as the own sound's do.
    f->vlastnibox->setChecked(true);
    f.chooseSoundFile(touchFile(dir.filePath(QStringLiteral("vlastni.wav"))));
    MomentSounds sounds;
    sounds.setFile(moment, path);
    f->setMomentSounds(sounds);
    QVERIFY(QFile::remove(path));
    if (kind == QLatin1String("folder"))
        QVERIFY(QDir().mkpath(path));
    else if (kind == QLatin1String("fifo"))
        QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);

    bool soundFirst = false;
    f.messages.whileOpen = [&] { soundFirst = f.sound.plays.size() == 1 && f.model().alarmLatch(); };
    reachMoment(f, moment);
    QCOMPARE(f.sound.plays, QStringList{QStringLiteral("builtin")});
    QCOMPARE(f.messages.messages, QStringList{message});
    QVERIFY(soundFirst);

    // "Přehrát" of the moment says only the message, and plays nothing.
    f.sound.plays.clear();
    f->playMomentSound(moment);
    QVERIFY(f.sound.plays.isEmpty());
    QCOMPARE(f.messages.messages, (QStringList{message, message}));
}

// Different moments share the one latch: a second moment within two
// seconds of a ring is dropped, whatever file it has.
void TestAlarm::latchHoldsAcrossMoments()
{
    QTemporaryDir dir;
    WindowFixture f;
    const MomentSounds sounds = momentFiles(dir);
    f->setMomentSounds(sounds);
    f.armAlarm(true, false, true);
    f->Kliknuti(f->buton_[0]);
    f.tickAt(localMoment(12, 30));
    const QStringList minimum{QStringLiteral("file:") + sounds.file(RingBox::Minimum)};
    QCOMPARE(f.sound.plays, minimum);
    f->Kliknuti(f->buton_[46]);  // its maximum, within the latch
    QCOMPARE(f.sound.plays, minimum);
    f.releaseLatch();
    f->Kliknuti(f->buton_[47]);
    QCOMPARE(f.sound.plays, minimum + QStringList{QStringLiteral("file:") + sounds.file(RingBox::Maximum)});
}

// A warning a minute ahead rings a second before the minimum (a random
// moment counts as reached within its last minute): the minimum rings when
// the warning's latch ends. Two warnings still share one ring.
void TestAlarm::warningDoesNotSilenceItsMoment()
{
    QTemporaryDir dir;
    WindowFixture f;
    const MomentSounds sounds = momentFiles(dir);
    f->setMomentSounds(sounds);
    f.armAlarm(true, false, false);
    f.model().setWarningMinutes(1);
    f.setRespawn(2, 60, false);  // as the first: its warning falls in the latch
    f->Kliknuti(f->buton_[0]);   // minimum at 12:30
    f->Kliknuti(f->buton_[2]);
    const QString warning = QStringLiteral("file:") + sounds.file(RingBox::Ahead);
    const QString minimum = QStringLiteral("file:") + sounds.file(RingBox::Minimum);
    for (qint64 t = localMoment(12, 28, 58); t <= localMoment(12, 29, 3); ++t)
        f.tickAt(t);
    QCOMPARE(f.sound.plays, QStringList{warning});
    f.releaseLatch();
    QCOMPARE(f.sound.plays, (QStringList{warning, minimum}));
    QCOMPARE(f.model().alarmLatch(), true);  // the minimum's own latch
    f.releaseLatch();
    QCOMPARE(f.sound.plays, (QStringList{warning, minimum}));
}

// "Budík" off: no moment rings, whatever files they have; their "Přehrát"
// plays all the same and leaves the latch alone.
void TestAlarm::momentSoundsWithAlarmOff()
{
    QTemporaryDir dir;
    WindowFixture f;
    const MomentSounds sounds = momentFiles(dir);
    f->setMomentSounds(sounds);
    f.releaseLatch();
    f->maxbox->setChecked(true);
    f.model().setWarningMinutes(5);
    f.setRespawn(1, 1, true);
    f->Kliknuti(f->buton_[0]);
    f->Kliknuti(f->buton_[1]);
    f->Kliknuti(f->buton_[46]);
    f.tickAt(localMoment(12, 25));
    f.tickAt(localMoment(12, 30));
    QCOMPARE(f->slots[1].stage, Stage::Elapsed);
    QVERIFY(f.sound.plays.isEmpty());
    QVERIFY(f.messages.messages.isEmpty());
    QCOMPARE(f.model().alarmLatch(), false);

    f->playMomentSound(RingBox::Ahead);
    QCOMPARE(f.sound.plays, QStringList{QStringLiteral("file:") + sounds.file(RingBox::Ahead)});
    QCOMPARE(f.model().alarmLatch(), false);
    QVERIFY(!f->delay->isActive());
}

// The output's later report about a moment's file (read but not a
// playable WAV): shown for a file still in use, naming every moment (and
// "Vlastní zvuk") that uses it; a file no longer in use says nothing.
void TestAlarm::momentFileReports_data()
{
    QTest::addColumn<QList<RingBox>>("moments");  // those with the reported file
    QTest::addColumn<bool>("own");                 // the own sound's file too
    QTest::addColumn<QString>("message");          // empty: none
    const QString problem = QStringLiteral(
        "Vybraný zvukový soubor není zvuk WAV, který umím přehrát: soubor je větší než 64 MiB; hraje vestavěný zvuk.");
    QTest::newRow("one moment") << QList<RingBox>{RingBox::Ahead} << false
                                << "Zvuk pro „Upozornění předem“: " + problem;
    QTest::newRow("two moments") << QList<RingBox>{RingBox::Minimum, RingBox::Maximum} << false
                                 << "Zvuk pro „Minimum“ a „Maximum“: " + problem;
    QTest::newRow("three moments and the own sound")
        << QList<RingBox>{RingBox::Minimum, RingBox::Average, RingBox::Any} << true
        << "Zvuk pro „Vlastní zvuk“, „Minimum“, „Průměr“ a „Konec pevného časovače“: " + problem;
    QTest::newRow("the own sound only: its own text") << QList<RingBox>{} << true << problem;
    QTest::newRow("no longer in use") << QList<RingBox>{} << false << "";
}

void TestAlarm::momentFileReports()
{
    QFETCH(QList<RingBox>, moments);
    QFETCH(bool, own);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString wav = touchFile(dir.filePath(QStringLiteral("velky.wav")));
    const QString other = touchFile(dir.filePath(QStringLiteral("jiny.wav")));
    WindowFixture f;
    f->vlastnibox->setChecked(true);
    f.chooseSoundFile(own ? wav : other);
    MomentSounds sounds;
    sounds.setFile(RingBox::Maximum, other);
    for (RingBox moment : moments)
        sounds.setFile(moment, wav);
    f->setMomentSounds(sounds);
    f.armAlarm(false, false, true);
    f->Kliknuti(f->buton_[46]);
    QCoreApplication::processEvents();
    QVERIFY(f.sound.problemReport);

    f.sound.problemReport(wav, SoundFileState::Readable, QStringLiteral("soubor je větší než 64 MiB"));
    QCOMPARE(f.messages.messages, message.isEmpty() ? QStringList() : QStringList{message});
}

// The output is handed every file a ring may play, each once, whenever the
// own sound or a moment's file changes.
void TestAlarm::everyFileMadeReady()
{
    QTemporaryDir dir;
    WindowFixture f;
    const QString own = touchFile(dir.filePath(QStringLiteral("vlastni.wav")));
    const QString shared = touchFile(dir.filePath(QStringLiteral("spolecny.wav")));
    MomentSounds sounds;
    sounds.setFile(RingBox::Minimum, shared);
    sounds.setFile(RingBox::Ahead, shared);
    sounds.setFile(RingBox::Any, own);
    f->setMomentSounds(sounds);
    QCOMPARE(f.sound.prepared.last(), (QStringList{shared, own}));
    f->vlastnibox->setChecked(true);
    f.chooseSoundFile(own);
    QCOMPARE(f.sound.prepared.last(), (QStringList{own, shared}));
    sounds.setFile(RingBox::Any, QString());
    sounds.setFile(RingBox::Minimum, QString());
    f->setMomentSounds(sounds);
    QCOMPARE(f.sound.prepared.last(), (QStringList{own, shared}));
    f->setMomentSounds({});
    QCOMPARE(f.sound.prepared.last(), QStringList{own});
}

QTEST_MAIN(TestAlarm)
#include "tst_alarm.moc"
