#pragma once

#include "media/ProgramModule.h"
#include "media/sound/SoundOutput.h"

#include <QObject>
#include <QStringList>
#include <QThreadPool>

#include <memory>
#include <optional>

// The program's sound output: a stand-in that loads the sound module (Qt
// Multimedia and libsndfile, see SoundModule.h) on a worker thread when
// warmUp() is called, then passes every call on to the module's output.
// A play call before that loads the module at once (a short wait); a file
// to prepare is kept until the module is there.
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
    void prepareFile(const QString &path) override;
    void warmUp() override;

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
    // The output, loading the module first if need be (waits for it).
    SoundOutput *ready();
    void finishLoad();

    const QStringList m_directories;
    State m_state = State::NotLoaded;
    std::shared_ptr<Load> m_load;
    std::unique_ptr<SoundOutput> m_backend;
    std::optional<QString> m_fileToPrepare;
    QThreadPool m_loader; // declared last: waited for before the rest goes
};
