#include "media/sound/AudioPlayer.h"
#include "media/sound/SoundModule.h"

extern "C" Q_DECL_EXPORT SoundOutput *quorvantel_create_sound_output()
{
    return new AudioPlayer;
}
