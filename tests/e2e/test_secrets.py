#!/usr/bin/env python3
"""A secret given in the environment leaves it at start: the program started
with QUORVANTEL_GUILD_PASSWORD and --guild logs in to a password-protected
mosquitto on loopback with it (its presence reaches the broker), while its
/proc/<pid>/environ, the environment block the kernel shows to anyone who
may read it and that every child process would start from, no longer holds
the password."""

import os
import subprocess
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2elib import *  # noqa: E402,F403

GUILD_NAME = "vlci"
LOGIN = "honza"
PASSWORD = "Zl4t4-Rybk4-" + os.urandom(6).hex()


def start_broker(work):
    """mosquitto on loopback that lets in LOGIN with PASSWORD only."""
    passwords = os.path.join(work, "passwd")
    subprocess.run(["mosquitto_passwd", "-b", "-c", passwords, LOGIN, PASSWORD], check=True,
                   capture_output=True)
    return start_mosquitto(work, f"allow_anonymous false\npassword_file {passwords}\n")


def presence(port):
    out = subprocess.run(["mosquitto_sub", "-h", "127.0.0.1", "-p", str(port), "-u", LOGIN, "-P", PASSWORD,
                          "-t", f"quorvantel/v2/{GUILD_NAME}/presence/#", "-v", "-C", "1", "-W", "5",
                          "--retained-only"], capture_output=True, text=True)
    return out.stdout.strip() if out.returncode == 0 else None


def main():
    require_tools("Xvfb", "xdotool", "xwininfo", "mosquitto", "mosquitto_sub", "mosquitto_passwd")
    binary = program_binary()
    work = workdir("secrets")
    port = start_broker(work)
    app = Program(Display(work), binary, os.path.join(work, "home"), label="app",
                  extra_env={"QUORVANTEL_GUILD_PASSWORD": PASSWORD},
                  args=("--guild", f"mqtt://{LOGIN}@127.0.0.1:{port}/{GUILD_NAME}", "--player", "Honza"))
    app.find_window()
    # The password reached the guild: the broker let the program in.
    found = wait_for(lambda: presence(port), "the player's presence on the broker", 30)
    log(f"logged in with the password from the environment: {found}")

    with open(f"/proc/{app.proc.pid}/environ", "rb") as f:
        block = f.read()
    check(PASSWORD.encode() not in block, "the password is still in /proc/<pid>/environ")
    variables = [entry for entry in block.split(b"\0") if entry.startswith(b"QUORVANTEL_GUILD_PASSWORD=")]
    check(all(entry == b"QUORVANTEL_GUILD_PASSWORD=" for entry in variables),
          f"QUORVANTEL_GUILD_PASSWORD keeps a value in /proc/<pid>/environ: {variables}")
    # Every thread reads the same block; a thread started later (Qt's, the
    # guild's) must not see the variable either.
    for task in os.listdir(f"/proc/{app.proc.pid}/task"):
        with open(f"/proc/{app.proc.pid}/task/{task}/environ", "rb") as f:
            check(PASSWORD.encode() not in f.read(), f"thread {task} shows the password")
    log("the password is in no environment block of the program")
    check(app.close_window() == 0, "exit status after the window was closed")
    check(PASSWORD not in app.output(), "the program printed the password")


run_test(main)
