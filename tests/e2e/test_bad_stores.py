#!/usr/bin/env python3
"""Stores the program cannot use as they are. It must start every time,
say what happened in a message box (closed here with Return) where there
is something to say, and never crash:
- a file that is not a database, and a database with damaged pages: moved
  aside as registr.sqlite.poskozeno-<time>, a fresh store is made;
- values of the wrong type (a name as DWORD, "checkboxy" as DWORD, a kill
  time as text): reported in one box and skipped, the rest is restored;
- "verze" stored as text: an outdated store, discarded whole;
- a store folder the user may not write to (run as the user nobody, as root
  is never refused): the window comes up with what can be read, a click shows
  an error box and the program goes on."""

import glob
import os
import pwd
import shutil
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2elib import *  # noqa: E402,F403


def start(display, binary, home, label, **kwargs):
    app = Program(display, binary, home, label=label, **kwargs)
    app.find_window()
    app.park_mouse()
    return app


def damaged_store_cases(display, binary, work):
    def garbage(path):
        with open(path, "wb") as f:
            f.write(bytes((i * 37 + 11) % 256 for i in range(20000)))

    def damaged_pages(path):
        plant_store(path, {(KILL_KEY, str(n)): dword(1797289200 + n) for n in range(40)}
                    | {(NAME_KEY, str(n)): sz("x" * 3000) for n in range(20)})
        db = sqlite3.connect(path)
        db.execute("PRAGMA journal_mode=DELETE")
        db.close()
        size = os.path.getsize(path)
        check(size > 8 * 4096, f"planted store too small ({size})")
        with open(path, "r+b") as f:
            # Pages in the middle: b-tree pages of the tables, not the header.
            for page in (2, 3, 5, 8):
                f.seek(page * 4096 + 100)
                f.write(b"\xff\x00\x13" * 600)

    for name, damage in (("garbage", garbage), ("damaged pages", damaged_pages)):
        home = os.path.join(work, name.replace(" ", "-"))
        store = os.path.join(home, "data", "Quorvantel", "registr.sqlite")
        os.makedirs(os.path.dirname(store))
        damage(store)
        with open(store, "rb") as f:
            original = f.read()
        app = Program(display, binary, home, label=name)
        app.find_window()
        box = app.wait_dialog()
        app.close_dialog(box)
        check(app.alive(), f"{name}: program ended after the box")
        moved = glob.glob(store + ".poskozeno-*")
        moved = [m for m in moved if not m.endswith(("-wal", "-shm", "-journal"))]
        check(len(moved) == 1, f"{name}: files moved aside: {moved}")
        with open(moved[0], "rb") as f:
            check(f.read() == original, f"{name}: the file moved aside is not the damaged one")
        check(integrity(store) == ["ok"], f"{name}: the new store is damaged")
        # The fresh store works.
        app.park_mouse()
        app.click_slot(4)
        app.wait_tile(4, RUNNING)
        wait_for(lambda: stored_dword(read_store(store), KILL_KEY, 4), f"{name}: a kill time in the new store")
        check(not app.dialogs(), f"{name}: another box appeared")
        log(f"{name}: moved aside to {os.path.basename(moved[0])}, fresh store in use")
        app.close()


TILE6 = (8 + 127 * 6 + 4, 10 + 4, 119, 75)


