#!/usr/bin/env python3
"""The real program loads its modules only when they are needed. Started on
an empty store it maps neither module nor their libraries (Qt Multimedia,
libsndfile, libmosquitto, QtKeychain). Started with --guild against a
mosquitto broker on loopback it loads the guild module after its window
shows, announces its player, and a click on a tile reaches the broker as
that boss's retained kill; the sound module is still not loaded, as nothing
can ring with the alarm off."""

import json
import os
import subprocess
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2elib import *  # noqa: E402,F403

SOUND = ("quorvantel_sound.so", "libQt6Multimedia.so", "libsndfile.so")
GUILD = ("quorvantel_guild.so", "libmosquitto.so", "libqt6keychain.so")
GUILD_NAME = "vlci"


def mapped(app, names):
    files = app.mapped_files()
    return sorted(name for name in names if any(os.path.basename(f).startswith(name) for f in files))


def start_broker(work):
    return start_mosquitto(work)


def retained(port, topic):
    """The first retained message under `topic` (a filter): (topic, payload)."""
    out = subprocess.run(["mosquitto_sub", "-h", "127.0.0.1", "-p", str(port), "-t", topic, "-v",
                          "-C", "1", "-W", "5", "--retained-only"], capture_output=True, text=True)
    if out.returncode != 0 or not out.stdout.strip():
        return None
    found, _, payload = out.stdout.strip().partition(" ")
    return found, payload


def main():
    require_tools("Xvfb", "xdotool", "xwininfo", "mosquitto", "mosquitto_sub")
    binary = program_binary()
    work = workdir("modules")
    display = Display(work)

    plain = Program(display, binary, os.path.join(work, "plain"), label="plain")
    plain.find_window()
    check(mapped(plain, SOUND + GUILD) == [], f"plain start maps {mapped(plain, SOUND + GUILD)}")
    log("plain start: no module and none of their libraries mapped")
    check(plain.close_window() == 0, "plain start: exit status after the window was closed")

    port = start_broker(work)
    app = Program(display, binary, os.path.join(work, "guild"), label="guild",
                  args=("--guild", f"mqtt://127.0.0.1:{port}/{GUILD_NAME}", "--player", "Eva"))
    app.find_window()
    wait_for(lambda: retained(port, f"quorvantel/v2/{GUILD_NAME}/presence/#"), "Eva's presence", 20)
    check(mapped(app, GUILD) == sorted(GUILD), f"guild start maps only {mapped(app, GUILD)}")
    check(mapped(app, SOUND) == [], f"guild start maps {mapped(app, SOUND)}")
    log("guild start: the guild module runs and announces the player")

    app.park_mouse()
    app.click_slot(0)
    message = wait_for(lambda: retained(port, f"quorvantel/v2/{GUILD_NAME}/boss/#"), "the kill on the broker", 20)
    topic, payload = message
    body = json.loads(payload)
    check(topic.endswith("/Eva") and body.get("player") == "Eva" and isinstance(body.get("kill"), (int, float)),
          f"{topic}: {payload}")
    log(f"a click reached the broker: {topic} {payload}")
    status = app.close_window()
    check(status == 0, f"exit status {status} after the window was closed")


run_test(main)
