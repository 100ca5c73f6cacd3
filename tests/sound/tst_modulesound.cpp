#include "media/sound/ModuleSound.h"
#include "media/sound/SoundModule.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// The stand-in the program plays through: it loads the sound module built
// beside the program on a worker thread, at a warm-up or the first play,
// never waiting for it, and passes the calls on; without a usable module it says so once and stays silent.
class TestModuleSound : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void loadsInTheBackground();
    void aPlayBeforeTheLoadPlaysOnceLoaded_data();
    void aPlayBeforeTheLoadPlaysOnceLoaded();
    void withoutAModule_data();
    void withoutAModule();
    void reportsComeThroughTheModule();
};

namespace {

const QString BuiltModules = QStringLiteral(QUORVANTEL_BUILT_MODULES);

QObject *backendObject(const ModuleSound &sound)
{
    return dynamic_cast<QObject *>(sound.backend());
}

} // namespace

void TestModuleSound::loadsInTheBackground()
{
    QTemporaryDir dir;
    const QString wav = dir.filePath(QStringLiteral("alarm.wav"));
    QVERIFY(QFile::copy(QStringLiteral(QUORVANTEL_BUILT_IN_WAV), wav));

    ModuleSound sound({dir.filePath(QStringLiteral("none")), BuiltModules});
    QSignalSpy loaded(&sound, &ModuleSound::loaded);
    sound.prepareFiles({wav});  // kept until the module is there
    QCOMPARE(sound.state(), ModuleSound::State::NotLoaded);
    sound.warmUp();
    QCOMPARE(sound.state(), ModuleSound::State::Loading);
    QVERIFY(loaded.wait(10000));
    QCOMPARE(sound.state(), ModuleSound::State::Loaded);
    QObject *player = backendObject(sound);
    QVERIFY(player);
    QCOMPARE(player->metaObject()->className(), "AudioPlayer");

    // The file given before the load is decoded by the module.
    QSignalSpy ready(player, SIGNAL(fileReady(QString, bool)));
    QVERIFY(ready.wait(10000));
    QCOMPARE(ready.at(0).at(0).toString(), wav);
    QCOMPARE(ready.at(0).at(1).toBool(), true);
    sound.warmUp();
    QCOMPARE(loaded.size(), 1);
}

void TestModuleSound::aPlayBeforeTheLoadPlaysOnceLoaded_data()
{
    QTest::addColumn<bool>("warmedUp");  // the load was under way at the play
    QTest::newRow("first play starts the load") << false;
    QTest::newRow("play during the load") << true;
}

void TestModuleSound::aPlayBeforeTheLoadPlaysOnceLoaded()
{
    QFETCH(bool, warmedUp);
    ModuleSound sound({BuiltModules});
    QSignalSpy loaded(&sound, &ModuleSound::loaded);
    QSignalSpy failed(&sound, &ModuleSound::loadFailed);
    // The player's own report of what it played, watched from its first moment.
    std::unique_ptr<QSignalSpy> chosen;
    connect(&sound, &ModuleSound::loaded, this, [&] {
        chosen = std::make_unique<QSignalSpy>(backendObject(sound), SIGNAL(soundChosen(AudioPlayer::Source)));
    });
    if (warmedUp)
        sound.warmUp();
    sound.playFile(QStringLiteral("/nonexistent/alarm.wav"));
    sound.playBuiltIn();  // the newer sound replaces the one not yet played
    // The call returned without waiting for the module.
    QCOMPARE(sound.state(), ModuleSound::State::Loading);
    QVERIFY(!sound.backend());

    QVERIFY(loaded.wait(10000));
    QCOMPARE(sound.state(), ModuleSound::State::Loaded);
    QVERIFY(chosen && chosen->isValid());
    QTRY_COMPARE(chosen->size(), 1);
    QCOMPARE(chosen->at(0).at(0).value<int>(), 1);  // AudioPlayer::Source::BuiltIn
    QCOMPARE(failed.size(), 0);
    QCoreApplication::processEvents();
    QCOMPARE(loaded.size(), 1);
}

// The receiver given before the load reaches the module's player: a text
// file played as the own sound is reported, with the decoder's reason.
void TestModuleSound::reportsComeThroughTheModule()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("alarm.wav"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("jen text") == 8);
    file.close();
    ModuleSound sound({BuiltModules});
    QStringList reports;
    sound.setProblemReport([&](const QString &file, SoundFileState state, const QString &reason) {
        reports.append(QStringLiteral("%1|%2|%3").arg(file).arg(int(state)).arg(reason));
    });
    sound.playFile(path);
    QTRY_COMPARE_WITH_TIMEOUT(reports.size(), 1, 20000);
    QCOMPARE(reports.first(),
             QStringLiteral("%1|0|není to soubor WAV (chybí hlavička RIFF, RIFX nebo RF64)").arg(path));
}

void TestModuleSound::withoutAModule_data()
{
    QTest::addColumn<QByteArray>("content");  // of the module file; null: no file
    QTest::newRow("no module file") << QByteArray();
    QTest::newRow("a file that is no library") << QByteArray("not a shared library\n");
    QTest::newRow("an empty file") << QByteArray("");
}

void TestModuleSound::withoutAModule()
{
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    if (!content.isNull()) {
        QFile module(dir.filePath(QLatin1String(SoundModuleFileName)));
        QVERIFY(module.open(QIODevice::WriteOnly));
        module.write(content);
    }
    ModuleSound sound({dir.path()});
    QSignalSpy failed(&sound, &ModuleSound::loadFailed);
    sound.warmUp();
    QVERIFY(failed.wait(10000));
    QCOMPARE(sound.state(), ModuleSound::State::Failed);
    QVERIFY(failed.at(0).at(0).toString().contains(QStringLiteral("budík proto nebude slyšet")));

    // Silent from now on, and said only once.
    sound.prepareFiles({dir.filePath(QStringLiteral("alarm.wav"))});
    sound.playBuiltIn();
    sound.playFile(dir.filePath(QStringLiteral("alarm.wav")));
    sound.warmUp();
    QCoreApplication::processEvents();
    QCOMPARE(failed.size(), 1);
    QVERIFY(!sound.backend());
}

QTEST_MAIN(TestModuleSound)
#include "tst_modulesound.moc"
