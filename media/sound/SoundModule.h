#pragma once

#include "media/sound/SoundOutput.h"

// The entry point of the sound module: the audio output (Qt Multimedia) and
// the WAV decoder (libsndfile), built as a library of their own that the
// program loads when a sound is near (ModuleSound), so that a start-up maps
// neither.
//
// Returns a new output that the caller owns, or nullptr if it could not be
// made.
extern "C" SoundOutput *quorvantel_create_sound_output();

// The module's file name and the name of its entry point.
inline constexpr char SoundModuleFileName[] = "quorvantel_sound.so";
inline constexpr char SoundModuleEntryPoint[] = "quorvantel_create_sound_output";
