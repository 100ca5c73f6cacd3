#!/usr/bin/env python3
"""What the user set survives a hard end of the program: after SIGKILL and a
new start on the same store, running tiles run again, a tile renamed through
its popup menu (Upravit, new name, Uložit) keeps its name, and the alarm
settings saved with "Ulož" come back, both in the store and on screen."""

import os
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2elib import *  # noqa: E402,F403

RUNNING_SLOTS = (0, 20, 55)   # two random tiles and a fixed one
RENAMED_SLOT = 2              # "Arc Angeling"
# Typed with xdotool, which maps a spare key for each character outside the
# keyboard map and may lose the race with the program under load: ASCII only.
# Names with Czech letters come through the store in test_bad_stores.py.
NEW_NAME = "Novy sef 42"
# Right-click point of a tile in edit mode that no editor covers.
FREE_POINT = (118, 45)

# Window regions compared across the restart (x, y, w, h).
PREHRAT_BOX = (932, 190, 73, 25)
BUDIK_BOX = (926, 110, 51, 17)
MAXBOX_BOX = (920, 304, 80, 17)


def tile_box(slot):
    x, y = slot_origin(slot)
    return (x + 4, y + 4, 119, 75)


def main():
    require_tools("Xvfb", "xdotool", "xwininfo")
    binary = program_binary()
    work = workdir("restart")
    display = Display(work)

    app = Program(display, binary, work, label="first")
    app.find_window()
    app.park_mouse()
    app.wait_tile(RENAMED_SLOT, BUTTON_FACE, "idle tiles at start")
    fresh = display.screenshot()
    prehrat_off = app.crop(*PREHRAT_BOX, shot=fresh)
    budik_off = app.crop(*BUDIK_BOX, shot=fresh)
    tile_before = app.crop(*tile_box(RENAMED_SLOT), shot=fresh)

    for slot in RUNNING_SLOTS:
        app.click_slot(slot)
        app.wait_tile(slot, RUNNING)
    kill_times = wait_for(lambda: all(stored_dword(read_store(app.store_path), KILL_KEY, s) for s in RUNNING_SLOTS)
                          and {s: stored_dword(read_store(app.store_path), KILL_KEY, s) for s in RUNNING_SLOTS},
                          "kill times stored")
    log(f"running: {kill_times}")

    # Rename through the popup menu: Upravit, type into the name editor, Uložit.
    app.menu_choose(RENAMED_SLOT, 0)
    tx, ty = slot_origin(RENAMED_SLOT)
    app.click(tx + 13 + 50, ty + 5 + 10)
    display.key("ctrl+a")
    display.type_text(NEW_NAME)
    app.menu_choose(RENAMED_SLOT, 1, at=FREE_POINT)
    wait_for(lambda: stored_text(read_store(app.store_path), NAME_KEY, RENAMED_SLOT) == NEW_NAME,
             f"the new name in the store (now {stored_text(read_store(app.store_path), NAME_KEY, RENAMED_SLOT)!r})")
    log(f"slot {RENAMED_SLOT} renamed to {NEW_NAME!r}")

    # Alarm on, ring also at the maximum, saved.
    app.click(*BUDIK)
    app.click(*MAXBOX)
    app.click(*ULOZ)
    wait_for(lambda: stored_text(read_store(app.store_path), ALARM_KEY, "checkboxy") == "034",
             "alarm settings \"034\" in the store")
    app.park_mouse()
    wait_for(lambda: app.crop(*PREHRAT_BOX).difference(prehrat_off) > 0.02, "\"Přehrát\" enabled by \"Budík\"")
    saved = display.screenshot()
    prehrat_on = app.crop(*PREHRAT_BOX, shot=saved)
    budik_on = app.crop(*BUDIK_BOX, shot=saved)
    maxbox_on = app.crop(*MAXBOX_BOX, shot=saved)
    tile_after = app.crop(*tile_box(RENAMED_SLOT), shot=saved)
    check(tile_after.difference(tile_before) > 0.005, "the renamed tile looks as before")
    check(budik_on.difference(budik_off) > 0.005, "\"Budík\" looks unchanged when checked")

    app.kill()
    log(f"killed; integrity {integrity(app.store_path)}")
    check(integrity(app.store_path) == ["ok"], "store damaged by the kill")

    again = Program(display, binary, work, label="second")
    again.find_window()
    log("started again")
    again.park_mouse()
    for slot in RUNNING_SLOTS:
        again.wait_tile(slot, RUNNING, f"tile {slot} running again after the restart")
        log(f"tile {slot} running")
    values = read_store(again.store_path)
    for slot, moment in kill_times.items():
        check(stored_dword(values, KILL_KEY, slot) == moment, f"slot {slot}: kill time changed")
    check(stored_text(values, NAME_KEY, RENAMED_SLOT) == NEW_NAME, "name override lost")
    check(stored_text(values, ALARM_KEY, "checkboxy") == "034", "alarm settings lost")

    # The screen after the restart matches the screen before the kill.
    def same(box, reference, what):
        wait_for(lambda: again.crop(*box).difference(reference) < 0.01, what)
        log(f"{what}: as before the kill")
    same(tile_box(RENAMED_SLOT), tile_after, "the renamed tile's caption after the restart")
    same(PREHRAT_BOX, prehrat_on, "\"Přehrát\" enabled after the restart")
    same(BUDIK_BOX, budik_on, "\"Budík\" checked after the restart")
    same(MAXBOX_BOX, maxbox_on, "\"maximální doba\" checked after the restart")
    log("running tiles, name and alarm settings are back")
    check(not again.dialogs(), "a message box appeared after the restart")
    again.close()


run_test(main)
