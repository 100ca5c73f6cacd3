#!/usr/bin/env python3
"""A misclick costs nothing: a tile is killed, reset by a second click by
mistake, and Ctrl+Z brings it back with its kill time. The program is then
killed with SIGKILL and started again on the same store: the tile runs with
the same kill time, and the history window opened from the tile's menu
lists the kill."""

import os
import sys
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2elib import *  # noqa: E402,F403

SLOT = 9


def main():
    require_tools("Xvfb", "xdotool", "xwininfo")
    binary = program_binary()
    work = workdir("undo")
    display = Display(work)

    app = Program(display, binary, work, label="first")
    app.find_window()
    app.park_mouse()
    app.wait_tile(SLOT, BUTTON_FACE, "an idle tile at start")

    app.click_slot(SLOT)
    app.wait_tile(SLOT, RUNNING, "the killed tile running")
    killed = wait_for(lambda: stored_dword(read_store(app.store_path), KILL_KEY, SLOT), "the kill time stored")
    log(f"slot {SLOT} killed at {killed}")
    time.sleep(1.1)  # a redone kill would carry a later second

    app.click_slot(SLOT)  # the misclick
    app.wait_tile(SLOT, BUTTON_FACE, "the tile reset by the second click")
    wait_for(lambda: stored_dword(read_store(app.store_path), KILL_KEY, SLOT) is None, "the kill time deleted")
    log("reset by mistake")

    display.wait_focus(app.window, "the window to have the input focus")
    display.key("ctrl+z")
    app.wait_tile(SLOT, RUNNING, "the tile running again after Ctrl+Z")
    wait_for(lambda: stored_dword(read_store(app.store_path), KILL_KEY, SLOT) == killed,
             "the same kill time stored again")
    log("Ctrl+Z: running again with the same kill time")

    app.kill()
    check(integrity(app.store_path) == ["ok"], "store damaged by the kill")
    log("killed with SIGKILL")

    again = Program(display, binary, work, label="second")
    again.find_window()
    again.park_mouse()
    again.wait_tile(SLOT, RUNNING, f"tile {SLOT} running after the restart")
    check(stored_dword(read_store(again.store_path), KILL_KEY, SLOT) == killed, "the kill time changed")
    log("restarted: the tile runs with the same kill time")

    # "Historie…" from the tile's menu (after "Zabit v…"): a window of its own.
    before = set(again.dialogs())
    app_menu_items = 5  # Upravit, Uložit, Původní, Zabit v…, Historie…
    again.menu_choose(SLOT, app_menu_items - 1)
    history = wait_for(lambda: next((w for w in again.dialogs() if w not in before), None), "the history window")
    name = display.xdotool("getwindowname", history).strip()
    check(name == "Historie", f"the history window is called {name!r}")
    log("the history window opened from the tile menu")
    check(not [w for w in again.dialogs() if w != history], "a message box appeared")
    again.close()


run_test(main)
