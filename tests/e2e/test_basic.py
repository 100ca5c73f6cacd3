#!/usr/bin/env python3
"""The real program under an X server: the window's caption, size and place;
a click on a tile starts it (running colour, kill time in the store), a
second click resets it (idle colour, value gone); the help button pages
through both pictures and back to the tiles."""

import os
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2elib import *  # noqa: E402,F403

# The help pictures lie at (18, 18) in the window, 870x560, on a green
# background; these points near their corners are background on both.
HELP_AREA = (18, 18, 870, 560)
HELP_CORNERS = ((18 + 4, 18 + 4), (18 + 865, 18 + 4), (18 + 4, 18 + 555), (18 + 865, 18 + 555))


def green(colour):
    r, g, b = colour
    return g > 200 and r < 110 and b < 110


def showing_help(app):
    shot = app.display.screenshot()
    return all(green(app.pixel(x, y, shot)) for x, y in HELP_CORNERS) and shot


def main():
    require_tools("Xvfb", "xdotool", "xwininfo")
    binary = program_binary()
    work = workdir("basic")

    # Without any display it says so in one sentence and exits with 2.
    bare = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    bare.update(HOME=work, XDG_DATA_HOME=os.path.join(work, "nodisplay"))
    result = subprocess.run([binary], env=bare, capture_output=True, timeout=60)
    lines = result.stderr.decode(errors="replace").strip().splitlines()
    check(result.returncode == 2, f"without a display: exit code {result.returncode}")
    check(len(lines) == 1 and "DISPLAY" in lines[0], f"without a display: {lines}")
    check(not os.path.exists(os.path.join(work, "nodisplay")), "without a display: a store was made")
    log(f"without a display: exit 2, {lines[0]!r}")
    display = Display(work)
    app = Program(display, binary, work)
    window = app.find_window()

    # The window as designed: no window manager moves or resizes it.
    check(display.xdotool("getwindowname", window).strip() == CAPTION,
          "caption: " + display.xdotool("getwindowname", window))
    x, y, w, h = display.geometry(window)
    log(f"window {window} at {x},{y} size {w}x{h}")
    check((w, h) == WINDOW_SIZE, f"window size {w}x{h}")
    check((x, y) == WINDOW_POS, f"window position {x},{y}")

    app.park_mouse()
    for slot in (0, 9, 55):
        app.wait_tile(slot, BUTTON_FACE, f"tile {slot} idle at start")

    # Clicks on tiles of each kind: random respawn (0, 9) and fixed (55).
    before = int(time.time())
    for slot in (0, 9, 55):
        app.click_slot(slot)
        app.wait_tile(slot, RUNNING, f"tile {slot} running after a click")
        stored = wait_for(lambda: stored_dword(read_store(app.store_path), KILL_KEY, slot),
                          f"kill time of slot {slot} in the store")
        after = int(time.time())
        check(before - 2 <= stored <= after + 2,
              f"slot {slot}: stored kill time {stored} is not the time of the click ({before}..{after})")
        log(f"slot {slot}: running, kill time {stored} stored")

    # Only the clicked slots hold a kill time.
    values = read_store(app.store_path)
    kills = sorted(int(n) for (k, n) in values if k == KILL_KEY.lower())
    check(kills == [0, 9, 55], f"kill times stored for slots {kills}")
    app.wait_tile(1, BUTTON_FACE, "an unclicked tile stays idle")

    # The second click resets: idle look, value deleted.
    for slot in (0, 55):
        app.click_slot(slot)
        app.wait_tile(slot, BUTTON_FACE, f"tile {slot} idle after the second click")
        wait_for(lambda: stored_dword(read_store(app.store_path), KILL_KEY, slot) is None,
                 f"kill time of slot {slot} deleted")
        log(f"slot {slot}: reset, kill time deleted")
    check(stored_dword(read_store(app.store_path), KILL_KEY, 9) is not None, "slot 9 lost its kill time")

    # Help: first picture, second picture, tiles again. The tiles are
    # hidden while a picture shows; the button's caption is not checked here
    # (text), but the pages must differ.
    tiles = app.crop(*HELP_AREA)
    pictures = []
    for what in ("first help picture", "second help picture"):
        app.click(*NAPOVEDA)
        app.park_mouse()
        previous = pictures[-1] if pictures else tiles

        def new_page():
            shot = showing_help(app)
            if not shot:
                return None
            page = app.crop(*HELP_AREA, shot=shot)
            return page.difference(previous, step=5) > 0.05 and page
        pictures.append(wait_for(new_page, what))
        log(f"{what} shown")
        check(not close_to(app.tile_colour(9), RUNNING), f"running tile visible over the {what}")
    app.click(*NAPOVEDA)
    app.park_mouse()
    app.wait_tile(9, RUNNING, "tiles back after the third press of the help button")
    app.wait_tile(3, BUTTON_FACE, "idle tile back after help")
    wait_for(lambda: app.crop(*HELP_AREA).difference(tiles, step=5) < 0.01, "the tiles exactly as before the help")
    check(app.alive(), "program ended")
    check(not app.dialogs(), "a message box appeared")
    status = app.close_window()
    check(status == 0, f"exit status {status} after the window was closed")
    log("window closed: exit status 0")


run_test(main)
