#!/usr/bin/env python3
"""Importing a registry file into a running program: a later start with
`--import import.reg` (a path relative to the later start's own folder)
hands it to the running copy, which shows the import preview; "Importovat"
gives the tiles the file's names and kill times and the alarm panel its
settings (stored, "Budík" shown checked), and Ctrl+Z in the window takes
all of it back."""

import os
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2elib import *  # noqa: E402,F403

SLOTS = {3: "Žlutý kůň", 11: "Čert \"B\""}
KILLED = 3
BUDIK_BOX = (926, 110, 51, 17)  # the "Budík" check box (x, y, w, h)


def reg_file(path, now):
    lines = ["Windows Registry Editor Version 5.00", "",
             "[HKEY_CURRENT_USER\\Software\\Quorvantel]", '"verze"=dword:0000000e', "",
             "[HKEY_CURRENT_USER\\Software\\Quorvantel\\jmeno]"]
    for slot, name in SLOTS.items():
        escaped = name.replace("\\", "\\\\").replace('"', '\\"')
        lines.append(f'"{slot}"="{escaped}"')
    lines += ["", "[HKEY_CURRENT_USER\\Software\\Quorvantel\\zabit]", f'"{KILLED}"=dword:{now - 120:08x}', "",
              "[HKEY_CURRENT_USER\\Software\\Quorvantel\\budik]", '"checkboxy"="03"', ""]
    with open(path, "wb") as f:
        f.write(b"\xff\xfe" + "\r\n".join(lines).encode("utf-16-le"))


def main():
    require_tools("Xvfb", "xdotool", "xwininfo", "env")
    binary = program_binary()
    work = workdir("import")
    display = Display(work)

    app = Program(display, binary, work, label="first")
    app.find_window()
    app.park_mouse()
    app.wait_tile(KILLED, BUTTON_FACE, "an idle tile at start")
    before = read_store(app.store_path)
    check(all(stored_text(before, NAME_KEY, slot) is None for slot in SLOTS), "names stored before the import")
    check(stored_text(before, ALARM_KEY, "checkboxy") is None, "alarm settings stored before the import")
    budik_off = app.crop(*BUDIK_BOX)

    # The later start runs in a folder of its own; the file is named relative to it.
    elsewhere = os.path.join(work, "jinde")
    os.makedirs(elsewhere)
    now = int(time.time())
    reg_file(os.path.join(elsewhere, "import.reg"), now)
    later = Program(display, binary, work, label="later", prefix=("env", "-C", elsewhere),
                    args=("--import", "import.reg"))
    try:
        status = later.proc.wait(timeout=5)
    except subprocess.TimeoutExpired:
        raise TestFailure(f"the later start still runs after 5 s:\n{later.output()}")
    check(status == 0, f"the later start ended with {status}: {later.output()}")

    preview = wait_for(lambda: (app.dialogs() or [None])[0], "the import preview")
    title = display.xdotool("getwindowname", preview).strip()
    check(title == "Import nastavení", f"the preview's title is {title!r}")
    check(all(stored_text(read_store(app.store_path), NAME_KEY, slot) is None for slot in SLOTS),
          "something was stored before the confirmation")
    log("the preview is shown; nothing stored yet")

    display.xdotool("windowfocus", "--sync", preview)
    display.wait_focus(preview, "the preview to have the input focus")
    display.key("Return")  # "Importovat", the default button
    wait_for(lambda: not app.dialogs(), "the preview to close")
    wait_for(lambda: all(stored_text(read_store(app.store_path), NAME_KEY, slot) == name
                         for slot, name in SLOTS.items()), "the imported names stored")
    check(stored_dword(read_store(app.store_path), KILL_KEY, KILLED) == now - 120, "the imported kill time stored")
    app.wait_tile(KILLED, RUNNING, "the imported kill running")
    check(stored_text(read_store(app.store_path), ALARM_KEY, "checkboxy") == "03", "the imported alarm settings stored")
    app.park_mouse()
    wait_for(lambda: app.crop(*BUDIK_BOX).difference(budik_off) > 0.005, "\"Budík\" shown checked")
    log("Importovat: names, the kill time and the alarm settings in the tiles, the panel and the store")

    display.xdotool("windowfocus", "--sync", app.window)
    display.wait_focus(app.window, "the window to have the input focus")
    display.key("ctrl+z")
    app.wait_tile(KILLED, BUTTON_FACE, "the tile idle again after Ctrl+Z")
    wait_for(lambda: all(stored_text(read_store(app.store_path), NAME_KEY, slot) is None for slot in SLOTS)
             and stored_dword(read_store(app.store_path), KILL_KEY, KILLED) is None
             and stored_text(read_store(app.store_path), ALARM_KEY, "checkboxy") is None,
             "the names, the kill time and the alarm settings gone from the store")
    app.park_mouse()
    wait_for(lambda: app.crop(*BUDIK_BOX).difference(budik_off) < 0.01, "\"Budík\" shown unchecked again")
    log("Ctrl+Z: all of the import taken back")
    check(app.alive(), "the program ended")


run_test(main)
