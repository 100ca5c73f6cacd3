#!/usr/bin/env python3
"""Two copies of the program on one store at once, each on its own X
server, both writing: clicks in both at the same time all land in the store;
when both write the same value the later write wins (a kill time, a deletion,
a name); a wipe in one copy and a write in the other leave the write. No
error box, no damage to the store."""

import os
import sys
import threading
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2elib import *  # noqa: E402,F403

BURST_A = (0, 2, 4, 6, 8, 10, 12, 14)
BURST_B = (1, 3, 5, 7, 9, 11, 13, 15)
SHARED_SLOT = 20
RENAMED_SLOT = 21
FREE_POINT = (118, 45)


def kills(app):
    values = read_store(app.store_path)
    return {int(n): stored_dword(values, KILL_KEY, n) for (k, n) in values if k == KILL_KEY.lower()}


def rename(app, slot, name):
    app.menu_choose(slot, 0)
    tx, ty = slot_origin(slot)
    app.click(tx + 13 + 50, ty + 5 + 10)
    app.display.key("ctrl+a")
    app.display.type_text(name)
    app.menu_choose(slot, 1, at=FREE_POINT)


def main():
    require_tools("Xvfb", "xdotool", "xwininfo")
    binary = program_binary()
    work = workdir("two")
    home = os.path.join(work, "home")
    os.makedirs(home)
    a = Program(Display(work), binary, home, label="a")
    b = Program(Display(work), binary, home, label="b")
    a.find_window()
    b.find_window()
    check(a.store_path == b.store_path, "the copies use different stores")

    # Both copies click at the same time, each its own tiles.
    def burst(app, slots):
        for slot in slots:
            app.click_slot(slot)
    threads = [threading.Thread(target=burst, args=(a, BURST_A)), threading.Thread(target=burst, args=(b, BURST_B))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    wanted = set(BURST_A) | set(BURST_B)
    wait_for(lambda: set(kills(a)) == wanted, f"kill times of slots {sorted(wanted)} (have {sorted(kills(a))})")
    log(f"simultaneous clicks: all {len(wanted)} kill times stored")

    # The same slot written by both: the later write wins.
    a.click_slot(SHARED_SLOT)
    first = wait_for(lambda: kills(a).get(SHARED_SLOT), "copy a's kill time")
    # Whole seconds: wait until b's clock shows another second.
    wait_for(lambda: int(time.time()) > first, "the next second", 5)
    b.click_slot(SHARED_SLOT)
    second = wait_for(lambda: kills(a).get(SHARED_SLOT) != first and kills(a).get(SHARED_SLOT),
                      "copy b's kill time to replace a's")
    check(second > first, f"later kill time {second} is not after {first}")
    # Copy a still thinks the tile runs: its click resets it and deletes.
    a.click_slot(SHARED_SLOT)
    wait_for(lambda: SHARED_SLOT not in kills(a), "copy a's reset to delete the kill time")
    log(f"slot {SHARED_SLOT}: a wrote {first}, b wrote {second} over it, a's reset deleted it")

    # A name: b renames after a; b's name stays.
    rename(a, RENAMED_SLOT, "Alfa")
    wait_for(lambda: stored_text(read_store(a.store_path), NAME_KEY, RENAMED_SLOT) == "Alfa", "copy a's name")
    rename(b, RENAMED_SLOT, "Beta")
    wait_for(lambda: stored_text(read_store(a.store_path), NAME_KEY, RENAMED_SLOT) == "Beta", "copy b's name")
    log(f"slot {RENAMED_SLOT}: named by a, then by b: b's name stored")

    # A wipe in a, then a click in b: the click's value survives.
    a.click(*VYMAZAT)
    wait_for(lambda: not kills(a) and stored_text(read_store(a.store_path), NAME_KEY, RENAMED_SLOT) is None,
             "the wipe in copy a")
    b.click_slot(30)
    wait_for(lambda: set(kills(a)) == {30}, "copy b's kill time after the wipe")
    values = read_store(a.store_path)
    check(stored_dword(values, STORE_ROOT, "verze") == 14, "the version is missing after the wipe and a write")

    check(integrity(a.store_path) == ["ok"], "store damaged")
    for app in (a, b):
        check(not app.dialogs(), f"copy {app.label} shows a message box")
        check("rror" not in app.output(), f"copy {app.label} printed: {app.output()}")
    a.close()
    b.close()


run_test(main)
