#pragma once

#include "media/sound/SoundOutput.h"
#include "support/FakeClock.h"
#include "support/TForm1TestAccess.h"
#include "core/SlotModel.h"
#include "store/SettingsStore.h"
#include "store/Registry.h"
#include "store/StoreDatabase.h"
#include "ui/MessageSink.h"
#include "ui/TForm1.h"
#include "ui/TileWidgets.h"

#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>

// Records what would have been played: "builtin" or "file:<path>", and
// how often the output was asked to get ready.
class FakeSound final : public SoundOutput
{
public:
    void playBuiltIn() override { plays.append(QStringLiteral("builtin")); }
    void playFile(const QString &path) override { plays.append(QStringLiteral("file:") + path); }
    void warmUp() override { ++warmUps; }
    void setProblemReport(const ProblemReport &report) override { problemReport = report; }
    void prepareFiles(const QStringList &paths) override { prepared.append(paths); }
    QStringList plays;
    QList<QStringList> prepared;  // each prepareFiles() call's list
    ProblemReport problemReport;  // the window's receiver of the output's reports
    int warmUps = 0;
};

// Records the message boxes instead of opening them. `whileOpen` runs as if
// inside the box's nested event loop.
class FakeMessages final : public MessageSink
{
public:
    void showMessage(const QString &text) override
    {
        messages.append(text);
        if (whileOpen)
            whileOpen();
    }
    void showError(const QString &text) override { errors.append(text); }
    QStringList messages;
    QStringList errors;
    std::function<void()> whileOpen;
};

// Local time of day `hh:mm:ss` on 2026-12-15 in the test time zone, as
// seconds since 1970.
qint64 localMoment(int hour, int minute, int second = 0);

// Creates a small file at `path` (the alarm only tests that it exists) and
// returns the path.
QString touchFile(const QString &path);

// A window on a store in a temporary folder, with a fake clock, sound and
// message boxes. The store outlives the window, so a test can rebuild the
// window on the same store.
class WindowFixture
{
public:
    WindowFixture();
    ~WindowFixture();
    Q_DISABLE_COPY_MOVE(WindowFixture)

    TForm1 &window() { return *m_window; }
    TForm1 *operator->() { return m_window.get(); }

    // Destroys the window and builds a new one on the same store.
    TForm1 &rebuild();
    // As a restart of the program: the store file is opened afresh too.
    TForm1 &restart();
    void destroyWindow() { m_window.reset(); }

    QString storePath() const { return m_dir.filePath(QStringLiteral("registr.sqlite")); }
    StoreDatabase &store() { return *m_store; }
    SettingsStore &settings() { return *m_settings; }
    SlotModel &model() { return *m_model; }

    // Lets the start-up latch go, as the `delay` timer would.
    void releaseLatch();

    // Moves the clock to `moment` and runs the three tile timers once.
    void tickAt(qint64 moment);

    // The stored kill time of `slot`, or -1 when none is stored.
    qint64 storedKillTime(int slot);

    // Plants a raw value in the store, creating its key.
    void plant(const QString &key, const QString &name, RegType type, const QByteArray &data);
    void plantInteger(const QString &key, const QString &name, qint32 value);
    void plantString(const QString &key, const QString &name, const QString &text);

    // Gives `slot` another respawn time and fixed flag, as saved edits would.
    void setRespawn(int slot, qint32 minutes, bool fixed);

    // Switches the alarm on with the given ring boxes and lets the latch go.
    void armAlarm(bool atMinimum, bool atAverage, bool atMaximum);

    // Chooses `path` as the own sound through "Nahrát vlastní zvuk", with the
    // file dialog answered by the test.
    void chooseSoundFile(const QString &path);

    FakeClock clock;
    FakeSound sound;
    FakeMessages messages;

private:
    QTemporaryDir m_dir;
    std::unique_ptr<StoreDatabase> m_store;
    std::unique_ptr<SettingsStore> m_settings;
    std::unique_ptr<SlotModel> m_model;
    std::unique_ptr<TForm1> m_window;
};
