#!/usr/bin/env python3
"""Desktop notifications of the real program on a private session bus.

The store holds two fixed 5-minute tiles killed so that their zero falls a
few seconds after the start, with "Budík" on and the average box checked.
The first tile reaches zero while no notification service is on the bus: the
program calls Notify (dbus-monitor sees it), gets an error back, and goes on
without a message box. Then dunst starts on the bus under the same Xvfb; the
second tile's notification reaches it, with our app name, icon, Czech texts,
actions and desktop-entry hint. Last, with the window hidden through its tray
icon (a stand-in tray host, sni_watcher, is on the bus), dunst's default
action on the notification shows the window again.

Every tool this needs is required: a missing one fails the test.

Usage: test_notify.py QUORVANTEL_BINARY SNI_WATCHER_BINARY"""

import json
import os
import select
import shutil
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2elib import *  # noqa: E402,F403

FIRST = (0, "Strážce brány")   # rings with no notification service on the bus
SECOND = (1, "Pizza ze sklepa")  # rings once dunst is up
FIRST_DELAY = 20    # seconds from planting to the first tile's zero
SECOND_DELAY = 50   # ... to the second tile's zero
TOOLS = ("Xvfb", "xdotool", "xwininfo", "dbus-daemon", "dbus-monitor", "dbus-send", "dunst", "dunstctl")

BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir={dir}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


def require_all(*tools):
    missing = [t for t in tools if shutil.which(t) is None]
    check(not missing, "missing tools: " + ", ".join(missing))


def start_bus(work):
    """A private bus without service activation: a name is owned only once
    its program runs. Returns its address."""
    bus_dir = os.path.join(work, "bus")
    os.makedirs(bus_dir)
    config = os.path.join(work, "bus.conf")
    with open(config, "w") as f:
        f.write(BUS_CONFIG.format(dir=bus_dir))
    proc = spawn(["dbus-daemon", f"--config-file={config}", "--nofork", "--print-address=1"],
                 stdout=subprocess.PIPE, stderr=open(os.path.join(work, "dbus.log"), "ab"))
    on_cleanup(lambda: proc.poll() is None and proc.terminate())
    line = b""
    deadline = time.monotonic() + 30
    while not line.endswith(b"\n"):
        check(proc.poll() is None, "dbus-daemon exited at start (see dbus.log)")
        check(time.monotonic() < deadline, "dbus-daemon printed no address within 30 s")
        ready, _, _ = select.select([proc.stdout], [], [], 0.5)
        if ready:
            chunk = os.read(proc.stdout.fileno(), 256)
            check(chunk, "dbus-daemon closed its output")
            line += chunk
    address = line.decode().strip()
    log(f"private bus at {address}")
    return address


def notifications_owned(address):
    out = subprocess.run(["dbus-send", f"--bus={address}", "--print-reply", "--dest=org.freedesktop.DBus",
                          "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
                          "string:org.freedesktop.Notifications"],
                         capture_output=True, timeout=30).stdout.decode()
    return "boolean true" in out


def notify_calls(path):
    """The Notify calls dbus-monitor printed, each as its list of printed
    values (strings, numbers) in order."""
    with open(path, "rb") as f:
        text = f.read().decode("utf-8", errors="replace")
    calls = []
    current = None
    for line in text.splitlines():
        if not line.startswith(" "):
            current = [] if "member=Notify" in line and line.startswith("method call") else None
            if current is not None:
                calls.append(current)
            continue
        if current is None:
            continue
        item = line.strip()
        for kind in ("string ", "uint32 ", "int32 "):
            if item.startswith(kind):
                value = item[len(kind):]
                current.append(json.loads(value) if kind == "string " else int(value))
            elif item.startswith("variant") and kind in item:
                value = item.split(kind, 1)[1]
                current.append(json.loads(value) if kind == "string " else int(value))
    return calls


def call_for(path, summary):
    for call in notify_calls(path):
        if len(call) >= 4 and call[3] == summary:
            return call
    return None


def local_time(moment):
    """The moment as the program shows it (its time zone is set in main)."""
    return time.strftime("%H:%M:%S", time.localtime(moment))


def check_call(call, name, zero):
    # app name, replaces id, icon, summary, body, actions..., hint key, hint value, timeout
    check(call[0] == "Quorvantel", f"app name {call[0]!r}")
    check(call[2] == "quorvantel", f"icon {call[2]!r}")
    check(call[3] == name, f"summary {call[3]!r}")
    body = f"Pevný respawn právě teď ({local_time(zero)})"
    check(call[4] == body, f"body {call[4]!r}, expected {body!r}")
    check(call[5:7] == ["default", "Zobrazit okno"], f"actions {call[5:7]!r}")
    check(call[7:9] == ["desktop-entry", "quorvantel"], f"hints {call[7:9]!r}")
    check(call[-1] == -1, f"expire timeout {call[-1]!r}")


def start_watcher(display, work, address, watcher_binary):
    """Starts the tray host stand-in on the bus at `address` and waits until
    it is ready; returns a function giving the lines it printed so far."""
    watcher_out = os.path.join(work, "watcher.out")
    spawn([watcher_binary], env=dict(display.env, DBUS_SESSION_BUS_ADDRESS=address),
          stdout=open(watcher_out, "ab"), stderr=subprocess.STDOUT)

    def watcher_lines():
        with open(watcher_out, "rb") as f:
            return f.read().decode(errors="replace").splitlines()
    wait_for(lambda: "ready" in watcher_lines(), "the tray host stand-in")
    return watcher_lines


