#!/usr/bin/env python3
"""The tray icon of the real program, as a desktop's tray host sees it.

A private session bus carries a stand-in StatusNotifierWatcher (sni_watcher),
so Qt exports the icon as a StatusNotifierItem with its menu over
com.canonical.dbusmenu. With two running tiles planted in the store, the
item's tooltip lists them nearest first; the menu, asked as a tray host asks
(AboutToShow, GetLayout), lists them under "Nejbližší spawny" with the menu's
commands; a click on the icon hides and shows the window; "5 minut" and
"Oznámení na ploše" are stored; "Ukončit" ends the program.

Every tool this needs is required: a missing one fails the test.

Usage: test_tray.py QUORVANTEL_BINARY SNI_WATCHER_BINARY"""

import os
import re
import select
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2elib import *  # noqa: E402,F403
from test_notify import require_all, start_bus, start_watcher  # noqa: E402

FIXED = (0, "Strážce brány")
RANDOM = (1, "Pizza ze sklepa")
DESKTOP_KEY = STORE_ROOT + "\\plocha"
TOOLS = ("Xvfb", "xdotool", "xwininfo", "dbus-daemon", "dbus-send")


def dbus_send(address, service, path, method, *args):
    result = subprocess.run(["dbus-send", f"--bus={address}", "--print-reply", f"--dest={service}", path, method,
                             *args], capture_output=True, timeout=30)
    check(result.returncode == 0, f"{method} failed: {result.stderr.decode(errors='replace')}")
    return result.stdout.decode("utf-8", errors="replace")


def tooltip_title(address, item):
    out = dbus_send(address, item, "/StatusNotifierItem", "org.freedesktop.DBus.Properties.Get",
                    "string:org.kde.StatusNotifierItem", "string:ToolTip")
    # (icon name, icon pixmaps, title, text): the title is the third string.
    strings = re.findall(r'string "((?:[^"\\]|\\.)*)"', out, re.S)
    check(len(strings) >= 3, f"unexpected ToolTip reply:\n{out}")
    return strings[1]


def menu_labels(address, item):
    """[(id, label)] of the exported menu, in order, after AboutToShow."""
    dbus_send(address, item, "/MenuBar", "com.canonical.dbusmenu.AboutToShow", "int32:0")
    out = dbus_send(address, item, "/MenuBar", "com.canonical.dbusmenu.GetLayout", "int32:0", "int32:-1",
                    "array:string:label")
    entries = []
    last_id = None
    expect_label = False
    for line in out.splitlines():
        item_id = re.fullmatch(r"\s*int32 (-?\d+)", line)
        if item_id:
            last_id = int(item_id.group(1))
            continue
        if re.fullmatch(r'\s*string "label"', line):
            expect_label = True
            continue
        label = re.fullmatch(r'\s*variant\s+string "(.*)"', line)
        if expect_label and label:
            entries.append((last_id, label.group(1)))
        expect_label = False
    return entries


def click_menu(address, item, label):
    ids = [i for i, text in menu_labels(address, item) if text == label]
    check(ids, f"no menu entry {label!r}")
    dbus_send(address, item, "/MenuBar", "com.canonical.dbusmenu.Event", f"int32:{ids[0]}", "string:clicked",
              "variant:int32:0", "uint32:0")


