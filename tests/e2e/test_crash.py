#!/usr/bin/env python3
"""Crash safety of the store: a worker performs store operations through a
real window (store_worker) and is killed with SIGKILL at a random moment, over
and over on the same store. After every kill the store must pass SQLite's
integrity check and hold every operation the worker acknowledged; the one
operation under way at the kill may or may not be in it, but whole.

Usage: test_crash.py <store_worker binary>
Environment: QUORVANTEL_CRASH_ROUNDS (default 60), QUORVANTEL_CRASH_SEED."""

import os
import random
import subprocess
import sys
import threading
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2elib import *  # noqa: E402,F403

TRACKED = {KILL_KEY.lower(), NAME_KEY.lower(), ALARM_KEY.lower()}


def apply(model, effect):
    """Applies one effect line of the worker to the expected contents."""
    words = effect.split(" ")
    if words[0] == "set":
        _, key, name, kind, data = words
        model[(key.lower(), name.lower())] = (int(kind), b"" if data == "-" else bytes.fromhex(data))
    elif words[0] == "del":
        model.pop((words[1].lower(), words[2].lower()), None)
    elif words[0] == "delkey":
        key = words[1].lower()
        for entry in [e for e in model if e[0] == key or e[0].startswith(key + "\\")]:
            del model[entry]
    else:
        raise TestFailure(f"unknown effect {effect!r}")


def tracked(values):
    return {e: v for e, v in values.items() if e[0] in TRACKED}


def describe_difference(expected, actual):
    lines = []
    for entry in sorted(set(expected) | set(actual)):
        if expected.get(entry) != actual.get(entry):
            lines.append(f"  {entry}: expected {expected.get(entry)}, stored {actual.get(entry)}")
    return "\n".join(lines[:20])


def run_round(worker, store, runtime, seed, delay, model):
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", XDG_RUNTIME_DIR=runtime, TZ="Europe/Prague")
    proc = spawn([worker, store, str(seed)], stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
    lines = []
    ready = threading.Event()

    def reader():
        for raw in proc.stdout:
            line = raw.decode("utf-8", errors="replace").rstrip("\n")
            lines.append(line)
            if line == "READY":
                ready.set()
        ready.set()

    thread = threading.Thread(target=reader, daemon=True)
    thread.start()
    started = time.monotonic()
    if delay >= 0:
        # Killed while working: `delay` seconds after the window is up. A
        # worker that never gets there fails the test: a kill then would
        # test nothing.
        if not ready.wait(60) or "READY" not in lines:
            state = "still running" if proc.poll() is None else f"ended with {proc.returncode}"
            raise TestFailure(f"worker (seed {seed}) never reported READY ({state}); its output:\n"
                              + "\n".join(lines[-5:]))
        time.sleep(delay)
    else:
        # Killed during start-up (reading the store, maybe migrating it).
        time.sleep(-delay)
    alive = proc.poll() is None
    if alive:
        os.killpg(proc.pid, 9)
    proc.wait(timeout=30)
    thread.join(30)
    errors = proc.stderr.read().decode(errors="replace")
    if not alive:
        raise TestFailure(f"worker ended by itself with {proc.returncode}:\n" + "\n".join(lines[-5:]) + errors)

    acked = 0
    pending = None
    for line in lines:
        if line.startswith("DO "):
            _, n, effect = line.split(" ", 2)
            check(pending is None, f"operation {pending} was never acknowledged before {n}")
            pending = (n, effect)
        elif line.startswith("ACK "):
            n = line.split(" ")[1]
            check(pending is not None and pending[0] == n, f"ACK {n} without its DO")
            apply(model, pending[1])
            pending = None
            acked += 1
        elif line.startswith("ERROR") or line.startswith("MESSAGE"):
            raise TestFailure(f"worker reported: {line}")
        elif line != "READY" and line:
            raise TestFailure(f"unexpected worker output: {line!r}")

    result = integrity(store)
    check(result == ["ok"], f"integrity check after the kill: {result}")
    actual = tracked(read_store(store))
    lost = 0
    if actual != model:
        alternative = dict(model)
        if pending is not None:
            apply(alternative, pending[1])
        if actual == alternative:
            model.clear()
            model.update(alternative)
        else:
            lost = sum(1 for e in set(model) | set(actual) if model.get(e) != actual.get(e))
            raise TestFailure(f"store differs from the acknowledged operations ({lost} values), "
                              f"pending {pending}:\n{describe_difference(model, actual)}")
    return acked, pending is not None, time.monotonic() - started


def main():
    worker = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else ""
    if not os.access(worker, os.X_OK):
        raise TestFailure(f"no store_worker binary given: {worker!r}")
    rounds = int(os.environ.get("QUORVANTEL_CRASH_ROUNDS", "60"))
    base_seed = int(os.environ.get("QUORVANTEL_CRASH_SEED", "20261215"))
    log(f"{rounds} rounds, base seed {base_seed} (QUORVANTEL_CRASH_SEED)")
    rng = random.Random(base_seed)
    work = workdir("crash")
    runtime = os.path.join(work, "runtime")
    os.mkdir(runtime, 0o700)
    store = os.path.join(work, "data", "Quorvantel", "registr.sqlite")

    model = {}
    total_acked = 0
    killed_mid_operation = 0
    for index in range(rounds):
        # One round in ten is killed during start-up, the rest while working.
        delay = -rng.uniform(0.0, 0.4) if index % 10 == 3 else rng.uniform(0.0, 1.2)
        acked, mid, _ = run_round(worker, store, runtime, base_seed + index, delay, model)
        total_acked += acked
        killed_mid_operation += mid
        if index % 10 == 0 or index == rounds - 1:
            log(f"round {index + 1}/{rounds}: {acked} operations acknowledged, "
                f"{len(model)} values tracked, {total_acked} in all")
    log(f"{rounds} rounds, {total_acked} acknowledged operations, 0 lost; "
        f"{killed_mid_operation} kills came between an operation's start and its acknowledgement")
    check(total_acked > rounds, "the worker hardly did anything")


run_test(main)
