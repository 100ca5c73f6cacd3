#include "support/TestSupport.h"

#include "ui/alarm/OpenDialog.h"
#include "store/StoreLayout.h"

#include <QCheckBox>
#include <QFile>
#include <QTemporaryDir>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <QTimer>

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
    QCOMPARE(f->slots[0].stage, qint32(MinimumReached));
    QCOMPARE(f->slots[1].stage, qint32(MinimumReached));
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
    QCOMPARE(f->slots[0].stage, qint32(Elapsed));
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
    QCOMPARE(f->slots[0].stage, qint32(MinimumReached));
    QCOMPARE(f.sound.plays.size(), 1);
    QCOMPARE(f.messages.messages.size(), 1);
}

void TestAlarm::onlyRegularFilesAreSounds_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("FIFO") << "fifo";
    QTest::newRow("/dev/zero") << "device";
    QTest::newRow("folder") << "folder";
}

void TestAlarm::onlyRegularFilesAreSounds()
{
    // A path that is not a regular file is a missing sound: the built-in
    // alarm and the message, at once; nothing ever opens it.
    QFETCH(QString, kind);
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
    QCOMPARE(f.sound.plays, QStringList{QStringLiteral("builtin")});
    QCOMPARE(f.messages.messages, QStringList{QStringLiteral("Vybraný zvukový soubor neexistuje!")});
    f->prehratClick(nullptr);
    QCOMPARE(f.messages.messages.size(), 2);
    f->uloz_budikClick(nullptr);  // such a path is never stored
    f.rebuild();
    QVERIFY(f->OpenDialog1->FileName.isEmpty());
}

QTEST_MAIN(TestAlarm)
#include "tst_alarm.moc"