def main():
    require_all(*TOOLS)
    binary = program_binary()
    watcher_binary = sys.argv[2] if len(sys.argv) > 2 else ""
    check(os.access(watcher_binary, os.X_OK), f"no sni_watcher binary given: {watcher_binary!r}")
    os.environ["TZ"] = "Europe/Prague"  # as Program runs the binary
    time.tzset()
    work = workdir("tray")
    display = Display(work)
    address = start_bus(work)

    watcher_lines = start_watcher(display, work, address, watcher_binary)

    home = os.path.join(work, "home")
    os.makedirs(home)
    now = int(time.time())
    fixed_kill = now - 10 * 60       # 60-minute fixed respawn: zero in 50 minutes
    random_kill = now                # 60-minute random respawn: window in 30 to 90 minutes
    values = {}
    for (slot, name), fixed, kill in ((FIXED, 1, fixed_kill), (RANDOM, 0, random_kill)):
        values[(NAME_KEY, str(slot))] = sz(name)
        values[(STORE_ROOT + "\\respawn", str(slot))] = dword(60)
        values[(STORE_ROOT + "\\pevny", str(slot))] = dword(fixed)
        values[(KILL_KEY, str(slot))] = dword(kill)
    plant_store(os.path.join(home, "data", "Quorvantel", "registr.sqlite"), values)
    fixed_window = time.strftime("%H:%M:%S", time.localtime(fixed_kill + 3600))
    random_window = (time.strftime("%H:%M", time.localtime(random_kill + 1800)) + " ~ "
                     + time.strftime("%H:%M", time.localtime(random_kill + 5400)))

    app = Program(display, binary, home, extra_env={"DBUS_SESSION_BUS_ADDRESS": address})
    app.find_window()
    item_line = wait_for(lambda: next((l for l in watcher_lines() if l.startswith("item ")), None),
                         "the tray icon to register")
    item = item_line.split()[1]
    log(f"tray item {item}")

    expected_tip = f"Nejbližší spawny (min ~ max)\n{RANDOM[1]} {random_window}\n{FIXED[1]} {fixed_window}"
    wait_for(lambda: tooltip_title(address, item) == expected_tip,
             f"tooltip {expected_tip!r} (now {tooltip_title(address, item)!r})")

    # Hidden entries (guild sharing's status while it is off) have no label.
    labels = [text for _, text in menu_labels(address, item) if text]
    log(f"menu: {labels}")
    check(labels[0] == "Nejbližší spawny (min ~ max)", f"heading {labels[0]!r}")
    check(labels[1].startswith(f"{RANDOM[1]}  {random_window}  zbývá "), f"first entry {labels[1]!r}")
    check(labels[2].startswith(f"{FIXED[1]}  {fixed_window}  zbývá "), f"second entry {labels[2]!r}")
    check(labels[3:] == ["Skrýt okno", "Budík", "Oznámení na ploše", "Upozornit předem", "Vypnuto", "1 minuta",
                         "2 minuty", "5 minut", "10 minut", "Historie…", "Nastavení…", "Sdílení s cechem…", "Ukončit"],
          f"commands {labels[3:]!r}")

    def window_visible():
        return bool(display.search("--all", "--onlyvisible", "--pid", app.proc.pid, "--name", "^Quorvantel verze"))
    dbus_send(address, item, "/StatusNotifierItem", "org.kde.StatusNotifierItem.Activate", "int32:0", "int32:0")
    wait_for(lambda: not window_visible(), "the window to hide on a click on the icon")
    check(app.alive(), "the program ended when its window was hidden")
    check("Zobrazit okno" in [t for _, t in menu_labels(address, item)], "\"Zobrazit okno\" in the menu")
    dbus_send(address, item, "/StatusNotifierItem", "org.kde.StatusNotifierItem.Activate", "int32:0", "int32:0")
    wait_for(window_visible, "the window to show again")
    log("icon click hides and shows the window")

    click_menu(address, item, "5 minut")
    wait_for(lambda: stored_dword(read_store(app.store_path), DESKTOP_KEY, "predem") == 5, "\"predem\" = 5 stored")
    click_menu(address, item, "Oznámení na ploše")
    wait_for(lambda: stored_dword(read_store(app.store_path), DESKTOP_KEY, "oznameni") == 0,
             "\"oznameni\" = 0 stored")
    check(not app.dialogs(), "a message box appeared")
    log("settings stored from the menu")

    click_menu(address, item, "Ukončit")
    try:
        app.proc.wait(timeout=30)
    except subprocess.TimeoutExpired:
        raise TestFailure("the program did not end on \"Ukončit\"")
    check(app.proc.returncode == 0, f"exit code {app.proc.returncode}")
    log("\"Ukončit\" ended the program")


if __name__ == "__main__":
    run_test(main)
