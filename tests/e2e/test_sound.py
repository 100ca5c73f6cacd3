#!/usr/bin/env python3
"""Real sound: the program plays into a private PulseAudio server with a null
sink, and the sink's monitor is recorded. Checked:
- "Přehrát" (with "Budík" on) plays the built-in alarm whole: the recording
  matches its waveform from the first block to the last, tail included;
- a free tile (respawn 0) clicked with "maximální doba" checked rings at once;
- with "Vlastní zvuk" checked and a WAV chosen in the file dialog (path typed
  in), "Přehrát" and the next ring play that file (a 1 s 440 Hz sine: its
  length and zero-crossing rate tell it from the built-in alarm);
- after a restart with that file stored, the very first "Přehrát" plays it."""

import math
import os
import struct
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2elib import *  # noqa: E402,F403

RATE = PULSE_RATE
BUILTIN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "resources", "zvuk.wav")
FREE_SLOTS = (46, 47)  # "volné", respawn 0


def check_builtin(samples, start, end, reference, what):
    """The recording holds the built-in alarm to its very end: the same
    waveform block by block (0.1 s) up to the last block with sound in it.
    A few milliseconds may be missing at the start (a new audio stream may
    begin a little late); the tail may not."""
    duration = (end - start) / RATE
    check(duration >= 2.0, f"{what}: only {duration:.2f} s of sound; the built-in alarm lasts 2.2 s")
    onset = next(i for i in range(start, end) if abs(samples[i]) > 200)
    # Where in the alarm the recording starts: the offset with the least
    # difference sample by sample (the tone repeats every few samples, so a
    # correlation of a short probe has many near-equal peaks).
    probe = samples[onset:onset + 256]

    def distance(o):
        return sum(abs(x - y) for x, y in zip(probe, reference[o:o + 256]))
    skipped = min(range(0, RATE // 10), key=distance)
    score = correlation(samples[onset:onset + 4096], reference[skipped:skipped + 4096])
    check(score > 0.95, f"{what}: the start does not match the built-in alarm (correlation {score:.3f})")
    check(skipped <= RATE // 20, f"{what}: the first {1000 * skipped / RATE:.0f} ms of the alarm are missing")
    shift = onset - skipped  # recording index of the alarm's first frame
    block = RATE // 10
    weakest = 1.0
    last_block = None
    for b in range(0, len(reference) // block + 1):
        first = max(b * block, skipped)
        ref = reference[first:(b + 1) * block]
        if len(ref) < block // 2 or max(abs(x) for x in ref) < 1000:
            continue  # too short or too quiet to compare
        rec = samples[shift + first:shift + first + len(ref)]
        check(len(rec) == len(ref), f"{what}: the recording ends inside the alarm (block {b})")
        c = correlation(rec, ref)
        weakest = min(weakest, c)
        last_block = b
        check(c > 0.9, f"{what}: block {b} ({b / 10:.1f} s) does not match the built-in alarm ({c:.3f})")
    check(last_block is not None and (last_block + 1) * block >= len(reference) - 3 * block,
          f"{what}: the last compared block {last_block} is not near the end")
    # Nothing after the alarm's own end, nothing of it cut before.
    last_loud = max(i for i, x in enumerate(reference) if abs(x) > 200)
    recorded_last = max(i for i in range(onset, min(len(samples), end + block)) if abs(samples[i]) > 200)
    check(abs((recorded_last - shift) - last_loud) < RATE // 50,
          f"{what}: the sound ends {(recorded_last - shift - last_loud) / RATE * 1000:.0f} ms off the alarm's end")
    log(f"{what}: the built-in alarm from {1000 * skipped / RATE:.1f} ms to its end "
        f"(weakest block {weakest:.3f})")


def check_sine(samples, start, end, what):
    duration = (end - start) / RATE
    check(0.8 <= duration <= 1.4, f"{what}: {duration:.2f} s of sound, the chosen file lasts 1.0 s")
    middle = samples[start + RATE // 10:end - RATE // 10]
    rate = zero_crossing_rate(middle, RATE)
    check(400 <= rate <= 480, f"{what}: {rate:.0f} Hz by zero crossings, the chosen file is a 440 Hz sine")
    log(f"{what}: the chosen file ({duration:.2f} s, {rate:.0f} Hz)")


def choose_file(app, path):
    """Opens "Nahrát vlastní zvuk", types the path into the file dialog and
    accepts it."""
    app.click(*NAHRAT)
    dialog = wait_for(lambda: (app.display.search("--all", "--onlyvisible", "--pid", app.proc.pid, "--name", "^Vlastní zvuk$")
                               or [None])[0], "the file dialog \"Vlastní zvuk\"")
    # The file name field has the focus once the dialog has the input focus.
    app.display.wait_focus(dialog, "the file dialog to have the input focus")
    app.display.key("ctrl+a")
    app.display.type_text(path)
    # Return accepts; a completion list open over the name field takes the
    # first Return, so press it again while the dialog stays.
    for attempt in range(4):
        app.display.key("Return")
        try:
            wait_for(lambda: dialog not in app.display.search("--all", "--onlyvisible", "--pid", app.proc.pid,
                                                              "--name", "^Vlastní zvuk$"),
                     "the file dialog to close", 3)
            return
        except TestFailure:
            continue
    shot = os.path.join(os.path.dirname(path), "file-dialog.ppm")
    app.display.screenshot().save_ppm(shot)
    raise TestFailure(f"the file dialog did not accept the typed path (screen in {shot})")


def main():
    require_tools("Xvfb", "xdotool", "xwininfo")
    binary = program_binary()
    work = workdir("sound")
    reference, rate = read_wav_mono(BUILTIN)
    check(rate == RATE and len(reference) == 97024, f"unexpected built-in alarm: {len(reference)} frames at {rate}")
    sine = os.path.join(work, "sinus 440 Hz.wav")
    write_tone(sine, 440.0, seconds=1.0)

    # The server and the recorder first: Qt connects to PulseAudio once, at
    # the first use, and a server started later is never used.
    pulse = PulseServer(work)
    display = Display(work)
    home = os.path.join(work, "home")
    os.makedirs(home)
    app = Program(display, binary, home, {"XDG_RUNTIME_DIR": pulse.runtime,
                                          "PULSE_SERVER": pulse.env["PULSE_SERVER"]})
    app.find_window()
    app.park_mouse()

    # Test play of the built-in alarm.
    app.click(*BUDIK)
    samples, start, end = pulse.capture(lambda: app.click(*PREHRAT), "\"Přehrát\" with the built-in alarm")
    check_builtin(samples, start, end, reference, "\"Přehrát\"")

    # A stage change rings: only "maximální doba" checked, a free tile with
    # respawn 0 reaches its maximum at once. The start-up latch (2 s) is long
    # gone by now.
    app.click(*PRUBOX)
    app.click(*MAXBOX)
    samples, start, end = pulse.capture(lambda: app.click_slot(FREE_SLOTS[0]), "ring at the maximum")
    check_builtin(samples, start, end, reference, "ring at the maximum")
    check(stored_dword(read_store(app.store_path), KILL_KEY, FREE_SLOTS[0]) is not None, "free tile not started")

    # Own sound, chosen through the file dialog.
    app.click(*VLASTNI_ZVUK)
    choose_file(app, sine)
    app.park_mouse()
    samples, start, end = pulse.capture(lambda: app.click(*PREHRAT), "\"Přehrát\" with the chosen file")
    check_sine(samples, start, end, "\"Přehrát\"")
    samples, start, end = pulse.capture(lambda: app.click_slot(FREE_SLOTS[1]), "ring with the chosen file")
    check_sine(samples, start, end, "ring at the maximum")

    # "Ulož" keeps the choice: the flags and the file's path.
    app.click(*ULOZ)
    wait_for(lambda: stored_text(read_store(app.store_path), ALARM_KEY, "soubor") == sine,
             "the chosen file in the store")
    check(stored_text(read_store(app.store_path), ALARM_KEY, "checkboxy") == "014",
          f"alarm flags: {stored_text(read_store(app.store_path), ALARM_KEY, 'checkboxy')!r}")
    check(not app.dialogs(), "a message box appeared")
    app.close()

    # After a restart the very first "Přehrát" plays the stored file, not the
    # built-in alarm while the file is still being decoded.
    app = Program(display, binary, home, {"XDG_RUNTIME_DIR": pulse.runtime,
                                          "PULSE_SERVER": pulse.env["PULSE_SERVER"]}, label="restarted")
    app.find_window()
    app.park_mouse()
    samples, start, end = pulse.capture(lambda: app.click(*PREHRAT), "first \"Přehrát\" after a restart")
    check_sine(samples, start, end, "first \"Přehrát\" after a restart")
    check(not app.dialogs(), "a message box appeared after the restart")
    app.close()
    pulse.stop()


if __name__ == "__main__":
    run_test(main)
