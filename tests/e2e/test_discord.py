#!/usr/bin/env python3
"""Posting to Discord with the real binary against a webhook stand-in on
loopback (python3's http.server answering 204 as Discord does). The address
comes from QUORVANTEL_DISCORD_WEBHOOK: a click posts one message naming the
boss; with the server down a kill waits in the store's outbox, survives a
SIGKILL and is delivered once by the next start; the address is in no file
of the program's home (store included), no log and no environment block of
the process or its threads."""

import http.server
import json
import os
import socket
import sys
import threading
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2elib import *  # noqa: E402,F403

TOKEN = "tok-" + os.urandom(12).hex()
FIRST_SLOT = 0   # Amon Ra
SECOND_SLOT = 1


class Webhook:
    """An HTTP server on loopback recording each POST's JSON body."""

    def __init__(self, port=0):
        self.posts = []
        owner = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_POST(self):
                length = int(self.headers.get("Content-Length", "0"))
                body = self.rfile.read(length)
                owner.posts.append((self.path, json.loads(body.decode("utf-8"))))
                self.send_response(204)
                self.end_headers()

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", port), Handler)
        self.port = self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def url(self):
        return f"http://127.0.0.1:{self.port}/api/webhooks/987654321/{TOKEN}"

    def stop(self):
        self.server.shutdown()
        self.server.server_close()


def outbox(values):
    return [v for (key, _name), v in values.items() if key.endswith("discord\\fronta")]


def secret_in_files(root):
    found = []
    for folder, _dirs, files in os.walk(root):
        for name in files:
            path = os.path.join(folder, name)
            try:
                with open(path, "rb") as f:
                    if TOKEN.encode() in f.read():
                        found.append(path)
            except OSError:
                pass
    return found


def check_environment(app):
    for task in os.listdir(f"/proc/{app.proc.pid}/task"):
        with open(f"/proc/{app.proc.pid}/task/{task}/environ", "rb") as f:
            check(TOKEN.encode() not in f.read(), f"thread {task} shows the webhook address in its environment")


def main():
    require_tools("Xvfb", "xdotool", "xwininfo")
    binary = program_binary()
    work = workdir("discord")
    display = Display(work)
    home = os.path.join(work, "home")
    # Off by default: a plain start maps neither the module nor Qt Network,
    # also once start-up is over.
    plain = Program(display, binary, os.path.join(work, "plain"), label="plain")
    plain.find_window()
    time.sleep(3)
    network = sorted(f for f in plain.mapped_files() if "quorvantel_discord" in f or "libQt6Network" in f)
    check(not network, f"a plain start maps {network}")
    check(plain.close_window() == 0, "plain start: exit status after the window was closed")

    server = Webhook()
    port = server.port
    env = {"QUORVANTEL_DISCORD_WEBHOOK": server.url()}

    app = Program(display, binary, home, label="first", extra_env=env)
    app.find_window()
    app.park_mouse()
    wait_for(lambda: any("quorvantel_discord.so" in f for f in app.mapped_files()), "the Discord module loaded")
    app.click_slot(FIRST_SLOT)
    wait_for(lambda: server.posts, "a post after the click", 10)
    time.sleep(3)
    check(len(server.posts) == 1, f"one click, {len(server.posts)} posts: {server.posts}")
    path, body = server.posts[0]
    check(path == f"/api/webhooks/987654321/{TOKEN}", f"posted to {path}")
    check(body["content"].startswith("Amon Ra zabit "), f"the post does not name the boss: {body}")
    check(" · spawn " in body["content"], f"the post has no window: {body}")
    check(body.get("allowed_mentions") == {"parse": []}, f"mentions allowed: {body}")
    check_environment(app)
    log(f"posted: {body['content']}")

    # The server goes away; a kill waits in the outbox, then a hard end.
    server.stop()
    app.click_slot(SECOND_SLOT)
    wait_for(lambda: outbox(read_store(app.store_path)), "the message in the store's outbox")
    time.sleep(1.5)
    app.kill()
    log("killed with the message undelivered")

    server = Webhook(port)
    again = Program(display, binary, home, label="second", extra_env=env)
    again.find_window()
    wait_for(lambda: server.posts, "the waiting message delivered after the restart", 30)
    time.sleep(3)
    check(len(server.posts) == 1, f"the waiting message went {len(server.posts)} times: {server.posts}")
    content = server.posts[0][1]["content"]
    check(" zabit " in content and not content.startswith("Amon Ra"), f"another message arrived: {content}")
    wait_for(lambda: not outbox(read_store(again.store_path)), "the outbox emptied")
    check_environment(again)
    log(f"delivered after the restart: {content}")

    check(again.close_window() == 0, "exit status after the window was closed")
    server.stop()
    check(not secret_in_files(home), f"the webhook address is written in {secret_in_files(home)}")
    check(TOKEN not in app.output() and TOKEN not in again.output(), "the program printed the webhook address")


run_test(main)
