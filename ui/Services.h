#pragma once

class Clock;
class MessageSink;
class SettingsStore;
class SlotModel;
class SoundOutput;

// What the window works with: the time, the sound output, the model of the
// slots, the settings store and the user's message boxes. The program passes
// the real ones; tests pass fakes and temporary stores, so no test sleeps,
// plays sound or touches the user's store.
struct Services
{
    Clock &clock;
    SoundOutput &sound;
    SlotModel &model;
    SettingsStore &store;
    MessageSink &messages;
};
