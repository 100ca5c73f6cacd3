#!/usr/bin/env python3
"""The tiles by keyboard, on the real binary under Xvfb: Tab from the option
column reaches every tile in turn, row by row (the focused tile shows its
focus frame), Space on a focused tile records a kill that shows the same
labels as a mouse click on that tile, and the Menu key and Shift+F10 open
its menu at the tile."""

import os
import sys
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2elib import *  # noqa: E402,F403

SLOTS = 56
SLOT = 17
FRAME_PROBE = (3, 40)  # on the focus frame, inside the bevel (tile coordinates)
# The tile's labels and caption, clear of the focus frame and the hover edge.
LABELS = (8, 5, 110, 68)


def focused_tiles(app, shot=None):
    shot = shot or app.display.screenshot()
    found = []
    for slot in range(SLOTS):
        x, y = slot_origin(slot)
        frame = app.pixel(x + FRAME_PROBE[0], y + FRAME_PROBE[1], shot)
        if not close_to(frame, app.tile_colour(slot, shot), tolerance=40):
            found.append(slot)
    return found


def wait_focus_on(app, slot):
    wait_for(lambda: focused_tiles(app) == [slot], f"the focus frame on tile {slot} alone", interval=0.05)


def labels_of(app, slot):
    x, y = slot_origin(slot)
    return app.crop(x + LABELS[0], y + LABELS[1], LABELS[2], LABELS[3])


def main():
    require_tools("Xvfb", "xdotool", "xwininfo")
    binary = program_binary()
    work = workdir("keys")
    display = Display(work)

    app = Program(display, binary, work)
    app.find_window()
    app.park_mouse()
    display.xdotool("windowfocus", "--sync", app.window)  # no window manager gives it
    display.wait_focus(app.window, "the window to have the input focus")
    check(focused_tiles(app) == [], "a tile shows a focus frame at start")

    # From the option column, Tab comes to the first tile within a few keys.
    for _ in range(12):
        display.key("Tab")
        if focused_tiles(app):
            break
    wait_focus_on(app, 0)
    for slot in range(1, SLOTS):
        display.key("Tab")
        wait_focus_on(app, slot)
    log(f"Tab visited all {SLOTS} tiles in order")

    # Back to SLOT with Shift+Tab, then Space kills it.
    for slot in range(SLOTS - 2, SLOT - 1, -1):
        display.key("shift+Tab")
        wait_focus_on(app, slot)
    for attempt in range(3):
        display.key("space")
        app.wait_tile(SLOT, RUNNING, "the tile running after Space")
        by_key = wait_for(lambda: stored_dword(read_store(app.store_path), KILL_KEY, SLOT), "the kill time stored")
        keyed = labels_of(app, SLOT)
        display.key("space")  # the second press resets, as a second click does
        app.wait_tile(SLOT, BUTTON_FACE, "the tile reset by the second Space")
        wait_for(lambda: stored_dword(read_store(app.store_path), KILL_KEY, SLOT) is None, "the kill time deleted")

        app.click_slot(SLOT)
        app.wait_tile(SLOT, RUNNING, "the tile running after a click")
        by_click = wait_for(lambda: stored_dword(read_store(app.store_path), KILL_KEY, SLOT), "the kill time stored")
        clicked = labels_of(app, SLOT)
        if by_key // 60 == by_click // 60:
            break
        log("a minute began between the kill by key and by click: again")
        app.click_slot(SLOT)
        app.wait_tile(SLOT, BUTTON_FACE, "the tile reset by a second click")
        time.sleep(0.5)
    else:
        raise TestFailure("three tries fell on a minute's change")
    check(keyed.difference(clicked) == 0, "the labels after Space differ from those after a click")
    check(focused_tiles(app) == [SLOT], "the click moved the focus frame")
    log("Space records a kill with the labels of a click")

    # The Menu key and Shift+F10 open the focused tile's menu, at the tile.
    tx, ty = app.screen_point(*slot_origin(SLOT))
    for keys in ("Menu", "shift+F10"):
        display.key(keys)
        menu = app.popup_menu()
        mx, my, _, _ = display.geometry(menu)
        check(tx <= mx <= tx + 127 and ty <= my <= ty + 83, f"the menu of {keys} opened at {mx},{my}, off the tile")
        display.key("Escape")
        wait_for(lambda: menu not in app.dialogs(), f"the menu of {keys} to close", 10)
        wait_focus_on(app, SLOT)
    log("the Menu key and Shift+F10 open the tile's menu")
    app.close()


run_test(main)
