#!/usr/bin/env python3
"""Spoken alerts with the real speech server: a private PulseAudio with a
null sink (its monitor recorded) and a private speech-dispatcher with the
espeak-ng module speaking into it. Checked:
- with "Hlasová oznámení" off (nothing stored), a ring plays the alarm and
  nothing more, and the speech module is never loaded;
- with it on, a ring plays the alarm, and the sentence follows after the
  alarm's end;
- two tiles reaching their maximum within the 2-second latch give one alarm
  and both sentences, one after the other: twice as much speech as one."""

import os
import shutil
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2elib import *  # noqa: E402,F403

RATE = PULSE_RATE
FREE_SLOTS = (46, 47, 48, 49)  # "volné", respawn 0: at their maximum at once
DESKTOP_KEY = STORE_ROOT + "\\plocha"
SPEECH_MODULE = "quorvantel_speech.so"


def start_speech_dispatcher(work, pulse):
    """speech-dispatcher on its own configuration (espeak-ng, Czech, into the
    private PulseAudio), with its socket where the program's client looks
    for it: $XDG_RUNTIME_DIR/speech-dispatcher/speechd.sock."""
    require_tools("speech-dispatcher")
    modules = "/usr/lib/speech-dispatcher-modules"
    check(os.path.exists(os.path.join(modules, "sd_espeak-ng")),
          "cannot run: the espeak-ng module of speech-dispatcher is missing (speech-dispatcher-espeak-ng)")
    config = os.path.join(work, "speechd")
    shutil.copytree("/etc/speech-dispatcher", config)
    with open(os.path.join(config, "speechd.conf"), "a") as f:
        # Only this module: no others are looked for, and it is the default.
        f.write('\nAudioOutputMethod "pulse"\nAddModule "espeak-ng" "sd_espeak-ng" "espeak-ng.conf"\n'
                'DefaultModule espeak-ng\nDefaultLanguage "cs"\n')
    socket_dir = os.path.join(pulse.runtime, "speech-dispatcher")
    os.makedirs(socket_dir, exist_ok=True)
    socket = os.path.join(socket_dir, "speechd.sock")
    logs = os.path.join(work, "speechd-log")
    os.makedirs(logs, exist_ok=True)
    spawn(["speech-dispatcher", "--run-single", "--timeout", "0", "--config-dir", config,
           "--communication-method", "unix_socket", "--socket-path", socket,
           "--pid-file", os.path.join(work, "speechd.pid"), "--log-dir", logs],
          env=pulse.env, stdout=open(os.path.join(work, "speechd.out"), "wb"), stderr=subprocess.STDOUT)
    wait_for(lambda: os.path.exists(socket), "speech-dispatcher's socket", 30)
    log("speech-dispatcher is up")


def record_after(pulse, action, what, quiet=10, timeout=90, spoken=False):
    """Runs `action` and returns the spans of sound recorded from then on,
    once the last one has been followed by `quiet` seconds of silence and
    at least the alarm (2.2 s) is in; speech follows the alarm after a pause
    and the speech server's own delay. `spoken`: speech is expected, so it
    waits (up to `timeout`) for sound after the alarm too: the speech
    engine's first start lists every voice of the speech server, which takes
    seconds, more in a sanitizer build."""
    offset = pulse.size()
    action()

    def probe():
        samples = pulse.samples_from(offset)
        spans = sound_spans(samples, RATE)
        if (spans and spans[0][1] - spans[0][0] >= 2.0 * RATE and len(samples) - spans[-1][1] > quiet * RATE
                and (not spoken or len(spans) > 1)):
            return samples, spans
        return None
    try:
        samples, spans = wait_for(probe, what, timeout, 0.2)
    except TestFailure:
        if not spoken:
            raise
        raise TestFailure(f"{what}: nothing was spoken after the alarm within {timeout} s")
    log(f"{what}: {[(round(a / RATE, 2), round(b / RATE, 2)) for a, b in spans]}")
    return samples, spans


