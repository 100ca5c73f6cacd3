#pragma once

class Clock;
class MessageSink;
class SoundOutput;
class StoreDatabase;

// What the window needs from outside: the time, the sound output, the store
// and the user's message boxes. The program passes the real ones; tests
// pass fakes, so no test sleeps, plays sound or touches the user's store.
struct Services
{
    Clock &clock;
    SoundOutput &sound;
    StoreDatabase &store;
    MessageSink &messages;
};
