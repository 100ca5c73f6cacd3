/*
 * Loads the speech module on a worker thread and passes sentences to the output made there. The
 * state, the reasons and the waiting sentences are changed on the object's own thread, while work
 * on the output is posted to m_context, which lives on the worker. loadOnThread() sends its result
 * back as a queued finishLoad() call, which either releases the waiting sentences or drops them.
 */
#include "media/speech/ModuleSpeech.h"

#include "media/speech/SpeechModule.h"

#include <QLoggingCategory>

#include <utility>

Q_LOGGING_CATEGORY(lcSpeechModule, "quorvantel.speech.module", QtInfoMsg)

namespace {

using CreateOutput = SpeechOutput *(*)();

} // namespace

ModuleSpeech::ModuleSpeech(QStringList directories, QObject *parent)
    : QObject(parent), m_directories(std::move(directories))
{
}

ModuleSpeech::~ModuleSpeech()
{
    // Without a context the thread was never started.
    if (!m_context)
        return;
    // The thread's event loop ends after the call it runs (a load may still
    // wait for the speech server); what lived there goes with the thread.
    m_thread.quit();
    // Posted calls use this object and the output, so both must stay until the running one has
    // returned.
    m_thread.wait();
    delete m_output;
    delete m_context;
}

void ModuleSpeech::say(const QString &text)
{
    switch (m_state) {
    case State::NotLoaded:
        m_pending.append(text);
        startLoad();
        break;
    // The load under way speaks these in finishLoad(), in the order they were said.
    case State::Loading:
        m_pending.append(text);
        break;
    case State::Ready:
        sayOnThread(text);
        break;
    case State::Unavailable:
        break;
    }
}

void ModuleSpeech::warmUp()
{
    if (m_state == State::NotLoaded)
        startLoad();
}

void ModuleSpeech::recheck()
{
    if (m_state == State::NotLoaded) {
        startLoad();
        return;
    }
    if (m_state != State::Unavailable)
        return;
    // Set before the old output is handed over, so say() queues sentences from here on instead of
    // posting them to an output about to be deleted.
    m_state = State::Loading;
    m_reason.clear();
    m_detail.clear();
    // The output that could not speak was made on the thread and goes there.
    QMetaObject::invokeMethod(m_context, [this, old = std::exchange(m_output, nullptr)] {
        delete old;
        loadOnThread();
    });
    Q_EMIT stateChanged(m_state);
}

void ModuleSpeech::startLoad()
{
    m_state = State::Loading;
    m_thread.setObjectName(QStringLiteral("speech"));
    m_thread.start();
    m_context = new QObject;
    m_context->moveToThread(&m_thread);
    // The context already belongs to the worker, so this call is queued and runs there.
    QMetaObject::invokeMethod(m_context, [this] { loadOnThread(); });
}

void ModuleSpeech::loadOnThread()
{
    SpeechOutput *output = nullptr;
    QString reason;
    QString detail;
    if (const auto create = reinterpret_cast<CreateOutput>(m_module.load(m_directories))) {
        output = create();
    } else {
        qCWarning(lcSpeechModule).noquote() << "speech module not loaded:" << m_module.reason();
        reason = QStringLiteral("Hlasový modul programu (%1) se nepodařilo načíst; přeinstalujte prosím "
                                "program.")
                     .arg(QLatin1String(SpeechModuleFileName));
    }
    // Asked here, on the output's own thread; only copies of the strings travel back.
    if (output && reason.isEmpty()) {
        reason = output->unavailableReason();
        detail = output->unavailableDetail();
    }
    QMetaObject::invokeMethod(
        this, [this, output, reason, detail] { finishLoad(output, reason, detail); }, Qt::QueuedConnection);
}

void ModuleSpeech::finishLoad(SpeechOutput *output, const QString &reason, const QString &detail)
{
    // Kept even when it cannot speak, so that recheck() can send it back to its thread for
    // deletion.
    m_output = output;
    m_reason = reason;
    m_detail = reason.isEmpty() ? QString() : detail;
    m_state = reason.isEmpty() ? State::Ready : State::Unavailable;
    if (m_state == State::Ready) {
        for (const QString &text : std::exchange(m_pending, {}))
            sayOnThread(text);
    } else {
        qCInfo(lcSpeechModule).noquote() << "no speech:" << reason << detail;
        m_pending.clear();
    }
    // Emitted after the waiting sentences are posted, so anything a listener says now comes behind
    // them.
    Q_EMIT stateChanged(m_state);
}

void ModuleSpeech::sayOnThread(const QString &text)
{
    // The pointer is copied now, so the worker never reads m_output itself.
    QMetaObject::invokeMethod(m_context, [output = m_output, text] { output->say(text); });
}
