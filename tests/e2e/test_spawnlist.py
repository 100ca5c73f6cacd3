#!/usr/bin/env python3
"""The list "Nejbližší spawny" on a real X server (no window manager, so
the stacking is the program's own doing):
- switched on in the store, it shows after the main window, asks to stay
  above the others (_NET_WM_STATE_ABOVE on the window) as a utility window
  (no taskbar entry), and covers the main window;
- a click on a row takes the click (the tile below gets none) and brings the
  main window up;
- moved and resized, it comes back at the same place and size after a
  restart;
- with "Propouštět kliknutí" the same click goes through to the tile below,
  which starts."""

import ctypes
import ctypes.util
import os
import sys
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2elib import *  # noqa: E402,F403

DESKTOP_KEY = STORE_ROOT + "\\plocha"
TITLE = "^Nejbližší spawny$"
BELOW = 20  # the idle tile under the list's first row
RUNNING = 0  # Angeling, running: the list's one row


def stacking(display_name):
    """The root's children from bottom to top (XQueryTree's order)."""
    x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                               ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                               ctypes.POINTER(ctypes.c_uint)]
    x11.XFree.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    handle = x11.XOpenDisplay(display_name.encode())
    if not handle:
        raise TestFailure(f"cannot open display {display_name}")
    try:
        root, parent = ctypes.c_ulong(), ctypes.c_ulong()
        children = ctypes.POINTER(ctypes.c_ulong)()
        count = ctypes.c_uint()
        x11.XQueryTree(handle, x11.XDefaultRootWindow(handle), ctypes.byref(root), ctypes.byref(parent),
                       ctypes.byref(children), ctypes.byref(count))
        order = [children[i] for i in range(count.value)]
        if children:
            x11.XFree(children)
        return order
    finally:
        x11.XCloseDisplay(handle)


def above(display, upper, lower):
    order = stacking(display.name)
    return upper in order and lower in order and order.index(upper) > order.index(lower)


def find_list(app):
    return wait_for(lambda: (app.display.search("--all", "--onlyvisible", "--pid", app.proc.pid, "--name", TITLE)
                             or [None])[0], "the list \"Nejbližší spawny\"", 30)


def click_screen(display, x, y):
    display.xdotool("mousemove", "--sync", x, y)
    time.sleep(0.1)  # see e2elib: Qt must have the motion before the click
    display.xdotool("click", 1)


def main():
    require_tools("Xvfb", "xdotool", "xwininfo", "xprop")
    binary = program_binary()
    work = workdir("spawnlist")
    display = Display(work)
    home = os.path.join(work, "home")
    os.makedirs(home)

    # Planted before the start, which reads it.
    plant_store(os.path.join(home, "data", "Quorvantel", "registr.sqlite"),
                {(DESKTOP_KEY, "seznam"): dword(1), (KILL_KEY, str(RUNNING)): dword(int(time.time()))})
    app = Program(display, binary, home)
    app.find_window()
    listed = find_list(app)
    props = display.run("xprop", "-id", str(listed), "_NET_WM_STATE", "_NET_WM_WINDOW_TYPE")
    check("_NET_WM_STATE_ABOVE" in props, f"the list does not ask to stay above: {props}")
    check("_NET_WM_WINDOW_TYPE_UTILITY" in props, f"the list is not a utility window: {props}")
    wait_for(lambda: above(display, listed, app.window), "the list to cover the main window")

    # Put its first row (below the column header) over an idle tile; another size.
    ox, oy = app.window_origin()
    tx, ty = slot_centre(BELOW)
    target = (ox + tx, oy + ty)
    place = (target[0] - 60, target[1] - 26, 310, 190)
    display.xdotool("windowsize", listed, place[2], place[3])
    display.xdotool("windowmove", listed, place[0], place[1])
    wait_for(lambda: display.geometry(listed) == place, "the list to move", 10)
    wait_for(lambda: stored_text(read_store(app.store_path), DESKTOP_KEY, "seznam_poloha")
             == ",".join(map(str, place)), "the list's place in the store")

    # A click on the row is the list's: the main window comes up, the tile
    # under it stays idle.
    click_screen(display, *target)
    wait_for(lambda: above(display, app.window, listed), "the main window to come up after a click on a row")
    check(stored_dword(read_store(app.store_path), KILL_KEY, str(BELOW)) is None,
          "the click on the list reached the tile below")
    app.close()

    # Again, letting clicks through: same place, and the tile gets the click.
    plant_store(app.store_path, {(DESKTOP_KEY, "propoustet"): dword(1)})
    app = Program(display, binary, home, label="through")
    app.find_window()
    listed = find_list(app)
    wait_for(lambda: display.geometry(listed) == place, "the list back at its place", 10)
    wait_for(lambda: above(display, listed, app.window), "the list to cover the main window")
    click_screen(display, *target)
    wait_for(lambda: stored_dword(read_store(app.store_path), KILL_KEY, str(BELOW)) is not None,
             "the click to reach the tile below the list")
    check(above(display, listed, app.window), "the list went below the main window")
    check(not app.dialogs() or app.dialogs() == [listed], "a message box appeared")
    app.close()


run_test(main)
