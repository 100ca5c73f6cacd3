#pragma once

#include "media/ProgramModule.h"
#include "media/sound/SoundOutput.h"

#include <QObject>
#include <QStringList>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <optional>

// The program's sound output: a stand-in that loads the sound module (Qt
// Multimedia and libsndfile, see SoundModule.h) on a worker thread when
// warmUp() is called or the first sound is wanted, then passes every call on
// to the module's output. The window's thread never waits for the load: a
// file to prepare and the newest sound to play are kept until the module is
// there.
//
// If the module cannot be loaded, nothing is heard this session: loadFailed()
// says so once, and every call returns at once.
class ModuleSound : public QObject, public SoundOutput
{
    Q_OBJECT

public:
    enum class State { NotLoaded, Loading, Loaded, Failed };
    Q_ENUM(State)

    // Looks for the module in each of `directories` in turn.
    explicit ModuleSound(QStringList directories = ProgramModule::defaultDirectories(), QObject *parent = nullptr);
    ~ModuleSound() override;
    Q_DISABLE_COPY_MOVE(ModuleSound)

    void playBuiltIn() override;
    void playFile(const QString &path) override;
    void prepareFiles(const QStringList &paths) override;
    void warmUp() override;
    // Kept until the module is there, then handed to its output.
    void setProblemReport(const ProblemReport &report) override;

    State state() const { return m_state; }
    // The module's output once loaded; nullptr before and after a failure.
    SoundOutput *backend() const { return m_backend.get(); }

Q_SIGNALS:
    void loaded();
    // In Czech, for the user. Emitted once.
    void loadFailed(const QString &message);

private:
    struct Load;

    void startLoad();
    // Plays through the module now, or once it is loaded.
    void play(std::function<void(SoundOutput &)> call);
    void finishLoad();

    const QStringList m_directories;
    State m_state = State::NotLoaded;
    std::shared_ptr<Load> m_load;
    std::unique_ptr<SoundOutput> m_backend;
    std::optional<QStringList> m_filesToPrepare;
    ProblemReport m_problemReport;
    std::function<void(SoundOutput &)> m_pendingPlay;
    QThreadPool m_loader; // declared last: waited for before the rest goes
};
