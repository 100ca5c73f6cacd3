/*
 * Defers loading of the sound module to a one-thread pool and forwards sound calls to the output
 * it creates. The first play or warm-up starts the load; the worker only looks up the entry point,
 * then queues finishLoad() back to this object's thread, which creates the output. Until then the
 * newest play call, file list and report callback are held, and finishLoad() hands them over. A
 * failed load is final: later plays are dropped.
 */
#include "media/sound/ModuleSound.h"

#include "media/sound/SoundModule.h"

#include <QLoggingCategory>

#include <utility>

Q_LOGGING_CATEGORY(lcSoundModule, "quorvantel.sound.module", QtInfoMsg)

namespace {

using CreateOutput = SoundOutput *(*)();

const QString LoadFailedMessage =
    QStringLiteral("Zvukový modul programu (%1) se nepodařilo načíst, budík proto nebude slyšet. "
                   "Přeinstalujte prosím program.");

} // namespace

// The module and the entry point the loading thread found; the output
// itself is made on the owner's thread.
struct ModuleSound::Load
{
    // Shared by the owner and the worker's task. The worker writes it before queuing finishLoad(),
    // which reads it afterwards, so it needs no lock.
    ProgramModule module{SoundModuleFileName, SoundModuleEntryPoint};
    CreateOutput create = nullptr;
};

ModuleSound::ModuleSound(QStringList directories, QObject *parent)
    : QObject(parent), m_directories(std::move(directories))
{
    m_loader.setMaxThreadCount(1);
}

ModuleSound::~ModuleSound()
{
    // The task uses `this`, so it must end before any member goes. A finishLoad() still queued is
    // discarded with the object.
    m_loader.waitForDone();
    m_backend.reset();
}

void ModuleSound::playBuiltIn()
{
    play([](SoundOutput &output) { output.playBuiltIn(); });
}

void ModuleSound::playFile(const QString &path)
{
    // The path is captured by value because the call may run long after this function has
    // returned.
    play([path](SoundOutput &output) { output.playFile(path); });
}

void ModuleSound::play(std::function<void(SoundOutput &)> call)
{
    switch (m_state) {
    case State::Loaded:
        call(*m_backend);
        return;
    case State::Failed:
        return;
    case State::NotLoaded:
        startLoad();
        break;
    case State::Loading:
        break;
    }
    // Played as soon as the module is there; a newer sound replaces it, as
    // it would replace one still playing.
    m_pendingPlay = std::move(call);
}

void ModuleSound::prepareFiles(const QStringList &paths)
{
    if (m_backend)
        m_backend->prepareFiles(paths);
    else
        m_filesToPrepare = paths;
}

void ModuleSound::setProblemReport(const ProblemReport &report)
{
    m_problemReport = report;
    if (m_backend)
        m_backend->setProblemReport(m_problemReport);
}

void ModuleSound::warmUp()
{
    if (m_state == State::NotLoaded)
        startLoad();
}

void ModuleSound::startLoad()
{
    // Set before the task starts, so another play or warmUp() during the load doesn't start a
    // second one.
    m_state = State::Loading;
    m_load = std::make_shared<Load>();
    m_loader.start([this, load = m_load, directories = m_directories] {
        load->create = reinterpret_cast<CreateOutput>(load->module.load(directories));
        QMetaObject::invokeMethod(this, &ModuleSound::finishLoad, Qt::QueuedConnection);
    });
}

void ModuleSound::finishLoad()
{
    if (m_load->create)
        m_backend.reset(m_load->create());
    if (!m_backend) {
        m_state = State::Failed;
        qCWarning(lcSoundModule).noquote() << "sound module not loaded:"
                                           << (m_load->create ? QStringLiteral("no output") : m_load->module.reason());
        m_pendingPlay = nullptr;
        Q_EMIT loadFailed(LoadFailedMessage.arg(QLatin1String(SoundModuleFileName)));
        return;
    }
    m_state = State::Loaded;
    // The callback goes in before any file or play call, so a problem those cause can already be
    // reported.
    if (m_problemReport)
        m_backend->setProblemReport(m_problemReport);
    if (m_filesToPrepare)
        m_backend->prepareFiles(*std::exchange(m_filesToPrepare, std::nullopt));
    Q_EMIT loaded();
    // Emptied before it runs, so the held sound plays once. Warm-up is needed only when no sound
    // is waiting.
    if (m_pendingPlay)
        std::exchange(m_pendingPlay, nullptr)(*m_backend);
    else
        m_backend->warmUp();
}
