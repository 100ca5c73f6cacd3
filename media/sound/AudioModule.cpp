/*
 * Exports two C entry points: one returns the release string, the other makes a new output that
 * its caller owns.
 */
#include "media/sound/AudioPlayer.h"
#include "media/sound/SoundModule.h"

#include <QuorvantelVersion.h>

extern "C" Q_DECL_EXPORT const char *quorvantel_module_release()
{
    return QUORVANTEL_RELEASE;
}

extern "C" Q_DECL_EXPORT SoundOutput *quorvantel_create_sound_output()
{
    return new AudioPlayer;
}
