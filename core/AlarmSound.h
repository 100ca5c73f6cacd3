#pragma once

#include <QString>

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
    enum class Sound { Nothing, BuiltIn, File };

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
