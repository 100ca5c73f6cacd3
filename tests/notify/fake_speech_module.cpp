// A speech module for the "Nastavení" test, loaded by ModuleSpeech as the
// real one is: its output can speak or not as QUORVANTEL_FAKE_SPEECH says
// when the output is made ("ready", or the engine's own words on why not),
// so a test can change the answer between two openings of the dialog.

#include "media/speech/SpeechOutput.h"

#include <QuorvantelVersion.h>

#include <QByteArray>
#include <QtGlobal>

namespace {

class FakeSpeech final : public SpeechOutput
{
public:
    FakeSpeech()
    {
        const QString answer = QString::fromUtf8(qgetenv("QUORVANTEL_FAKE_SPEECH"));
        if (answer != QLatin1String("ready")) {
            m_reason = QStringLiteral("Hlasový výstup (zkušební) nefunguje.");
            m_detail = answer;
        }
    }
    QString unavailableReason() const override { return m_reason; }
    QString unavailableDetail() const override { return m_detail; }
    void say(const QString &) override {}

private:
    QString m_reason;
    QString m_detail;
};

} // namespace

extern "C" Q_DECL_EXPORT const char *quorvantel_module_release()
{
    return QUORVANTEL_RELEASE;
}

extern "C" Q_DECL_EXPORT SpeechOutput *quorvantel_create_speech_output()
{
    return new FakeSpeech;
}
