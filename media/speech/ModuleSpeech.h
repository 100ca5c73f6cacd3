#pragma once

#include "media/ProgramModule.h"
#include "media/speech/SpeechModule.h"
#include "media/speech/SpeechOutput.h"

#include <QObject>
#include <QStringList>
#include <QThread>

// The program's speech output: a stand-in that loads the speech module (Qt
// TextToSpeech, see SpeechModule.h) when first needed and runs it on a
// thread of its own, so that neither the load nor the engine's start (its
// speech server may take seconds to answer) nor any call ever waits on the
// window's thread. Sentences said before the module is there are kept and
// spoken once it is; with no usable voice they are dropped.
class ModuleSpeech : public QObject, public SpeechOutput
{
    Q_OBJECT

public:
    enum class State { NotLoaded, Loading, Ready, Unavailable };
    Q_ENUM(State)

    // Looks for the module in each of `directories` in turn.
    explicit ModuleSpeech(QStringList directories = ProgramModule::defaultDirectories(), QObject *parent = nullptr);
    ~ModuleSpeech() override;
    Q_DISABLE_COPY_MOVE(ModuleSpeech)

    QString unavailableReason() const override { return m_reason; }
    QString unavailableDetail() const override { return m_detail; }
    void say(const QString &text) override;
    void warmUp() override;
    // As warmUp(), and when speech was unavailable, looks again in the
    // background (a voice installed or a speech server started since):
    // Loading until the new answer, then stateChanged().
    void recheck();

    State state() const { return m_state; }

Q_SIGNALS:
    // Loading ended: Ready, or Unavailable with unavailableReason(); or a
    // recheck() began: Loading.
    void stateChanged(ModuleSpeech::State state);

private:
    void startLoad();
    // Runs on m_thread: loads the module if needed and makes an output.
    void loadOnThread();
    void finishLoad(SpeechOutput *output, const QString &reason, const QString &detail);
    void sayOnThread(const QString &text);

    const QStringList m_directories;
    ProgramModule m_module{SpeechModuleFileName, SpeechModuleEntryPoint}; // loaded on m_thread
    State m_state = State::NotLoaded;
    QString m_reason;
    QString m_detail;
    QStringList m_pending;            // said before the module was ready
    QThread m_thread;
    QObject *m_context = nullptr;     // lives on m_thread: calls to the output run there
    SpeechOutput *m_output = nullptr; // made and used on m_thread
};
