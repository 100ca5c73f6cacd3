/*
 * Exports the C functions the speech module is entered by: its release string and the maker of its
 * output.
 */
#include "media/speech/SpeechModule.h"
#include "media/speech/TextToSpeechOutput.h"

#include <QuorvantelVersion.h>

extern "C" Q_DECL_EXPORT const char *quorvantel_module_release()
{
    return QUORVANTEL_RELEASE;
}

extern "C" Q_DECL_EXPORT SpeechOutput *quorvantel_create_speech_output()
{
    return new TextToSpeechOutput;
}