def check_alarm_first(samples, spans, reference, what):
    """The first sound is the built-in alarm: its start matches the
    alarm's waveform and it lasts as long."""
    start, end = spans[0]
    check(2.0 <= (end - start) / RATE <= 2.5, f"{what}: the first sound lasts {(end - start) / RATE:.2f} s, "
                                             "the alarm 2.2 s")
    onset = next(i for i in range(start, end) if abs(samples[i]) > 200)
    score = max(correlation(samples[onset:onset + 4096], reference[skip:skip + 4096])
                for skip in range(0, RATE // 20, 7))
    check(score > 0.9, f"{what}: the first sound is not the alarm (correlation {score:.3f})")


def speech_after(spans, what):
    """Seconds of sound after the alarm, which must all come after its end."""
    alarm_end = spans[0][1]
    rest = spans[1:]
    check(rest, f"{what}: nothing was spoken after the alarm")
    check(all(a >= alarm_end for a, _ in rest), f"{what}: speech overlaps the alarm")
    return sum(b - a for a, b in rest) / RATE


def main():
    require_tools("Xvfb", "xdotool", "xwininfo")
    binary = program_binary()
    work = workdir("speech")
    reference, rate = read_wav_mono(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                                 "resources", "zvuk.wav"))
    pulse = PulseServer(work)
    start_speech_dispatcher(work, pulse)
    display = Display(work)
    home = os.path.join(work, "home")
    os.makedirs(home)
    env = {"XDG_RUNTIME_DIR": pulse.runtime, "PULSE_SERVER": pulse.env["PULSE_SERVER"]}
    if "ASAN_OPTIONS" in os.environ:
        # The speech engine's start reads the server's voice list (about
        # 13 000 lines) through libspeechd, which calls strstr on the rest of
        # the reply for every line; AddressSanitizer's check of each call
        # reads that rest again, and a start of 2 s takes many minutes. The
        # program's own code stays checked.
        env["ASAN_OPTIONS"] = os.environ["ASAN_OPTIONS"] + ":intercept_strstr=0"
    alarm = {(ALARM_KEY, "checkboxy"): sz("04")}  # "Budík" on, "maximální doba"

    # Off (nothing stored about it): the alarm alone. Planted before the
    # start, which reads it.
    plant_store(os.path.join(home, "data", "Quorvantel", "registr.sqlite"), alarm)
    app = Program(display, binary, home, env)
    app.find_window()
    app.park_mouse()
    # Nothing outside shows when the start-up latch (2 s) ends: a click in it
    # starts the tile silently; then a second click resets it and the next
    # one rings.
    for attempt in range(5):
        try:
            samples, spans = record_after(pulse, lambda: app.click_slot(FREE_SLOTS[0]), "a ring with speech off",
                                          quiet=5, timeout=12)
            break
        except TestFailure:
            app.click_slot(FREE_SLOTS[0])  # reset the tile that started silently
    else:
        raise TestFailure("no click rang the alarm")
    check_alarm_first(samples, spans, reference, "speech off")
    check(len(spans) == 1, f"speech off: more than the alarm was recorded: {spans}")
    check(not any(SPEECH_MODULE in f for f in app.mapped_files()), "speech off: the speech module was loaded")
    app.close()

    # On: the alarm, then the sentence.
    plant_store(app.store_path, {**alarm, (DESKTOP_KEY, "hlas"): dword(1)})
    app = Program(display, binary, home, env, label="on")
    app.find_window()
    app.park_mouse()
    # Loaded when the start-up latch ends.
    wait_for(lambda: any(SPEECH_MODULE in f for f in app.mapped_files()), "the speech module to load", 30)
    samples, spans = record_after(pulse, lambda: app.click_slot(FREE_SLOTS[1]), "a ring with speech on",
                                  quiet=3, spoken=True)
    check_alarm_first(samples, spans, reference, "speech on")
    one = speech_after(spans, "speech on")
    check(one >= 0.8, f"speech on: only {one:.2f} s of speech after the alarm")

    # Two tiles within the latch: one alarm, both sentences.
    def two_rings():
        app.click(*slot_centre(FREE_SLOTS[3]))
        app.click(*slot_centre(FREE_SLOTS[2]))
    samples, spans = record_after(pulse, two_rings, "two rings within the latch", quiet=3, spoken=True)
    check_alarm_first(samples, spans, reference, "two rings")
    two = speech_after(spans, "two rings")
    check(two >= 1.7 * one, f"two rings: {two:.2f} s of speech, one sentence took {one:.2f} s")
    check(not app.dialogs(), "a message box appeared")
    app.close()
    pulse.stop()


run_test(main)
