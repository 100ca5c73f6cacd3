#pragma once

#include "core/AlarmSound.h"

#include <QString>
#include <QStringList>

#include <functional>

// Where the alarm's sounds go. Playback is asynchronous: the calls return at
// once, and a new sound replaces one that is still playing. The program's
// real output decodes WAV data and plays it on the default audio device;
// tests use a fake that records the calls.
class SoundOutput
{
public:
    virtual ~SoundOutput() = default;

    // The built-in alarm (the "zvuk" resource).
    virtual void playBuiltIn() = 0;

    // A WAV file the user chose. A file not yet made ready by prepareFiles()
    // is decoded first, in the background, and plays once decoded. A file
    // that cannot be decoded or played plays the built-in alarm instead,
    // and the problem report (setProblemReport) says why.
    virtual void playFile(const QString &path) = 0;

    // Receives why a play call of `path` played the built-in alarm in place
    // of the file: `state` is what is at the path; for a regular file that
    // was read but cannot be played (Readable), `reason` says why in Czech.
    // Called later on the caller's thread, never from inside a call here,
    // and once per version of the file: the rings after it are quiet until
    // the file changes on disk.
    using ProblemReport = std::function<void(const QString &path, SoundFileState state, const QString &reason)>;
    virtual void setProblemReport(const ProblemReport &report) { (void)report; }

    // Gets the files ready for playFile() in the background and keeps them
    // ready: call it with every file that may be played, when the user
    // chooses one and when stored choices are loaded. Files left out are
    // forgotten; an empty list forgets them all. Returns at once.
    virtual void prepareFiles(const QStringList &) {}

    // Gets the output ready now, in the background: a sound is about to be
    // needed. Returns at once; play calls work without it.
    virtual void warmUp() {}
};
