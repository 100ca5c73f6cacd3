#!/usr/bin/env python3
"""Starting the program again: one copy per user and store file.

A second start on the same store brings the first window to the front
(raised above another window, with the input focus) and ends with 0 within
2 s, without a window of its own; its --player and --guild reach the
running copy (stored there), a wrong option is refused by the second start
itself, and a request on the socket that is not the program's own is
refused by the running copy, which goes on. After the first copy is
SIGKILLed (its lock gone, its socket file left behind) a new start runs
and becomes the one: a kill clicked there shows in that window and is
stored, and a further start raises it.

Two copies that do not see each other (each with its own runtime folder,
as on two computers sharing a home folder) on one store at once, each on
its own X server, both writing: clicks in both at the same time all land in
the store; when both write the same value the later write wins (a kill
time, a deletion, a name); a wipe in one copy and a write in the other
leave the write. No error box, no damage to the store."""

import json
import os
import socket
import subprocess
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


def private_runtime(home, label):
    runtime = os.path.join(home, f"runtime-{label}")
    os.makedirs(runtime, mode=0o700)
    return runtime


def rename(app, slot, name):
    app.menu_choose(slot, 0)
    tx, ty = slot_origin(slot)
    app.click(tx + 13 + 50, ty + 5 + 10)
    app.display.key("ctrl+a")
    app.display.type_text(name)
    app.menu_choose(slot, 1, at=FREE_POINT)


def stacking(display):
    """The root's children from bottom to top (xwininfo lists the top first)."""
    out = display.run("xwininfo", "-root", "-children")
    return [int(line.split()[0], 16) for line in out.splitlines() if line.strip().startswith("0x")][::-1]


def above(display, upper, lower):
    """True when top-level `upper` is stacked above `lower` (or a window
    inside it: xdotool reports Qt's client window, a child of the frame-less
    top-level)."""
    order = stacking(display)
    def top_index(window):
        if window in order:
            return order.index(window)
        out = display.run("xwininfo", "-id", str(window), "-tree")
        parent = int(out.split("Parent window id:")[1].split()[0], 16)
        return top_index(parent) if parent != display.root else -1
    return top_index(upper) > top_index(lower)


def start_again(display, binary, home, label, args=(), extra_env=None):
    """A later start: returns (exit status, seconds it ran, its output)."""
    started = time.monotonic()
    later = Program(display, binary, home, label=label, args=args, extra_env=extra_env)
    try:
        status = later.proc.wait(timeout=2)
    except subprocess.TimeoutExpired:
        raise TestFailure(f"{label}: a later start still runs after 2 s; its output:\n{later.output()}")
    return status, time.monotonic() - started, later.output()


def socket_path(app):
    runtime = app.env["XDG_RUNTIME_DIR"]
    found = [name for name in os.listdir(runtime) if name.startswith("quorvantel-") and name.endswith(".sock")]
    check(len(found) == 1, f"one socket of the running copy in {runtime}: {os.listdir(runtime)}")
    return os.path.join(runtime, found[0])


def ask(path, data, timeout=5):
    """Sends `data` to the running copy's socket; its answer (or None)."""
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as peer:
        peer.settimeout(timeout)
        peer.connect(path)
        try:
            peer.sendall(data)
        except BrokenPipeError:
            pass
        answer = b""
        try:
            while not answer.endswith(b"\n"):
                chunk = peer.recv(4096)
                if not chunk:
                    break
                answer += chunk
        except (ConnectionResetError, socket.timeout):
            pass
    return json.loads(answer) if answer.strip() else None


