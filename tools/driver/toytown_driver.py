"""A client for the game's automation driver (``toytown --driver PORT``).

Standard library only. Start the game as a child process with
``Game.launch(...)`` or connect to a running one with ``Game.connect(port)``;
then read the node tree, find nodes, tap and drag, and step simulated time.
The protocol is in docs/driver.md: one JSON object a line each way.

    from toytown_driver import Game

    with Game.launch(seed=7, data_dir="/tmp/toytown-save") as game:
        game.tap_node(game.wait_for_picture("kw_intro_new_btn_play.png", timeout=15))
        game.wait_for_scene("ChooseScene")

Errors: ``GameExited`` when the game is gone (with its exit status and the
end of what it printed), ``WaitTimeout`` when ``wait_for`` runs out of
simulated seconds, ``RequestError`` when the game refuses a request.
"""

import collections
import json
import os
import socket
import subprocess
import sys
import tempfile
import threading
import time

__all__ = ["Game", "DriverError", "GameExited", "WaitTimeout", "RequestError", "walk", "centre"]

FRAME = 1.0 / 60.0


class DriverError(Exception):
    """Anything that went wrong talking to the game."""


class GameExited(DriverError):
    """The game closed the connection or its process ended."""


class WaitTimeout(DriverError):
    """wait_for ran out of simulated seconds."""


class RequestError(DriverError):
    """The game answered {"ok": false, "error": ...}."""


def walk(node):
    """Every node of a tree description, depth first in drawing order."""
    if not node:
        return
    yield node
    for child in node.get("children", []):
        yield from walk(child)


def centre(node):
    """The centre of a node's world box, in design points."""
    box = node["box"]
    return box["x"] + box["w"] / 2.0, box["y"] + box["h"] / 2.0


def _default_binary():
    if os.environ.get("TOYTOWN_BINARY"):
        return os.environ["TOYTOWN_BINARY"]
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    return os.path.join(root, "build", "release", "toytown")


def _die_with_parent():
    # Linux: the game ends when the program that launched it does.
    try:
        import ctypes
        import signal

        ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG
    except Exception:
        pass


