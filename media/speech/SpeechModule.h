#pragma once

#include "media/speech/SpeechOutput.h"

// The entry point of the speech module: Qt TextToSpeech with its engine,
// built as a library of its own that the program loads when spoken alerts
// are first needed (ModuleSpeech), so that a start-up maps none of it.
//
// Returns a new output that the caller owns, made on the calling thread,
// which must run an event loop; it may take seconds (the engine starts its
// speech server). Never nullptr: an output that cannot speak says why in
// unavailableReason().
extern "C" SpeechOutput *quorvantel_create_speech_output();

// The module's file name and the name of its entry point.
inline constexpr char SpeechModuleFileName[] = "quorvantel_speech.so";
inline constexpr char SpeechModuleEntryPoint[] = "quorvantel_create_speech_output";