def single_instance(binary, work):
    home = os.path.join(work, "one")
    os.makedirs(home)
    display = Display(work)
    a = Program(display, binary, home, label="first")
    a.find_window()
    # Another client's window on top of it, with the focus.
    cover = spawn(["xmessage", "-geometry", "700x500+0+0", "Jiné okno"], env=display.env,
                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    on_cleanup(lambda: cover.poll() is None and cover.kill())
    other = wait_for(lambda: (display.search("--classname", "xmessage") or [None])[0], "the covering window")
    display.xdotool("windowfocus", "--sync", other)
    wait_for(lambda: above(display, other, a.window), "the covering window above the program's")
    # Without a window manager the X server moves the focus only for a
    # request at least as new as the last focus change: the program asks
    # with the time of its last event, so the pointer passes over the part
    # of its window left uncovered (with a window manager, the manager
    # decides).
    a.move_to(1000, 600)

    status, seconds, output = start_again(display, binary, home, "second")
    check(status == 0, f"second start ended with {status}: {output}")
    log(f"second start ended with 0 after {seconds:.2f} s")
    wait_for(lambda: above(display, a.window, other), "the first window raised above the other window")
    a.display.wait_focus(a.window, "the first window to get the input focus")
    windows = display.search("--all", "--onlyvisible", "--name", "^Quorvantel verze")
    check(len(windows) == 1, f"{len(windows)} program windows after the second start")
    log("the first window came to the front with the focus; no second window")

    # Options are handed over and apply in the running copy.
    status, _, output = start_again(display, binary, home, "player",
                                    args=("--guild", "mqtt://127.0.0.1:9/vlci", "--player", "Karel"))
    check(status == 0, f"start with --guild/--player ended with {status}: {output}")
    guild_key = STORE_ROOT + "\\cech"
    wait_for(lambda: stored_text(read_store(a.store_path), guild_key, "hrac") == "Karel", "the handed --player stored")
    check(stored_text(read_store(a.store_path), guild_key, "cech") == "vlci", "the handed --guild not stored")
    log("--guild and --player of a later start are stored by the running copy")
    # A wrong option: refused by the later start itself, with the usage.
    status, _, output = start_again(display, binary, home, "wrong", args=("--player", ""))
    check(status == 2 and "Jméno hráče" in output, f"a wrong --player: status {status}, output {output!r}")

    # What arrives on the socket is checked like any input from outside.
    path = socket_path(a)
    for data, what in ((b"nesmysl\n", "not JSON"), (b'{"v":1,"arguments":[7]}\n', "a number as argument"),
                       (b'{"v":2,"arguments":[]}\n', "another version"),
                       (json.dumps({"v": 1, "arguments": ["--player", "x" * 100]}).encode() + b"\n",
                        "a player name too long"),
                       (json.dumps({"v": 1, "arguments": ["--help"]}).encode() + b"\n", "--help")):
        answer = ask(path, data)
        check(answer is not None and answer.get("ok") is False and answer.get("message"),
              f"{what}: answered {answer}")
        log(f"{what}: refused with \"{answer['message']}\"")
    answer = ask(path, b"{" + b"x" * (70 * 1024))
    check(answer is None or answer.get("ok") is False, f"an endless request: answered {answer}")
    check(a.alive() and not a.dialogs(), "the running copy after the refused requests")

    # The first copy crashes: its socket file stays, its lock goes.
    a.kill()
    check(os.path.exists(path), "the killed copy's socket file is gone (nothing to test)")
    c = Program(display, binary, home, label="after crash")
    c.find_window()
    log("after a SIGKILL of the first copy a new start runs")
    c.click_slot(5)
    c.wait_tile(5, RUNNING, "the kill clicked after the crash to show")
    wait_for(lambda: KILL_KEY.lower() in {k for (k, _) in read_store(c.store_path)}, "the kill stored")
    display.xdotool("windowfocus", "--sync", other)
    c.move_to(1000, 620)
    status, _, output = start_again(display, binary, home, "third")
    check(status == 0, f"a start after the new copy ended with {status}: {output}")
    c.display.wait_focus(c.window, "the new copy's window to get the focus")
    check(c.alive() and len(display.search("--all", "--onlyvisible", "--name", "^Quorvantel verze")) == 1,
          "one window of the program")
    check(c.close_window() == 0, "the new copy's exit status")
    check(not os.path.exists(path), "the socket file stays after the program ended")
    log("the new copy is the one: it shows its kill and is raised by a further start")


def main():
    require_tools("Xvfb", "xdotool", "xwininfo", "xmessage")
    binary = program_binary()
    work = workdir("two")
    single_instance(binary, work)

    home = os.path.join(work, "home")
    os.makedirs(home)
    a = Program(Display(work), binary, home, label="a",
                extra_env={"XDG_RUNTIME_DIR": private_runtime(home, "a")})
    b = Program(Display(work), binary, home, label="b",
                extra_env={"XDG_RUNTIME_DIR": private_runtime(home, "b")})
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
