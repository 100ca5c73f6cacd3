/*
 * Chooses the alarm's sound and message from the box and the file's state; the test choice is the
 * ring choice without its fallback.
 */
#include "core/AlarmSound.h"

namespace {

QString problemOf(SoundFileState file)
{
    switch (file) {
    case SoundFileState::Readable: return {};
    case SoundFileState::Missing: return QStringLiteral("Vybraný zvukový soubor neexistuje!");
    case SoundFileState::Unreadable: return QStringLiteral("Vybraný zvukový soubor nelze přečíst!");
    }
    return {};
}

} // namespace

AlarmSoundChoice chooseRingSound(bool customSound, SoundFileState file)
{
    using Sound = AlarmSoundChoice::Sound;
    // With the box clear the file's state is ignored, so a missing file gives no message.
    if (!customSound)
        return {Sound::BuiltIn, {}};
    if (file == SoundFileState::Readable)
        return {Sound::File, {}};
    return {Sound::BuiltIn, problemOf(file)};
}

AlarmSoundChoice chooseTestSound(bool customSound, SoundFileState file)
{
    AlarmSoundChoice choice = chooseRingSound(customSound, file);
    // A message is set just when the ring fell back from the own file.
    if (!choice.message.isEmpty())
        choice.sound = AlarmSoundChoice::Sound::Nothing;
    return choice;
}