def wrong_type_cases(display, binary, work):
    # A minute ago: the tile is still in its running colour.
    recent = int(time.time()) - 60
    cases = [
        ("wrong types", {(NAME_KEY, "3"): dword(7), (ALARM_KEY, "checkboxy"): dword(3),
                         (KILL_KEY, "0"): sz("1797289200"), (KILL_KEY, "5"): dword(recent),
                         (NAME_KEY, "6"): sz("Správné jméno")}, True),
        ("version as text", {(STORE_ROOT, "verze"): sz("14"), (KILL_KEY, "5"): dword(recent)}, False),
        ("version 13", {(STORE_ROOT, "verze"): dword(13), (KILL_KEY, "5"): dword(recent)}, False),
    ]
    renamed_look = None
    for name, values, reported in cases:
        home = os.path.join(work, name.replace(" ", "-"))
        store = os.path.join(home, "data", "Quorvantel", "registr.sqlite")
        plant_store(store, values)
        app = start(display, binary, home, name)
        if reported:
            box = app.wait_dialog()
            app.close_dialog(box)
            check(app.alive(), f"{name}: program ended after the box")
            # Skipped values leave their tiles as they are; good ones are used.
            app.wait_tile(5, RUNNING, f"{name}: the well-formed kill time restored")
            app.wait_tile(0, BUTTON_FACE, f"{name}: the kill time stored as text skipped")
            renamed_look = app.crop(*TILE6)
            log(f"{name}: one box, the good values restored")
        else:
            # The store is outdated: discarded whole, started afresh.
            wait_for(lambda: stored_dword(read_store(store), STORE_ROOT, "verze") == 14, f"{name}: version renewed")
            app.wait_tile(5, BUTTON_FACE, f"{name}: the discarded store's kill time not used")
            check(stored_dword(read_store(store), KILL_KEY, 5) is None, f"{name}: old values kept")
            check(not app.dialogs(), f"{name}: a box appeared")
            # Tile 6 has its default name here, and looked otherwise with the
            # Czech name restored from the store.
            if renamed_look is not None:
                check(app.crop(*TILE6).difference(renamed_look) > 0.005,
                      "tile 6 showed its default name where a stored name should have been")
            log(f"{name}: store discarded and renewed")
        app.click_slot(9)
        wait_for(lambda: stored_dword(read_store(store), KILL_KEY, 9), f"{name}: the store works afterwards")
        check(not app.dialogs(), f"{name}: another box appeared")
        app.close()


def read_only_case(display, binary, work):
    try:
        nobody = pwd.getpwnam("nobody")
    except KeyError:
        log("read-only folder: SKIPPED, there is no user nobody")
        return
    if os.getuid() != 0:
        log("read-only folder: SKIPPED, needs root to run the program as nobody")
        return
    prefix = ["setpriv", f"--reuid={nobody.pw_uid}", f"--regid={nobody.pw_gid}", "--clear-groups"]
    if shutil.which("setpriv") is None or subprocess.run([*prefix, "true"]).returncode != 0:
        log("read-only folder: SKIPPED, setpriv cannot switch to nobody")
        return
    home = os.path.join(work, "read-only")
    os.makedirs(os.path.join(home, "runtime"), mode=0o700)
    # The program must be reachable for nobody.
    probe = subprocess.run([*prefix, "test", "-x", binary])
    if probe.returncode != 0:
        log(f"read-only folder: SKIPPED, nobody cannot run {binary}")
        return
    os.chmod(work, 0o755)
    for root, dirs, files in os.walk(home):
        os.chown(root, nobody.pw_uid, nobody.pw_gid)
    first = start(display, binary, home, "nobody", prefix=prefix)
    first.click_slot(2)
    store = first.store_path
    wait_for(lambda: stored_dword(read_store(store), KILL_KEY, 2), "nobody's kill time")
    first.close()
    before = read_store(store)

    folder = os.path.dirname(store)
    for f in os.listdir(folder):
        os.chmod(os.path.join(folder, f), 0o444)
    os.chmod(folder, 0o555)
    try:
        app = Program(display, binary, home, label="nobody-read-only", prefix=prefix)
        # Whatever it says at start is closed; the window must come.
        window = wait_for(lambda: (app.alive() or (_ for _ in ()).throw(
            TestFailure(f"read-only: program ended: {app.output()}"))) and
            ([w for w in app.display.search("--all", "--onlyvisible", "--pid", app.proc.pid, "--name", "^Quorvantel verze")]
             or None), "read-only: the window")
        app.window = window[0]
        boxes = 0
        while app.dialogs():
            app.close_dialog(app.dialogs()[0])
            boxes += 1
        app.park_mouse()
        app.wait_tile(2, RUNNING, "read-only: the stored kill time restored")
        app.click_slot(3)
        box = app.wait_dialog()
        log(f"read-only: {boxes} box(es) at start, an error box on a write")
        app.close_dialog(box)
        check(app.alive(), "read-only: program ended after the error box")
        # It goes on: the help button still works, and another click too.
        app.click_slot(6)
        app.close_dialog(app.wait_dialog())
        check(app.alive(), "read-only: program ended after the second error")
        check(read_store(store) == before, "read-only: the store changed")
        app.close()
    finally:
        os.chmod(folder, 0o755)


def main():
    require_tools("Xvfb", "xdotool", "xwininfo")
    binary = program_binary()
    work = workdir("bad")
    display = Display(work)
    damaged_store_cases(display, binary, work)
    wrong_type_cases(display, binary, work)
    read_only_case(display, binary, work)


run_test(main)
