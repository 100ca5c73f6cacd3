/*
 * Picks the sound an alarm plays and composes the Czech message shown with it, working only from
 * file states handed in by the caller; no file is opened here. The two-argument chooseRingSound()
 * holds the basic rule; the moment variants apply the same rule to a moment's own file, and the
 * test variants take the ring's choice and mute it when it carries a message. MomentSounds keeps
 * its paths by position in SoundMoments, so that array's order decides both storage and listing.
 */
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
    // The message is the sign of failure: BuiltIn with a text means an own file was wanted and
    // could not be used. BuiltIn without a text, as with the box unchecked, stays and is played.
    if (!choice.message.isEmpty())
        choice.sound = AlarmSoundChoice::Sound::Nothing;
    return choice;
}

namespace {

// The index of `moment` in SoundMoments; -1 for RingBox::None.
int momentIndex(RingBox moment)
{
    for (std::size_t i = 0; i < SoundMoments.size(); ++i)
        if (SoundMoments[i] == moment)
            return int(i);
    return -1;
}

AlarmSoundChoice withMomentFile(RingBox moment, SoundFileState momentFile)
{
    // A moment file that is set counts as wanted, hence true. File then becomes MomentFile, so the
    // caller can tell which of the two paths to play.
    AlarmSoundChoice choice = chooseRingSound(true, momentFile);
    if (choice.sound == AlarmSoundChoice::Sound::File)
        choice.sound = AlarmSoundChoice::Sound::MomentFile;
    else
        choice.message = namedSoundMessage({soundMomentName(moment)}, choice.message);
    return choice;
}

} // namespace

QString soundMomentName(RingBox moment)
{
    switch (moment) {
    case RingBox::None: return {};
    case RingBox::Minimum: return QStringLiteral("Minimum");
    case RingBox::Average: return QStringLiteral("Průměr");
    case RingBox::Maximum: return QStringLiteral("Maximum");
    case RingBox::Any: return QStringLiteral("Konec pevného časovače");
    case RingBox::Ahead: return QStringLiteral("Upozornění předem");
    }
    return {};
}

const QString &MomentSounds::file(RingBox moment) const
{
    // The function returns a reference, so the empty answer needs an object that outlives the
    // call.
    static const QString none;
    const int index = momentIndex(moment);
    return index < 0 ? none : m_files[std::size_t(index)];
}

void MomentSounds::setFile(RingBox moment, const QString &path)
{
    if (const int index = momentIndex(moment); index >= 0)
        m_files[std::size_t(index)] = path;
}

QList<RingBox> MomentSounds::momentsOf(const QString &path) const
{
    QList<RingBox> moments;
    // Moments without a file hold an empty path, so an empty search would otherwise match them
    // all.
    if (path.isEmpty())
        return moments;
    for (std::size_t i = 0; i < SoundMoments.size(); ++i)
        if (m_files[i] == path)
            moments.append(SoundMoments[i]);
    return moments;
}

QStringList MomentSounds::files() const
{
    QStringList files;
    for (const QString &file : m_files)
        if (!file.isEmpty() && !files.contains(file))
            files.append(file);
    return files;
}

QString namedSoundMessage(const QStringList &names, const QString &message)
{
    QStringList quoted;
    for (const QString &name : names)
        quoted.append(QStringLiteral("„%1“").arg(name));
    // value(0) gives an empty string for an empty list, where indexing would be out of range.
    // Names A, B, C become „A“, „B“ a „C“: the last joint takes " a ", earlier ones a comma.
    QString list = quoted.value(0);
    for (qsizetype i = 1; i < quoted.size(); ++i)
        list += (i + 1 == quoted.size() ? QStringLiteral(" a ") : QStringLiteral(", ")) + quoted[i];
    // Both places are filled in one call, so a "%1" inside a name or the message is not taken for
    // a placeholder.
    return QStringLiteral("Zvuk pro %1: %2").arg(list, message);
}

AlarmSoundChoice chooseRingSound(RingBox moment, std::optional<SoundFileState> momentFile, bool customSound,
                                 SoundFileState file)
{
    // Past this line `customSound` and `file` no longer count: a moment file that fails falls back
    // to the built-in sound, not to the alarm's own file.
    if (!momentFile || moment == RingBox::None)
        return chooseRingSound(customSound, file);
    return withMomentFile(moment, *momentFile);
}

AlarmSoundChoice chooseTestSound(RingBox moment, std::optional<SoundFileState> momentFile, bool customSound,
                                 SoundFileState file)
{
    AlarmSoundChoice choice = chooseRingSound(moment, momentFile, customSound, file);
    if (!choice.message.isEmpty())
        choice.sound = AlarmSoundChoice::Sound::Nothing;
    return choice;
}
