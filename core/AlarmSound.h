#pragma once

#include "core/Countdown.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

// The user's own alarm file as the alarm finds it: a readable regular file,
// nothing there (no file chosen, gone), a regular file that cannot be opened
// for reading (no permission), or something that is not a file at all: a
// folder, a FIFO, or a device (or socket), none of which is ever opened.
enum class SoundFileState { Readable, Missing, Unreadable, Folder, Fifo, Device };

// The Czech message for an own file in `file` state; empty for Readable.
QString soundFileProblem(SoundFileState file);

// The Czech message for an own file that was read but cannot be played;
// `reason` says why, in Czech.
QString unplayableSoundMessage(const QString &reason);

// What the alarm plays, and the message shown after the sound has started
// (empty: none).
struct AlarmSoundChoice
{
    // File: the alarm's own file; MomentFile: the ring moment's own file.
    enum class Sound { Nothing, BuiltIn, File, MomentFile };

    Sound sound = Sound::Nothing;
    QString message;

    bool operator==(const AlarmSoundChoice &) const = default;
};

// A ring: the own file when "Vlastní zvuk" is checked and the file can be
// read, otherwise the built-in sound, with a message when the own file was
// wanted but cannot be played.
AlarmSoundChoice chooseRingSound(bool customSound, SoundFileState file);

// The test play "Přehrát": as a ring, except that an own file that cannot be
// played gives only the message.
AlarmSoundChoice chooseTestSound(bool customSound, SoundFileState file);

// The ring moments that may have a sound of their own in "Nastavení", in
// the order it lists them: a fixed timer's end is RingBox::Any.
inline constexpr std::array<RingBox, 5> SoundMoments{RingBox::Minimum, RingBox::Average, RingBox::Maximum,
                                                     RingBox::Any, RingBox::Ahead};

// A moment's name as "Nastavení" shows it ("Minimum", "Průměr", "Maximum",
// "Konec pevného časovače", "Upozornění předem"); empty for RingBox::None.
QString soundMomentName(RingBox moment);

// The WAV files of the ring moments; an empty path: that moment plays the
// alarm's sound.
class MomentSounds
{
public:
    const QString &file(RingBox moment) const;
    // RingBox::None has no file and is ignored.
    void setFile(RingBox moment, const QString &path);
    // The moments whose file is `path` (never an empty one), in the order
    // of SoundMoments.
    QList<RingBox> momentsOf(const QString &path) const;
    // Every file set, each once, in the order of SoundMoments.
    QStringList files() const;

    bool operator==(const MomentSounds &) const = default;

private:
    std::array<QString, SoundMoments.size()> m_files;
};

// A message about the file of the sounds named in `names` (moments, or
// "Vlastní zvuk"): "Zvuk pro „Maximum“: " and `message`; two or more names
// as "„Minimum“ a „Maximum“".
QString namedSoundMessage(const QStringList &names, const QString &message);

// A ring at `moment`: its own file when one is set (`momentFile` is its
// state), the built-in sound with the moment named in the message when that
// file cannot be played; without one, as chooseRingSound().
AlarmSoundChoice chooseRingSound(RingBox moment, std::optional<SoundFileState> momentFile, bool customSound,
                                 SoundFileState file);

// "Přehrát" of a moment in "Nastavení": as its ring, except that a file that
// cannot be played gives only the message.
AlarmSoundChoice chooseTestSound(RingBox moment, std::optional<SoundFileState> momentFile, bool customSound,
                                 SoundFileState file);
