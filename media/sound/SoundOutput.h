#pragma once

#include <QString>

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

    // A WAV file the user chose. A file not yet made ready by prepareFile()
    // is decoded first, in the background, and plays once decoded. A file
    // that cannot be decoded or played plays the built-in alarm instead,
    // without a message.
    virtual void playFile(const QString &path) = 0;

    // Gets the file ready for playFile() in the background: call it when the
    // user chooses the file and when a stored choice is loaded. An empty
    // path forgets the previous file. Returns at once.
    virtual void prepareFile(const QString &) {}

    // Gets the output ready now, in the background: a sound is about to be
    // needed. Returns at once; play calls work without it.
    virtual void warmUp() {}
};
