#!/usr/bin/env python3
"""The global shortcut of "Rychlý zápis" on the real binary under Xvfb.
Another X client (xmessage) has the keyboard focus; Ctrl+Alt+Z sent through
XTEST (xdotool) opens the box, which takes the focus; "baph" and Enter
start Baphomet now, "ange -7" gives Angeling a kill seven minutes ago;
Escape closes the box and so do ten seconds without a key. A client that
grabs the whole keyboard keeps the shortcut from the program. While the
program runs, another client cannot grab Ctrl+Alt+Z (the program holds it);
with the shortcut switched off in the store ("Nastavení" writes it there) the
program grabs nothing and the other client can."""

import ctypes
import ctypes.util
import os
import sys
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2elib import *  # noqa: E402,F403

BAPHOMET = 8
ANGELING = 1
DESKTOP_KEY = STORE_ROOT + "\\plocha"
BOX_TITLE = "Rychlý zápis"
BAD_ACCESS = 10


class _XErrorEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("display", ctypes.c_void_p), ("resourceid", ctypes.c_ulong),
                ("serial", ctypes.c_ulong), ("error_code", ctypes.c_ubyte), ("request_code", ctypes.c_ubyte),
                ("minor_code", ctypes.c_ubyte)]


_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.POINTER(_XErrorEvent))


def try_grab(display_name, keysym_name=b"z", modifiers=(1 << 2) | (1 << 3)):
    """Grabs Ctrl+Alt+<key> on the root window as another client would; the
    X error code (BadAccess when someone holds it), 0 when it was granted.
    The grab ends with the connection."""
    x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XStringToKeysym.restype = ctypes.c_ulong
    x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
    x11.XKeysymToKeycode.restype = ctypes.c_ubyte
    x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XGrabKey.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int,
                             ctypes.c_int, ctypes.c_int]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XSetErrorHandler.restype = ctypes.c_void_p
    x11.XSetErrorHandler.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    errors = []

    @_ERROR_HANDLER
    def on_error(_display, event):
        errors.append(event.contents.error_code)
        return 0

    handle = x11.XOpenDisplay(display_name.encode())
    if not handle:
        raise TestFailure(f"cannot open display {display_name}")
    previous = x11.XSetErrorHandler(ctypes.cast(on_error, ctypes.c_void_p))
    try:
        code = x11.XKeysymToKeycode(handle, x11.XStringToKeysym(keysym_name))
        x11.XGrabKey(handle, code, modifiers, x11.XDefaultRootWindow(handle), 1, 1, 1)
        x11.XSync(handle, 0)
    finally:
        x11.XCloseDisplay(handle)
        x11.XSetErrorHandler(previous)
    return errors[0] if errors else 0


class KeyboardGrab:
    """A client that grabs the whole keyboard (XGrabKeyboard on the root
    window), as some full-screen games do, until close()."""

    def __init__(self, display_name):
        self.x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x11.XGrabKeyboard.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                           ctypes.c_int, ctypes.c_ulong]
        self.x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.handle = self.x11.XOpenDisplay(display_name.encode())
        if not self.handle:
            raise TestFailure(f"cannot open display {display_name}")
        status = self.x11.XGrabKeyboard(self.handle, self.x11.XDefaultRootWindow(self.handle), 0, 1, 1, 0)
        self.x11.XSync(self.handle, 0)
        check(status == 0, f"XGrabKeyboard failed with {status}")

    def close(self):
        self.x11.XCloseDisplay(self.handle)


def start_xmessage(display):
    proc = spawn(["xmessage", "-geometry", "+40+40", "hra"], env=display.env)
    window = wait_for(lambda: (display.search("--classname", "xmessage") or [None])[0], "the xmessage window")
    return proc, window


def focus_other(display, window):
    display.xdotool("windowfocus", "--sync", window)
    display.wait_focus(window, "xmessage to have the focus")


def box_of(app):
    found = app.display.search("--all", "--pid", app.proc.pid, "--name", "^" + BOX_TITLE + "$")
    return found[0] if found else None


def open_box(app, other):
    focus_other(app.display, other)
    app.display.key("ctrl+alt+z")
    box = wait_for(lambda: box_of(app), "the quick entry box after Ctrl+Alt+Z")
    app.display.wait_focus(box, "the quick entry box to take the focus")
    return box


