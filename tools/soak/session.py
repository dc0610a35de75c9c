"""One soaked game process, every request it was sent written down.

A Session launches the sanitizer build with --driver 0 --seed S on a data
folder, sends requests through the driver client (tools/driver) and writes
each request line, exactly as sent, to the run's commands file, with a
digest of the reply beside it in the replies file. The commands file is the
whole input of a run: lines with "cmd" are driver requests, lines with
"soak" mark a launch (its arguments and the stored values merged into the
data folder before it) and an exit. Replaying the file (replay.py) sends
the same lines to a fresh game and compares the replies.
"""

import collections
import hashlib
import json
import os
import plistlib
import re
import subprocess
import sys
import threading

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "driver"))

from toytown_driver import Game, GameExited, RequestError  # noqa: E402

SETTINGS_FILE = "UserDefault.plist"

# What the sanitizers print when they find something (one line counted a report).
SANITIZER_LINE = re.compile(r"ERROR: (AddressSanitizer|LeakSanitizer|UndefinedBehaviorSanitizer)|runtime error:")
LEAK_LINE = re.compile(r"ERROR: LeakSanitizer")


def merge_settings(data_dir, values):
    """Writes `values` into the stored settings of data_dir (other keys kept)."""
    if not values:
        return
    path = os.path.join(data_dir, SETTINGS_FILE)
    stored = {}
    if os.path.exists(path):
        with open(path, "rb") as f:
            stored = plistlib.load(f)
    stored.update(values)
    with open(path, "wb") as f:
        plistlib.dump(stored, f, fmt=plistlib.FMT_XML)


def reply_digest(reply):
    return hashlib.sha1(json.dumps(reply, sort_keys=True).encode("utf-8")).hexdigest()[:16]


class Recorder:
    """The commands and replies files of one run."""

    def __init__(self, folder):
        self.folder = folder
        self._commands = open(os.path.join(folder, "commands.jsonl"), "w", encoding="utf-8")
        self._replies = open(os.path.join(folder, "replies.jsonl"), "w", encoding="utf-8")
        self.count = 0

    def marker(self, fields):
        self._commands.write(json.dumps(fields) + "\n")
        self._commands.flush()

    def request(self, line, digest):
        self._commands.write(line + "\n")
        self._replies.write(digest + "\n")
        self.count += 1

    def close(self):
        for f in (self._commands, self._replies):
            f.flush()
            f.close()


class Session(Game):
    """A launched game whose requests are recorded; error replies are data, not exceptions."""

    @classmethod
    def start(cls, binary, args, data_dir, stderr_path, recorder, timeout=120.0):
        command = [binary, "--headless", "--driver", "0", "--data-dir", data_dir] + list(args)
        stderr_file = open(stderr_path, "a+b")
        env = dict(os.environ)
        # Links the game opens (store pages, the privacy page) go to a stand-in
        # for the desktop's opener that writes them down: a soak opens no browser.
        opener = os.path.join(os.path.dirname(stderr_path), "bin")
        os.makedirs(opener, exist_ok=True)
        stub = os.path.join(opener, "xdg-open")
        if not os.path.exists(stub):
            with open(stub, "w") as f:
                f.write('#!/bin/sh\nprintf "%%s\\n" "$1" >> "%s"\n' % os.path.join(os.path.dirname(stderr_path), "links.txt"))
            os.chmod(stub, 0o755)
        env["PATH"] = opener + os.pathsep + env.get("PATH", "")
        env.setdefault("ASAN_OPTIONS", "detect_leaks=1:abort_on_error=0")
        env.setdefault("UBSAN_OPTIONS", "print_stacktrace=1")
        process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=stderr_file,
                                   env=env, start_new_session=True)
        output = collections.deque(maxlen=200)
        port = Game._read_port(process, output, timeout, stderr_file)
        drain = threading.Thread(target=Game._drain, args=(process.stdout, output), daemon=True)
        drain.start()
        import socket
        sock = socket.create_connection(("127.0.0.1", port), timeout=timeout)
        session = cls(sock, process, stderr_file, output, drain)
        session.recorder = recorder
        session.errors = 0
        return session

    def request(self, cmd, _timeout=120.0, **fields):
        fields["cmd"] = cmd
        line = json.dumps(fields)
        del fields["cmd"]
        try:
            reply = super().request(cmd, _timeout, **fields)
        except RequestError as error:
            self.errors += 1
            self.recorder.request(line, reply_digest({"error": str(error)}))
            return {"ok": False, "error": str(error)}
        except GameExited:
            self.recorder.request(line, "gone")
            raise
        self.recorder.request(line, reply_digest(reply))
        return reply

    def send_line(self, line):
        """Replay: sends a recorded request line as it stands; returns the reply's digest."""
        fields = json.loads(line)
        cmd = fields.pop("cmd")
        try:
            reply = Game.request(self, cmd, 120.0, **fields)
        except RequestError as error:
            return reply_digest({"error": str(error)})
        return reply_digest(reply)

    def finish(self, timeout=120.0):
        """Quit through the driver (so LeakSanitizer runs at exit); the exit status."""
        return self.close(timeout)

    def kill(self):
        try:
            self._process.kill()
            self._process.wait(timeout=30)
        except Exception:
            pass
        self.disconnect()
        try:
            self._stderr_file.close()
        except Exception:
            pass
        return self._process.returncode


def scan_stderr(path):
    """(sanitizer report lines, leak reports) in a run's stderr."""
    reports, leaks = [], 0
    if not os.path.exists(path):
        return reports, leaks
    with open(path, "r", encoding="utf-8", errors="replace") as f:
        for line in f:
            if SANITIZER_LINE.search(line):
                reports.append(line.rstrip("\n"))
                if LEAK_LINE.search(line):
                    leaks += 1
    return reports, leaks
