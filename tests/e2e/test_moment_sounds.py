#!/usr/bin/env python3
"""A sound per ring moment, heard on a private PulseAudio null sink: each of
"Minimum", "Průměr", "Maximum", "Konec pevného časovače" and "Upozornění
předem" has a WAV of its own in the store (a sine of its own frequency), the
alarm rings at all three stages with "Upozornit předem" at 2 minutes, and
four tiles are planted mid-countdown so that the moments come one after the
other. The program runs under libfaketime at 20 times the speed, so the
minutes pass in seconds. The recording must hold one sound per moment, in
order, each with the frequency of that moment's file (Goertzel on the
middle of each sound). A second run without the files plays the built-in
alarm at the same moments, as before."""

import datetime
import os
import sys
import time
import zoneinfo

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2elib import *  # noqa: E402,F403

RATE = PULSE_RATE
DESKTOP_KEY = STORE_ROOT + "\\plocha"
SPEED = 20
FAKE_START = "2030-03-01 12:00:00"
T = int(datetime.datetime(2030, 3, 1, 12, 0, tzinfo=zoneinfo.ZoneInfo("Europe/Prague")).timestamp())

# Each moment's value in the store and its tone; none is a harmonic of
# another or near the built-in alarm's 988 and 1319 Hz.
TONES = {"zvuk_minimum": 300.0, "zvuk_prumer": 420.0, "zvuk_maximum": 560.0,
         "zvuk_konec": 700.0, "zvuk_predem": 1150.0}
BUILTIN = (987.8, 1318.5)
TONE_SECONDS = 0.8

# Tiles planted so that the moments ring in this order, none inside the
# 2-s latch of another. Random tiles tick once a minute on the phase of the
# start (about T), so a random tile's moment rings at the first tick after
# its boundary (59 s before the moment itself; the warning 2 minutes before
# the minimum): the boundaries lie a minute apart, a minute after start-up
# at the least, so each lands on a tick of its own. A fixed tile ticks every
# second and rings on time, here after every random ring. In fake seconds
# after the start T:
#   slot 0, random 20 min, killed T-370: warning from T+110, minimum from T+171
#   slot 1, random 20 min, killed T-910: average from T+231 (minimum before start)
#   slot 2, random 20 min, killed T-1450: maximum from T+291 (average before start)
#   slot 3, fixed 10 min, killed T-90: warning at T+390, zero at T+510
TILES = ((0, 20, False, T - 370), (1, 20, False, T - 910), (2, 20, False, T - 1450), (3, 10, True, T - 90))
EXPECTED = ["zvuk_predem", "zvuk_minimum", "zvuk_prumer", "zvuk_maximum", "zvuk_predem", "zvuk_konec"]
LAST_MOMENT = 510


def faketime_env(lib):
    asan = ":".join(o for o in (os.environ.get("ASAN_OPTIONS"), "verify_asan_link_order=0") if o)
    return {"LD_PRELOAD": lib, "FAKETIME": f"@{FAKE_START} x{SPEED}", "ASAN_OPTIONS": asan}


def planted(files):
    values = {(ALARM_KEY, "checkboxy"): sz("0234"), (DESKTOP_KEY, "predem"): dword(2)}
    for slot, minutes, fixed, killed in TILES:
        values[(STORE_ROOT + "\\respawn", str(slot))] = dword(minutes)
        values[(STORE_ROOT + "\\pevny", str(slot))] = dword(1 if fixed else 0)
        values[(KILL_KEY, str(slot))] = dword(killed)
    for name, path in files.items():
        values[(DESKTOP_KEY, name)] = sz(path)
    return values


def run_moments(display, binary, work, pulse, lib, label, files):
    """Starts the program on a store planted with `files` and returns the
    sounds recorded until the last moment has passed, as (start, end,
    samples) spans of the recording."""
    home = os.path.join(work, label)
    os.makedirs(home)
    plant_store(os.path.join(home, "data", "Quorvantel", "registr.sqlite"), planted(files))
    offset = pulse.size()
    started = time.monotonic()
    app = Program(display, binary, home, {"XDG_RUNTIME_DIR": pulse.runtime,
                                          "PULSE_SERVER": pulse.env["PULSE_SERVER"], **faketime_env(lib)},
                  label=label)
    app.find_window()
    app.park_mouse()
    # The last moment, then silence long enough for its sound to end.
    wait_for(lambda: time.monotonic() - started > LAST_MOMENT / SPEED + 3, "the last moment", 120, 0.5)
    samples = pulse.samples_from(offset)
    check(not app.dialogs(), f"{label}: a message box appeared")
    app.close()
    spans = sound_spans(samples, RATE)
    log(f"{label}: sounds at {[round(a / RATE, 2) for a, _ in spans]} s of the recording")
    return samples, spans


def tones(samples, spans, label, seconds):
    """The tone of each sound: the candidate frequency strongest in its
    middle half, or "built-in" when the built-in alarm's two tones are far
    stronger than any file's. Each sound lasts about `seconds`."""
    found = []
    for start, end in spans:
        duration = (end - start) / RATE
        check(abs(duration - seconds) < 0.4, f"{label}: the sound at {start / RATE:.2f} s lasts {duration:.2f} s, "
                                             f"not about {seconds} s")
        middle = samples[start + (end - start) // 4:end - (end - start) // 4]
        frequency, margin = dominant_frequency(middle, RATE, list(TONES.values()))
        builtin = max(goertzel_power(middle, RATE, f) for f in BUILTIN)
        tone = goertzel_power(middle, RATE, frequency)
        if builtin > 10 * tone:
            found.append("built-in")
            continue
        check(margin > 10 and tone > 10 * builtin,
              f"{label}: no clear tone in the sound at {start / RATE:.2f} s ({frequency} Hz only "
              f"{margin:.1f} times the next file's tone, {tone / max(builtin, 1e-9):.1f} times the built-in's)")
        found.append(frequency)
    return found


def main():
    require_tools("Xvfb", "xdotool", "xwininfo")
    lib = faketime_lib()
    binary = program_binary()
    work = workdir("moment_sounds")
    files = {}
    for name, frequency in TONES.items():
        files[name] = os.path.join(work, f"{name} {frequency:.0f} Hz.wav")
        write_tone(files[name], frequency, TONE_SECONDS)
    pulse = PulseServer(work)
    display = Display(work)

    # Each moment its own tone, in the order the moments come.
    samples, spans = run_moments(display, binary, work, pulse, lib, "own", files)
    heard = tones(samples, spans, "own sounds", TONE_SECONDS)
    expected = [TONES[name] for name in EXPECTED]
    check(heard == expected, f"own sounds: heard {heard} Hz, expected {expected} Hz "
                             f"({', '.join(EXPECTED)})")
    log("each moment rang its own file: " + ", ".join(f"{n} {f:.0f} Hz" for n, f in zip(EXPECTED, heard)))

    # Without them: the built-in alarm at each of the same moments.
    samples, spans = run_moments(display, binary, work, pulse, lib, "none", {})
    heard = tones(samples, spans, "no own sounds", 2.2)
    check(heard == ["built-in"] * len(EXPECTED),
          f"no own sounds: heard {heard} Hz, expected the built-in alarm {len(EXPECTED)} times")
    log(f"without files the built-in alarm rang {len(heard)} times")
    pulse.stop()


if __name__ == "__main__":
    run_test(main)