def main():
    require_all(*TOOLS)
    os.environ["TZ"] = "Europe/Prague"  # as Program runs the binary
    time.tzset()
    binary = program_binary()
    watcher_binary = sys.argv[2] if len(sys.argv) > 2 else ""
    check(os.access(watcher_binary, os.X_OK), f"no sni_watcher binary given: {watcher_binary!r}")
    work = workdir("notify")
    display = Display(work)
    address = start_bus(work)
    bus_env = {"DBUS_SESSION_BUS_ADDRESS": address}

    monitor_log = os.path.join(work, "monitor.log")
    spawn(["dbus-monitor", "--address", address, "interface='org.freedesktop.Notifications',member='Notify'"],
          stdout=open(monitor_log, "ab"), stderr=subprocess.STDOUT)
    # It prints its own NameAcquired once it listens.
    wait_for(lambda: os.path.getsize(monitor_log) > 0, "dbus-monitor to listen")
    watcher_lines = start_watcher(display, work, address, watcher_binary)

    home = os.path.join(work, "home")
    os.makedirs(home)
    now = int(time.time())
    zeros = {FIRST[0]: now + FIRST_DELAY, SECOND[0]: now + SECOND_DELAY}
    values = {(ALARM_KEY, "checkboxy"): sz("03")}
    for slot, name in (FIRST, SECOND):
        values[(NAME_KEY, str(slot))] = sz(name)
        values[(STORE_ROOT + "\\respawn", str(slot))] = dword(5)
        values[(STORE_ROOT + "\\pevny", str(slot))] = dword(1)
        values[(KILL_KEY, str(slot))] = dword(zeros[slot] - 300)
    plant_store(os.path.join(home, "data", "Quorvantel", "registr.sqlite"), values)

    app = Program(display, binary, home, extra_env=bus_env)
    app.find_window()
    log("window shown")

    # No notification service: the call goes out, fails, and nothing shows.
    check(not notifications_owned(address), "something owns org.freedesktop.Notifications already")
    first = wait_for(lambda: call_for(monitor_log, FIRST[1]), f"Notify for {FIRST[1]!r}", timeout=FIRST_DELAY + 60)
    check_call(first, FIRST[1], zeros[FIRST[0]])
    check(first[1] == 0, f"first notification replaces {first[1]}")
    log("first Notify seen with no service on the bus")

    dunst_home = os.path.join(work, "dunst")
    os.makedirs(os.path.join(dunst_home, "config", "dunst"), exist_ok=True)
    # Notifications stay until acted on, so the action below finds ours.
    with open(os.path.join(dunst_home, "config", "dunst", "dunstrc"), "w") as f:
        f.write("[urgency_low]\n    timeout = 0\n[urgency_normal]\n    timeout = 0\n"
                "[urgency_critical]\n    timeout = 0\n")
    dunst_env = dict(display.env, DBUS_SESSION_BUS_ADDRESS=address, HOME=dunst_home,
                     XDG_CONFIG_HOME=os.path.join(dunst_home, "config"))
    dunst = spawn(["dunst"], env=dunst_env, stdout=open(os.path.join(work, "dunst.log"), "ab"),
                  stderr=subprocess.STDOUT)
    wait_for(lambda: notifications_owned(address) or (dunst.poll() is not None and "dead"),
             "dunst to own org.freedesktop.Notifications")
    check(dunst.poll() is None, "dunst exited (see dunst.log)")
    check(app.alive(), f"program ended: {app.output()}")
    check(not app.dialogs(), "a message box appeared after the failed notification")
    log("dunst is up; no message box")

    second = wait_for(lambda: call_for(monitor_log, SECOND[1]), f"Notify for {SECOND[1]!r}",
                      timeout=max(10, zeros[SECOND[0]] - time.time()) + 60)
    check_call(second, SECOND[1], zeros[SECOND[0]])

    def dunst_has_it():
        result = subprocess.run(["dunstctl", "history"], env=dunst_env, capture_output=True, timeout=30)
        shown = subprocess.run(["dunstctl", "count", "displayed"], env=dunst_env, capture_output=True, timeout=30)
        history = result.stdout.decode(errors="replace")
        return SECOND[1] in history or shown.stdout.strip() not in (b"", b"0")
    wait_for(dunst_has_it, "dunst to show the notification")
    check(app.alive(), f"program ended: {app.output()}")
    check(not app.dialogs(), "a message box appeared")
    log("dunst received the notification")

    # Hidden through the tray icon, shown again by the notification's action.
    item_line = wait_for(lambda: next((l for l in watcher_lines() if l.startswith("item ")), None),
                         "the tray icon to register")
    item = item_line.split()[1]

    def window_visible():
        return bool(display.search("--all", "--onlyvisible", "--pid", app.proc.pid, "--name", "^Quorvantel verze"))
    subprocess.run(["dbus-send", f"--bus={address}", "--print-reply", f"--dest={item}", "/StatusNotifierItem",
                    "org.kde.StatusNotifierItem.Activate", "int32:0", "int32:0"],
                   capture_output=True, timeout=30, check=True)
    wait_for(lambda: not window_visible(), "the window to hide")
    subprocess.run(["dunstctl", "action", "0"], env=dunst_env, capture_output=True, timeout=30, check=True)
    wait_for(window_visible, "the window to show on the notification's action")
    log("the notification's action showed the window")
    app.close()


if __name__ == "__main__":
    run_test(main)
