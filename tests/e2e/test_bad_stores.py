#!/usr/bin/env python3
"""Stores the program cannot use as they are. It must start every time,
say what happened in a message box (closed here with Return) where there
is something to say, and never crash:
- a file that is not a database, and a database with damaged pages: moved
  aside as registr.sqlite.poskozeno-<time>, a fresh store is made;
- values of the wrong type (a name as DWORD, "checkboxy" as DWORD, a kill
  time as text): reported in one box and skipped, the rest is restored;
- "verze" stored as text: not our layout, kept aside as a damaged file with
  one box, and the program starts with defaults;
- a store folder and files that cannot be written: the window comes up with
  what the store holds, kept in memory, exactly one box says so, clicks work
  without any further box and the files stay as they were. This case never
  skips: what it needs and lacks is a failure, unless QUORVANTEL_ALLOW_SKIP=1."""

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
        ("version as text", {(STORE_ROOT, "verze"): sz("14"), (KILL_KEY, "5"): dword(recent)}, "moved"),
        ("version 13", {(STORE_ROOT, "verze"): dword(13), (KILL_KEY, "5"): dword(recent)}, False),
    ]
    renamed_look = None
    for name, values, reported in cases:
        home = os.path.join(work, name.replace(" ", "-"))
        store = os.path.join(home, "data", "Quorvantel", "registr.sqlite")
        plant_store(store, values)
        app = start(display, binary, home, name)
        if reported == "moved":
            # Not our layout: the file is kept aside, said once, and the
            # program starts with defaults.
            box = app.wait_dialog()
            app.close_dialog(box)
            folder = os.path.dirname(store)
            aside = [f for f in os.listdir(folder) if f.startswith("registr.sqlite.poskozeno-")
                     and not f.endswith(("-wal", "-shm", "-journal"))]
            check(len(aside) == 1, f"{name}: the store was not kept aside: {os.listdir(folder)}")
            check(stored_dword(read_store(os.path.join(folder, aside[0])), KILL_KEY, 5) == recent,
                  f"{name}: the kept file lost its kill time")
            wait_for(lambda: stored_dword(read_store(store), STORE_ROOT, "verze") == 14, f"{name}: fresh version")
            app.wait_tile(5, BUTTON_FACE, f"{name}: the kept store's kill time not used")
            log(f"{name}: store kept aside, one box, defaults")
        elif reported:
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


def unavailable(what):
    """A precondition of the read-only case that this machine lacks: a
    failure, unless QUORVANTEL_ALLOW_SKIP=1 allows leaving the case out."""
    if os.environ.get("QUORVANTEL_ALLOW_SKIP") == "1":
        log(f"read-only folder: SKIPPED ({what}), allowed by QUORVANTEL_ALLOW_SKIP=1")
        return
    raise TestFailure(f"read-only folder: cannot be set up: {what} (QUORVANTEL_ALLOW_SKIP=1 leaves it out)")


def as_nobody(binary, work):
    """The prefix that runs the program as the user nobody, or None with the
    reason when that is not possible here."""
    try:
        nobody = pwd.getpwnam("nobody")
    except KeyError:
        return None, "there is no user nobody"
    if shutil.which("setpriv") is None:
        return None, "setpriv is missing"
    prefix = ["setpriv", f"--reuid={nobody.pw_uid}", f"--regid={nobody.pw_gid}", "--clear-groups"]
    if subprocess.run([*prefix, "true"]).returncode != 0:
        return None, "setpriv cannot switch to nobody"
    os.chmod(work, 0o755)
    if subprocess.run([*prefix, "test", "-x", binary]).returncode != 0:
        return None, f"nobody cannot run {binary}"
    return (prefix, nobody), None


def folder_files(folder):
    """Every file of the folder with its bytes."""
    out = {}
    for name in sorted(os.listdir(folder)):
        with open(os.path.join(folder, name), "rb") as f:
            out[name] = f.read()
    return out


def read_only_case(display, binary, work):
    """The store's folder and files cannot be written: the program starts with
    what the store holds, in memory, says so in exactly one box, takes clicks
    without any further box and leaves the files as they were.

    Made read-only by file modes for a user they bind: the user running the
    test, or nobody when that is root (root ignores modes). When root cannot
    switch to nobody, by a read-only bind mount of the folder."""
    home = os.path.join(work, "read-only")
    os.makedirs(os.path.join(home, "runtime"), mode=0o700)
    prefix = ()
    mount = False
    if os.getuid() == 0:
        found, why = as_nobody(binary, work)
        if found:
            prefix, nobody = found
            for root, dirs, files in os.walk(home):
                os.chown(root, nobody.pw_uid, nobody.pw_gid)
            how = "folder mode 0555 and files 0444, run as nobody"
        else:
            if shutil.which("mount") is None:
                return unavailable(f"{why}, and mount is missing")
            mount = True
            how = f"a read-only bind mount, run as root ({why})"
    else:
        how = "folder mode 0555 and files 0444"

    first = start(display, binary, home, "writable", prefix=prefix)
    first.click_slot(2)
    store = first.store_path
    wait_for(lambda: stored_dword(read_store(store), KILL_KEY, 2), "the kill time in the writable store")
    first.close()
    before = read_store(store)
    folder = os.path.dirname(store)
    files = folder_files(folder)

    if mount:
        for command in (["mount", "--bind", folder, folder], ["mount", "-o", "remount,ro,bind", folder]):
            result = subprocess.run(command, capture_output=True)
            if result.returncode != 0:
                subprocess.run(["umount", folder], capture_output=True)
                return unavailable(f"{' '.join(command)}: {result.stderr.decode(errors='replace').strip()}")
        on_cleanup(lambda: subprocess.run(["umount", folder], capture_output=True))
    else:
        for name in files:
            os.chmod(os.path.join(folder, name), 0o444)
        os.chmod(folder, 0o555)
    log(f"read-only folder: {how}")
    try:
        app = Program(display, binary, home, label="read-only", prefix=prefix)
        app.find_window()
        box = app.wait_dialog()
        check(len(app.dialogs()) == 1, f"read-only: {len(app.dialogs())} boxes at start, one expected")
        app.close_dialog(box)
        check(app.alive(), "read-only: program ended after the box")
        app.park_mouse()
        app.wait_tile(2, RUNNING, "read-only: the stored kill time restored")
        # Writes go to memory: the click works as ever, and no box follows. A
        # box from the first click would be modal and keep the second from
        # reaching its tile.
        app.click_slot(3)
        app.wait_tile(3, RUNNING, "read-only: the clicked tile running")
        app.click_slot(4)
        app.wait_tile(4, RUNNING, "read-only: a second clicked tile running")
        check(not app.dialogs(), "read-only: a box appeared after the clicks")
        check(folder_files(folder) == files, "read-only: the store's files changed")
        app.close()
    finally:
        if mount:
            subprocess.run(["umount", folder], capture_output=True)
        else:
            os.chmod(folder, 0o755)
            for name in files:
                os.chmod(os.path.join(folder, name), 0o644)
    check(folder_files(folder) == files, "read-only: the store's files changed")
    after = read_store(store)
    check(after == before, "read-only: the store's values changed")
    check(stored_dword(after, KILL_KEY, 3) is None, "read-only: the click reached the file")
    log("read-only folder: one box at start, clicks work in memory, the files unchanged")


def main():
    require_tools("Xvfb", "xdotool", "xwininfo")
    binary = program_binary()
    work = workdir("bad")
    display = Display(work)
    damaged_store_cases(display, binary, work)
    wrong_type_cases(display, binary, work)
    read_only_case(display, binary, work)


run_test(main)
