#!/usr/bin/env python3
"""Time passing, under libfaketime: a 60-minute random tile goes through
minimum, average and maximum colours and then blinks between the maximum
colour and the button face; a 5-minute fixed tile (Guardian Stone) turns to
the average colour in its last two minutes and to the maximum at zero.

Two copies of the program run at once, each on its own X server and store,
with clocks running at different speeds: the random tile's stages last
30 minutes, the fixed tile's only 2. Only the order of the colours is
asserted: each is polled for with a generous deadline."""

import datetime
import os
import sys
import time
import zoneinfo

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2elib import *  # noqa: E402,F403

RANDOM_SLOT = 0    # "Amon Ra", 60 minutes
FIXED_SLOT = 53    # "Guardian Stone 1", 5 minutes, fixed

NAMES = {BUTTON_FACE: "idle", RUNNING: "running", MINIMUM: "minimum", AVERAGE: "average", MAXIMUM: "maximum"}


# The fake clock starts here, far from any real "now", so a stored kill
# time shows that the program ran on the fake clock.
FAKE_START = "2030-03-01 12:00:00"
FAKE_START_EPOCH = int(datetime.datetime(2030, 3, 1, 12, 0, tzinfo=zoneinfo.ZoneInfo("Europe/Prague")).timestamp())


def faketime_env(lib, speed):
    # A build with AddressSanitizer refuses to start when a preloaded library
    # comes before its runtime, unless told not to check.
    asan = ":".join(o for o in (os.environ.get("ASAN_OPTIONS"), "verify_asan_link_order=0") if o)
    return {"LD_PRELOAD": lib, "FAKETIME": f"@{FAKE_START} x{speed}",
            "ASAN_OPTIONS": asan}


def classify(colour):
    for known in NAMES:
        if close_to(colour, known):
            return known
    return None


class Watch:
    """The colours one tile showed, in order, without repeats. Once it has
    run and then shows the maximum colour or the button face, it is in its
    last stage (blinking), and the colours of that stage are kept apart."""

    def __init__(self, app, slot):
        self.app = app
        self.slot = slot
        self.seen = []
        self.final = set()

    def sample(self):
        colour = classify(self.app.tile_colour(self.slot))
        if colour is None:
            return
        if self.final or (RUNNING in self.seen and colour in (MAXIMUM, BUTTON_FACE)):
            self.final.add(colour)
        if not self.seen or self.seen[-1] != colour:
            self.seen.append(colour)
            log(f"tile {self.slot}: {NAMES[colour]}")

    def blinked(self):
        return MAXIMUM in self.final and BUTTON_FACE in self.final

    def names(self):
        return [NAMES[c] for c in self.seen]


def check_order(watch, stages):
    """`stages` must show in this order with no step back, and then the
    blinking between the maximum colour and the button face only."""
    seen = list(watch.seen)
    # The idle look may still show in the first sample after the click.
    while seen and seen[0] == BUTTON_FACE:
        seen.pop(0)
    last = next(i for i, c in enumerate(seen) if c in (MAXIMUM, BUTTON_FACE))
    check(seen[:last] == stages,
          f"tile {watch.slot}: expected {[NAMES[c] for c in stages]} before blinking, saw {watch.names()}")
    check(watch.final == {MAXIMUM, BUTTON_FACE},
          f"tile {watch.slot}: colours while blinking: {[NAMES[c] for c in watch.final]}")


def main():
    require_tools("Xvfb", "xdotool", "xwininfo")
    lib = faketime_lib()
    log(f"libfaketime: {lib}")
    binary = program_binary()
    work = workdir("time")

    # 60-minute tile: 30 fake minutes per stage, 7.5 real seconds at x240.
    display_a = Display(work)
    home_a = os.path.join(work, "a")
    os.makedirs(home_a)
    app_a = Program(display_a, binary, home_a, faketime_env(lib, 240), "random")
    # 5-minute fixed tile: average after 3 fake minutes, 6 real s at x30.
    display_b = Display(work)
    home_b = os.path.join(work, "b")
    os.makedirs(home_b)
    app_b = Program(display_b, binary, home_b, faketime_env(lib, 30), "fixed")

    app_a.find_window(60)
    app_b.find_window(60)
    app_a.park_mouse()
    app_b.park_mouse()
    app_a.wait_tile(RANDOM_SLOT, BUTTON_FACE, "random tile idle at start")
    app_b.wait_tile(FIXED_SLOT, BUTTON_FACE, "fixed tile idle at start")

    # The kill times come from the fake clock: within its first fake hour.
    check(abs(time.time() - FAKE_START_EPOCH) > 86400, "the real clock is at the fake start")
    app_a.click_slot(RANDOM_SLOT)
    app_b.click_slot(FIXED_SLOT)
    for app, slot in ((app_a, RANDOM_SLOT), (app_b, FIXED_SLOT)):
        stored = wait_for(lambda: stored_dword(read_store(app.store_path), KILL_KEY, slot),
                          f"kill time of slot {slot}")
        check(FAKE_START_EPOCH <= stored < FAKE_START_EPOCH + 3600,
              f"slot {slot}: kill time {stored} is not on the fake clock ({FAKE_START_EPOCH} on)")

    random_watch = Watch(app_a, RANDOM_SLOT)
    fixed_watch = Watch(app_b, FIXED_SLOT)
    deadline = time.monotonic() + 240

    # Both tiles are sampled in turns until each has blinked both ways.
    while not (random_watch.blinked() and fixed_watch.blinked()):
        check(time.monotonic() < deadline,
              f"timed out: random tile showed {random_watch.names()},"
              f" fixed tile showed {fixed_watch.names()}")
        check(app_a.alive() and app_b.alive(), "a program ended")
        for watch in (random_watch, fixed_watch):
            if not watch.blinked():
                watch.sample()

    check_order(random_watch, [RUNNING, MINIMUM, AVERAGE])
    # A fixed tile has no minimum stage.
    check(MINIMUM not in fixed_watch.seen, f"fixed tile showed the minimum colour: {fixed_watch.names()}")
    check_order(fixed_watch, [RUNNING, AVERAGE])
    log(f"random tile: {random_watch.names()}, then blinking")
    log(f"fixed tile: {fixed_watch.names()}, then blinking")

    # The blinking tile is still running: its kill time stays stored.
    check(stored_dword(read_store(app_a.store_path), KILL_KEY, RANDOM_SLOT) is not None,
          "random tile lost its kill time")
    # Other tiles were never touched.
    check(close_to(app_a.tile_colour(1), BUTTON_FACE), "an unclicked tile changed colour")
    app_a.close()
    app_b.close()


run_test(main)
