#include "core/AlarmSound.h"

QString soundFileProblem(SoundFileState file)
{
    switch (file) {
    case SoundFileState::Readable: return {};
    case SoundFileState::Missing: return QStringLiteral("Vybraný zvukový soubor neexistuje!");
    case SoundFileState::Unreadable: return QStringLiteral("Vybraný zvukový soubor nelze přečíst!");
    case SoundFileState::Folder: return QStringLiteral("Vybraný zvukový soubor je složka, ne obyčejný soubor!");
    case SoundFileState::Fifo:
        return QStringLiteral("Vybraný zvukový soubor je pojmenovaná roura (FIFO), ne obyčejný soubor!");
    case SoundFileState::Device:
        return QStringLiteral("Vybraný zvukový soubor je zařízení nebo jiný zvláštní soubor, ne obyčejný soubor!");
    }
    return {};
}

QString unplayableSoundMessage(const QString &reason)
{
    return QStringLiteral("Vybraný zvukový soubor není zvuk WAV, který umím přehrát: %1; hraje vestavěný zvuk.")
        .arg(reason);
}

AlarmSoundChoice chooseRingSound(bool customSound, SoundFileState file)
{
    using Sound = AlarmSoundChoice::Sound;
    if (!customSound)
        return {Sound::BuiltIn, {}};
    if (file == SoundFileState::Readable)
        return {Sound::File, {}};
    return {Sound::BuiltIn, soundFileProblem(file)};
}

AlarmSoundChoice chooseTestSound(bool customSound, SoundFileState file)
{
    AlarmSoundChoice choice = chooseRingSound(customSound, file);
    if (!choice.message.isEmpty())
        choice.sound = AlarmSoundChoice::Sound::Nothing;
    return choice;
}