def wait_closed(app, what, timeout=20):
    wait_for(lambda: box_of(app) is None, what, timeout, interval=0.05)


def main():
    require_tools("Xvfb", "xdotool", "xwininfo", "xmessage")
    binary = program_binary()
    work = workdir("shortcuts")
    display = Display(work)
    _, other = start_xmessage(display)

    app = Program(display, binary, work)
    app.find_window()
    app.park_mouse()
    check(try_grab(display.name) == BAD_ACCESS, "another client could grab Ctrl+Alt+Z while the program runs")
    log("Ctrl+Alt+Z is held by the program")

    open_box(app, other)
    display.type_text("baph")
    before = int(time.time())
    display.key("Return")
    app.wait_tile(BAPHOMET, RUNNING, "Baphomet running after baph + Enter")
    killed = wait_for(lambda: stored_dword(read_store(app.store_path), KILL_KEY, BAPHOMET), "Baphomet's kill stored")
    check(before - 2 <= killed <= time.time() + 1, f"Baphomet killed at {killed}, not now ({before})")
    wait_closed(app, "the box to close after the kill")
    log("baph + Enter: Baphomet killed now")

    open_box(app, other)
    display.type_text("ange -7")
    before = int(time.time())
    display.key("Return")
    app.wait_tile(ANGELING, RUNNING, "Angeling running after ange -7")
    killed = wait_for(lambda: stored_dword(read_store(app.store_path), KILL_KEY, ANGELING), "Angeling's kill stored")
    check(before - 420 - 2 <= killed <= time.time() - 420 + 1, f"Angeling killed at {killed}, not 7 min before {before}")
    wait_closed(app, "the box to close after the kill")
    log("ange -7: Angeling killed seven minutes ago")

    # With NumLock and CapsLock on: the grab covers those variants too.
    display.key("Num_Lock", "Caps_Lock")
    open_box(app, other)
    display.key("Num_Lock", "Caps_Lock")
    display.type_text("dra")
    display.key("Escape")
    wait_closed(app, "Escape to close the box", timeout=5)
    check(stored_dword(read_store(app.store_path), KILL_KEY, 14) is None, "Escape recorded a kill")
    log("opened with NumLock and CapsLock on; Escape closes the box")

    open_box(app, other)
    display.type_text("d")
    typed = time.monotonic()
    time.sleep(8)
    check(box_of(app) is not None, "the box closed before ten seconds without a key")
    wait_closed(app, "the box to close after ten seconds without a key", timeout=8)
    waited = time.monotonic() - typed
    check(9.5 <= waited <= 14, f"the box closed {waited:.1f} s after the last key")
    log(f"closed by itself {waited:.1f} s after the last key")

    # The X11 limit: while another client grabs the whole keyboard, the key
    # press goes to it and the passive grab never sees it.
    focus_other(display, other)
    grab = KeyboardGrab(display.name)
    display.key("ctrl+alt+z")
    time.sleep(2)
    check(box_of(app) is None, "the shortcut reached the program through a keyboard grab")
    grab.close()
    log("a client grabbing the whole keyboard keeps Ctrl+Alt+Z from the program")
    display.key("ctrl+alt+z")
    box = wait_for(lambda: box_of(app), "the quick entry box once the keyboard grab ended")
    display.wait_focus(box, "the quick entry box to take the focus")
    display.key("Escape")
    wait_closed(app, "Escape to close the box")
    app.close()

    # Switched off: nothing grabbed, another client can have it.
    plant_store(app.store_path, {(DESKTOP_KEY, "zkratka_zapis"): sz("")})
    off = Program(display, binary, work, label="off")
    off.find_window()
    check(try_grab(display.name) == 0, "Ctrl+Alt+Z switched off is still grabbed")
    focus_other(display, other)
    display.key("ctrl+alt+z")
    time.sleep(1)
    check(box_of(off) is None, "the box opened with its shortcut off")
    check(try_grab(display.name, b"s") == BAD_ACCESS, "Ctrl+Alt+S is not grabbed while on")
    log("switched off, Ctrl+Alt+Z is left to other clients")
    off.close()


run_test(main)
