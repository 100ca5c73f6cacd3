#include "media/speech/SpeechModule.h"
#include "media/speech/TextToSpeechOutput.h"

extern "C" Q_DECL_EXPORT SpeechOutput *quorvantel_create_speech_output()
{
    return new TextToSpeechOutput;
}
