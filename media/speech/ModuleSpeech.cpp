/*
 * Puts speech calls on a worker thread and holds sentences back until the module there is loaded.
 * The first say() or warmUp() starts the thread and posts the load to m_context, an object that
 * lives on it; the result returns as a queued call to finishLoad(), which settles the state and
 * hands over the waiting sentences in order. After that, say() posts through the same m_context,
 * or drops the text when speech is unavailable.
 */
#include "media/speech/ModuleSpeech.h"

#include "media/speech/SpeechModule.h"

#include <QLoggingCategory>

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
    if (!m_context)
        return;
    // The thread's event loop ends after the call it runs (a load may still
    // wait for the speech server); what lived there goes with the thread.
    m_thread.quit();
    m_thread.wait();
    // The thread has finished by now, so no posted call can still be using these objects while
    // they are deleted from here.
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

void ModuleSpeech::startLoad()
{
    m_state = State::Loading;
    m_thread.setObjectName(QStringLiteral("speech"));
    m_thread.start();
    m_context = new QObject;
    m_context->moveToThread(&m_thread);
    // m_context belongs to the other thread, so this call is posted and returns at once. The load
    // works on a copy of the directories and on locals, leaving the state and the waiting
    // sentences to finishLoad().
    QMetaObject::invokeMethod(m_context, [this, directories = m_directories] {
        ProgramModule &module = m_module;
        SpeechOutput *output = nullptr;
        QString reason;
        if (const auto create = reinterpret_cast<CreateOutput>(module.load(directories))) {
            output = create();
        } else {
            qCWarning(lcSpeechModule).noquote() << "speech module not loaded:" << module.reason();
            reason = QStringLiteral("Hlasový modul programu (%1) se nepodařilo načíst; přeinstalujte prosím "
                                    "program.")
                         .arg(QLatin1String(SpeechModuleFileName));
        }
        if (output && reason.isEmpty())
            reason = output->unavailableReason();
        QMetaObject::invokeMethod(this, [this, output, reason] { finishLoad(output, reason); },
                                  Qt::QueuedConnection);
    });
}

void ModuleSpeech::finishLoad(SpeechOutput *output, const QString &reason)
{
    m_output = output;
    m_reason = reason;
    m_state = reason.isEmpty() ? State::Ready : State::Unavailable;
    if (m_state == State::Ready) {
        for (const QString &text : std::exchange(m_pending, {}))
            sayOnThread(text);
    } else {
        qCInfo(lcSpeechModule).noquote() << "no speech:" << reason;
        m_pending.clear();
    }
    Q_EMIT stateChanged(m_state);
}

void ModuleSpeech::sayOnThread(const QString &text)
{
    // The pointer is captured by value, so the worker does not read m_output itself.
    QMetaObject::invokeMethod(m_context, [output = m_output, text] { output->say(text); });
}
