/*
 * Speaks queued sentences one at a time through a single Qt engine. The constructor picks the
 * engine and a Czech locale, or records a reason, and with a reason set say() ignores what it is
 * given. speakNext() hands over one sentence, and the engine's state changes trigger the next.
 */
#include "media/speech/TextToSpeechOutput.h"

#include <QLocale>
#include <QTextToSpeech>

namespace {

const QString PreferredEngine = QStringLiteral("speechd");

} // namespace

TextToSpeechOutput::TextToSpeechOutput(QObject *parent) : QObject(parent)
{
    const QStringList engines = QTextToSpeech::availableEngines();
    if (engines.isEmpty()) {
        m_reason = QStringLiteral("Není nainstalován žádný hlasový výstup (balíčky qt6-speech-speechd-plugin "
                                  "a speech-dispatcher).");
        return;
    }
    const QString engine = engines.contains(PreferredEngine) ? PreferredEngine : engines.first();
    m_speech = new QTextToSpeech(engine, this);
    if (m_speech->state() == QTextToSpeech::Error) {
        m_reason = QStringLiteral("Hlasový výstup (%1) nefunguje.").arg(engine);
        m_detail = m_speech->errorString();
        return;
    }
    const QList<QLocale> locales = m_speech->availableLocales();
    const auto czech = std::find_if(locales.cbegin(), locales.cend(),
                                    [](const QLocale &locale) { return locale.language() == QLocale::Czech; });
    if (czech == locales.cend()) {
        m_reason = QStringLiteral("Hlasový výstup (%1) nemá český hlas (balíček speech-dispatcher-espeak-ng).")
                       .arg(engine);
        return;
    }
    m_speech->setLocale(*czech);
    connect(m_speech, &QTextToSpeech::stateChanged, this, [this](QTextToSpeech::State state) {
        if (state == QTextToSpeech::Speaking) {
            // Until Speaking is seen, another state may still belong to the previous sentence;
            // acting on it would cut off the new one.
            m_engineSpoke = true;
        } else if (m_busy && m_engineSpoke) {
            // Done (Ready) or failed (Error): the next one.
            m_busy = false;
            speakNext();
        }
    });
}

TextToSpeechOutput::~TextToSpeechOutput() = default;

void TextToSpeechOutput::say(const QString &text)
{
    // The limit counts waiting sentences only: the one being spoken has left the queue, so 61 can
    // be held in all.
    if (!m_reason.isEmpty() || !m_speech || text.isEmpty() || m_queue.size() >= QueueLimit)
        return;
    m_queue.append(text);
    if (!m_busy)
        speakNext();
}

void TextToSpeechOutput::speakNext()
{
    if (m_queue.isEmpty())
        return;
    m_busy = true;
    // Both flags are set before the engine's say(), which may change state during the call.
    m_engineSpoke = false;
    const QString text = m_queue.takeFirst();
    m_speech->say(text);
    Q_EMIT started(text);
}