class Game:
    """One connection to a running game (and, when launched, its process)."""

    def __init__(self, sock, process=None, stderr_file=None, output=None, drain=None):
        self._sock = sock
        self.port = sock.getpeername()[1]
        self._drain_thread = drain
        self._reader = sock.makefile("rb")
        self._process = process
        self._stderr_file = stderr_file
        self._output = output if output is not None else collections.deque(maxlen=200)
        self.time = 0.0

    # -- starting and stopping --------------------------------------------------------------

    @classmethod
    def launch(cls, binary=None, args=(), data_dir=None, seed=None, headless=True, timeout=60.0):
        """Starts the game with --driver 0 and connects to it.

        args: more flags for the game; data_dir: its writable folder (a fresh
        temporary one when None); seed: --seed; headless: lock-step time.
        """
        binary = binary or _default_binary()
        if not os.path.exists(binary):
            raise DriverError("no game binary at %s (build it, or set TOYTOWN_BINARY)" % binary)
        if data_dir is None:
            data_dir = tempfile.mkdtemp(prefix="toytown-driver-")
        command = [binary, "--driver", "0", "--data-dir", data_dir]
        if headless:
            command.append("--headless")
        if seed is not None:
            command += ["--seed", str(seed)]
        command += list(args)
        stderr_file = tempfile.TemporaryFile()
        process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=stderr_file,
                                   preexec_fn=_die_with_parent if sys.platform.startswith("linux") else None)
        output = collections.deque(maxlen=200)
        port = cls._read_port(process, output, timeout, stderr_file)
        # What the game prints later (its trace with --trace) must not fill the pipe.
        drain = threading.Thread(target=cls._drain, args=(process.stdout, output), daemon=True)
        drain.start()
        try:
            sock = socket.create_connection(("127.0.0.1", port), timeout=timeout)
        except OSError as error:
            process.kill()
            process.wait()
            raise GameExited("could not connect to the game on port %d: %s" % (port, error))
        return cls(sock, process, stderr_file, output, drain)

    @classmethod
    def connect(cls, port, timeout=60.0):
        """Connects to a game already running with --driver PORT."""
        try:
            sock = socket.create_connection(("127.0.0.1", port), timeout=timeout)
        except OSError as error:
            raise GameExited("no game listening on 127.0.0.1:%d: %s" % (port, error))
        return cls(sock)

    @staticmethod
    def _read_port(process, output, timeout, stderr_file):
        deadline = time.monotonic() + timeout
        prefix = b"driver: listening on 127.0.0.1:"
        while time.monotonic() < deadline:
            line = process.stdout.readline()
            if not line:
                status = process.wait()
                tail = Game._tail(stderr_file)
                process.stdout.close()
                stderr_file.close()
                raise GameExited("the game exited with status %s before listening%s" % (status, tail))
            output.append(line.decode("utf-8", "replace").rstrip("\n"))
            if line.startswith(prefix):
                return int(line[len(prefix):].strip())
        process.kill()
        raise GameExited("the game did not start listening within %g s" % timeout)

    @staticmethod
    def _drain(stream, output):
        for line in stream:
            output.append(line.decode("utf-8", "replace").rstrip("\n"))

    @staticmethod
    def _tail(stderr_file, lines=15):
        if stderr_file is None or stderr_file.closed:
            return ""
        try:
            stderr_file.seek(0)
            text = stderr_file.read().decode("utf-8", "replace").splitlines()[-lines:]
        except (OSError, ValueError):
            return ""
        return ("; it printed:\n" + "\n".join(text)) if text else ""

    def output(self):
        """The last lines the launched game printed on stdout."""
        return list(self._output)

    def close(self, timeout=30.0):
        """Asks the game to quit (when launched, waits for it) and closes the connection.

        Returns the exit status of a launched game, else None."""
        try:
            self.request("quit")
        except DriverError:
            pass
        self.disconnect()
        if self._process is None:
            return None
        try:
            status = self._process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self._process.kill()
            status = self._process.wait()
        if self._drain_thread is not None:
            self._drain_thread.join(timeout=5)
        self._process.stdout.close()
        self._stderr_file.close()
        return status

    def disconnect(self):
        """Closes the connection and leaves the game running."""
        for closable in (self._reader, self._sock):
            try:
                closable.close()
            except OSError:
                pass

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    # -- the protocol ----------------------------------------------------------------------

    def request(self, cmd, _timeout=60.0, **fields):
        """Sends one request and returns the reply (a dict with "ok": true).

        Raises RequestError on an error reply, GameExited when the game is gone."""
        fields["cmd"] = cmd
        line = json.dumps(fields) + "\n"
        try:
            self._sock.settimeout(_timeout)
            self._sock.sendall(line.encode("utf-8"))
            answer = self._reader.readline()
        except socket.timeout:
            raise DriverError("no reply to %r within %g s" % (cmd, _timeout))
        except (OSError, ValueError) as error:   # ValueError: the connection was closed here
            raise self._gone("the connection broke (%s)" % error)
        if not answer:
            raise self._gone("the game closed the connection")
        reply = json.loads(answer)
        if not reply.get("ok"):
            raise RequestError("%s: %s" % (cmd, reply.get("error", "refused")))
        if "time" in reply:
            self.time = reply["time"]
        return reply

    def _gone(self, why):
        if self._process is not None:
            try:
                status = self._process.wait(timeout=5)
                return GameExited("%s: the game exited with status %s%s" % (why, status, self._tail(self._stderr_file)))
            except subprocess.TimeoutExpired:
                pass
        return GameExited(why)

    def step(self, seconds=FRAME):
        """Runs the game for whole frames; returns the simulated time after them."""
        # In the window a step takes its seconds of real time; the game refuses
        # steps over an hour, so wait no longer than that for its answer.
        wait = max(60.0, 2 * seconds + 30) if 0 <= seconds <= 3600 else 60.0
        return self.request("step", _timeout=wait, seconds=seconds)["time"]

    def tree(self):
        """The running scene as nested node objects (None without a scene)."""
        return self.request("tree")["tree"]

    def find(self, cls=None, **query):
        """Nodes matching every field given (class via cls=, tag, name, picture, text, visible, shown)."""
        if cls is not None:
            query["class"] = cls
        return self.request("find", **query)["nodes"]

    def find_shown(self, picture=None, **query):
        """The top-most shown node with a box to touch, or None."""
        if picture is not None:
            query["picture"] = picture
        nodes = [n for n in self.find(shown=True, **query) if n["box"]["w"] > 0 and n["box"]["h"] > 0]
        return nodes[-1] if nodes else None

    def scene(self):
        """{"scene": running scene's name or first layer's class, "transition": bool, ...}."""
        return self.request("scene")

    def touch(self, phase, finger, x, y):
        return self.request("touch", phase=phase, id=finger, x=x, y=y)

    def tap(self, x, y, settle=2 * FRAME):
        """A tap at (x, y); steps `settle` seconds so the finger has lifted."""
        self.request("tap", x=x, y=y)
        if settle:
            self.step(settle)

    def tap_node(self, node, settle=2 * FRAME):
        """A tap at the centre of the node's world box."""
        x, y = centre(node)
        self.tap(x, y, settle)

    def drag(self, start, end, seconds=0.3, fingers=1, play=True):
        """Fingers from start to end over `seconds`; steps through it unless play is False."""
        self.request("drag", **{"from": list(start), "to": list(end), "seconds": seconds, "fingers": fingers})
        if play:
            self.step(seconds + 2 * FRAME)

    def background(self):
        return self.request("background")

    def foreground(self):
        return self.request("foreground")

    def type_text(self, text):
        return self.request("type", text=text)

    def settings(self):
        return self.request("settings")["settings"]

    def trace(self):
        """Trace lines since the last call."""
        return self.request("trace")["lines"]

    def screenshot(self, path):
        return self.request("screenshot", path=path)

    # -- waiting ---------------------------------------------------------------------------

    def wait_for(self, predicate, timeout=10.0, interval=0.1, what=None):
        """Steps `interval` at a time until predicate(game) is truthy; returns its value.

        timeout is in simulated seconds; WaitTimeout names `what` (or the predicate)."""
        start = self.time
        while True:
            value = predicate(self)
            if value:
                return value
            if self.time - start >= timeout:
                raise WaitTimeout("waited %g simulated seconds for %s" % (timeout, what or getattr(predicate, "__name__", "a condition")))
            self.step(interval)

    def wait_for_picture(self, picture, timeout=10.0, **query):
        """The top-most shown node with this picture, once there is one."""
        return self.wait_for(lambda g: g.find_shown(picture, **query), timeout, what="a shown " + picture)

    def wait_for_scene(self, name, timeout=10.0):
        """Until the scene (its name or first layer's class) runs and no fade does."""
        return self.wait_for(lambda g: (lambda s: s["scene"] == name and not s["transition"])(g.scene()), timeout,
                             what="the scene " + name)
