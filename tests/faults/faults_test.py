"""The real binary (TOYTOWN_BINARY, headless, driven) against the fault server
(tools/faultserver) for every kind of fault, during start-up, on the title and
on the more-games screen: it never crashes, no frame waits for an answer the
server holds back, and the promotion copies in the writable folder stay valid
(a bad download never replaces a good copy, an older one never replaces a
newer one). Also the fault server itself: each kind does what it says."""

import glob
import json
import os
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.request
import xml.etree.ElementTree as ElementTree
import zlib

ROOT = os.environ.get("TOYTOWN_SOURCE_ROOT") or os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BINARY = os.environ.get("TOYTOWN_BINARY") or os.path.join(ROOT, "build", "test", "toytown")
SERVER = os.path.join(ROOT, "tools", "faultserver", "faultserver.py")
sys.path.insert(0, os.path.join(ROOT, "tools", "driver"))
sys.path.insert(0, os.path.join(ROOT, "tools", "faultserver"))

from toytown_driver import Game  # noqa: E402
import faultserver  # noqa: E402

REGULAR_PATH = "/plcollect/config/android/plcollectv2_android_com.example.toytownclinic.xml"
REMOTE, STEALTH = "plcollectv2_remote.xml", "plcollectv2_remote_stealth.xml"
MORE = "kw_intro_new_btn_more.png"
CLOSE = "plcollect/main/plmg_btn_close.png"
FRESH_ICONS = ["icon_examplecloud.png", "icon_examplerobot.png", "icon_examplepancake.png"]
SANITIZER_MARKS = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:", "SUMMARY: UndefinedBehavior")
# Kinds whose answers the server keeps open for longer than a whole run here.
HELD = ("stall", "trickle")
# What the game logs once it has handled the broken answer of a document
# (held answers are never handled within a run).
HANDLED = {
    "refuse": "document download failed",
    "truncate": "document download failed",
    "500": "document download failed",
    "huge": "document download failed",
    "garbage": "not a valid promotion document",
    "html": "not a valid promotion document",
    "old": "is not newer than the stored one",
}


class FaultServer:
    """tools/faultserver as the soak starts it: first line names the port."""

    def __init__(self, *args):
        if "--port" not in args:
            args = ("--port", "0") + args
        self.process = subprocess.Popen([sys.executable, SERVER, *args], stdout=subprocess.PIPE,
                                        stdin=subprocess.DEVNULL, text=True)
        first = self.process.stdout.readline()
        prefix = "faultserver: listening on 127.0.0.1:"
        if not first.startswith(prefix):
            self.process.kill()
            raise AssertionError("unexpected first line %r" % first)
        self.port = int(first[len(prefix):])
        self.url = "http://127.0.0.1:%d/" % self.port
        self.lines = []
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    def _read(self):
        for line in self.process.stdout:
            self.lines.append(line.rstrip("\n"))

    def status(self):
        direct = urllib.request.build_opener(urllib.request.ProxyHandler({}))   # never a proxy from the environment
        with direct.open(self.url + "faultserver/status", timeout=30) as answer:
            return json.loads(answer.read())

    def held_open(self):
        return sum(self.status()["open"].values())

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=30)
        self._reader.join(timeout=5)
        self.process.stdout.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()


def get(url, read=None):
    """(status, headers, body) of one GET over a plain socket; status None when the answer never came."""
    host, port = url.split("/")[2].split(":")
    path = "/" + url.split("/", 3)[3]
    with socket.create_connection((host, int(port)), timeout=3) as s:
        s.sendall(("GET %s HTTP/1.1\r\nHost: %s\r\n\r\n" % (path, host)).encode())
        data = bytearray()
        try:
            while read is None or len(data) < read:
                chunk = s.recv(1 << 20)
                if not chunk:
                    break
                data += chunk
        except socket.timeout:
            pass
        except ConnectionResetError:
            return "reset", {}, bytes(data)
    data = bytes(data)
    if b"\r\n\r\n" not in data:
        return None, {}, data
    head, body = data.split(b"\r\n\r\n", 1)
    lines = head.decode("latin-1").split("\r\n")
    headers = dict(line.split(": ", 1) for line in lines[1:])
    return int(lines[0].split()[1]), headers, body


def document_timestamp(data):
    """The timestamp of a promotion document; raises if the bytes are not one."""
    root = ElementTree.fromstring(data)
    text = root.findtext("timestamp")
    if text is None or not text.isdigit() or int(text) > 2147483647:
        raise ValueError("no valid timestamp")
    return int(text)


def png_ok(data):
    """A real PNG check: every chunk's CRC, the header, and the pixel rows inflate to their size."""
    if not data.startswith(b"\x89PNG\r\n\x1a\n"):
        return False
    at, idat, header = 8, b"", None
    while at + 12 <= len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        chunk = data[at + 8:at + 8 + length]
        crc = data[at + 8 + length:at + 12 + length]
        if len(chunk) != length or struct.unpack(">I", crc)[0] != zlib.crc32(kind + chunk) & 0xFFFFFFFF:
            return False
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", chunk)
        elif kind == b"IDAT":
            idat += chunk
        elif kind == b"IEND":
            break
        at += 12 + length
    if not header or header[2] != 8 or header[3] not in (2, 6):
        return False
    width, height, channels = header[0], header[1], 3 if header[3] == 2 else 4
    try:
        return len(zlib.decompress(idat)) == height * (1 + width * channels)
    except zlib.error:
        return False


class Run:
    """One launch of the real binary with the driver, its stderr kept for after the exit."""

    def __init__(self, data_dir, server_url, seed=7):
        self.stderr = tempfile.TemporaryFile()
        self.process = subprocess.Popen(
            [BINARY, "--headless", "--driver", "0", "--seed", str(seed), "--data-dir", data_dir,
             "--promotion-server", server_url],
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=self.stderr, text=True)
        line = self.process.stdout.readline()
        if "listening on 127.0.0.1:" not in line:
            raise AssertionError("the game did not start its driver: %r %s" % (line, self.errors()))
        self._drain = threading.Thread(target=lambda: [None for _ in self.process.stdout], daemon=True)
        self._drain.start()
        self.game = Game.connect(int(line.rsplit(":", 1)[1]))

    def until(self, what, predicate, seconds=60.0, step=0.25):
        """Steps frames until predicate() holds; the wall-clock bound only stops a broken run."""
        deadline = time.monotonic() + seconds
        while not predicate():
            if time.monotonic() > deadline:
                raise AssertionError("gave up waiting for %s" % what)
            self.game.step(step)

    def quit(self):
        """Exit status (the game's stderr stays readable through errors())."""
        try:
            self.game.request("quit")
        finally:
            self.game.disconnect()
        try:
            status = self.process.wait(timeout=120)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            status = "killed: did not exit within 120 s of quit"
        self._errors = self.errors()
        self._drain.join(timeout=10)
        self.stderr.close()
        self.process.stdout.close()
        return status

    def errors(self):
        if self.stderr.closed:
            return self._errors
        self.stderr.seek(0)
        return self.stderr.read().decode("utf-8", "replace")


def wait_until(predicate, seconds=30.0):
    """Polls predicate (the server's threads print and count on their own time); its last value."""
    deadline = time.monotonic() + seconds
    while not predicate() and time.monotonic() < deadline:
        time.sleep(0.01)
    return predicate()


def read(path):
    with open(path, "rb") as f:
        return f.read()


class FaultServerTest(unittest.TestCase):
    """The server: every kind as documented, the first line, loopback only."""

    def test_every_kind_misbehaves_as_documented(self):
        shipped = faultserver.shipped_timestamp()
        for kind in faultserver.KINDS + ["none"]:
            with self.subTest(kind=kind), FaultServer("--fault", kind) as server:
                url = server.url + REGULAR_PATH.lstrip("/") + "?123"
                if kind in HELD:
                    # A stall sends nothing (a second's look); a trickle the answer, byte by byte.
                    with socket.create_connection(("127.0.0.1", server.port), timeout=1 if kind == "stall" else 30) as s:
                        s.sendall(("GET /%s HTTP/1.1\r\nHost: x\r\n\r\n" % url.split("/", 3)[3]).encode())
                        self.assertTrue(wait_until(lambda: server.held_open() == 1), "the answer is held open")
                        got = b""
                        try:
                            while len(got) < 2:
                                chunk = s.recv(1)
                                if not chunk:
                                    break
                                got += chunk
                        except socket.timeout:
                            pass
                        self.assertEqual(got, b"" if kind == "stall" else b"HT")
                        self.assertEqual(server.held_open(), 1)
                    continue
                status, headers, body = get(url)
                self.assertEqual(server.held_open(), 0)
                if kind == "refuse":
                    self.assertIn(status, ("reset", None))
                    self.assertEqual(body, b"")
                elif kind == "truncate":
                    self.assertEqual(status, 200)
                    self.assertLess(len(body), int(headers["Content-Length"]))
                elif kind == "500":
                    self.assertEqual(status, 500)
                elif kind in ("garbage", "html"):
                    self.assertEqual(status, 200)
                    self.assertRaises(Exception, document_timestamp, body)
                    if kind == "html":
                        self.assertIn(b"<html>", body)
                elif kind == "huge":
                    self.assertEqual(status, 200)
                    self.assertNotIn("Content-Length", headers)
                    self.assertEqual(len(body), faultserver.HUGE_BYTES)
                else:
                    self.assertEqual(status, 200)
                    stamp = document_timestamp(body)
                    expected = {"old": lambda t: t < shipped, "future": lambda t: t == faultserver.FUTURE_TIMESTAMP,
                                "none": lambda t: t > shipped}[kind]
                    self.assertTrue(expected(stamp), "%s: timestamp %d" % (kind, stamp))
                wait_until(lambda: server.lines)
                self.assertEqual(server.lines, ["faultserver: GET %s?123 fault %s" % (REGULAR_PATH, kind)])

    def test_cycle_paths_pictures_and_loopback_only(self):
        with FaultServer("--fault", "cycle", "--path", "/pics/*=none") as server:
            for _ in range(len(faultserver.KINDS) + 1):
                get(server.url + REGULAR_PATH.lstrip("/"), read=1)
                status, _, body = get(server.url + "pics/icon_examplecloud-sd.png")
                self.assertEqual(status, 200)
                self.assertTrue(png_ok(body))
            wait_until(lambda: len(server.lines) >= 2 * (len(faultserver.KINDS) + 1))
            seen = [line.rsplit(" ", 1)[1] for line in server.lines if "/plcollect/config" in line]
            self.assertEqual(seen, faultserver.KINDS + faultserver.KINDS[:1])
            self.assertTrue(all(line.endswith("fault none") for line in server.lines if "/pics/" in line))
        refused = subprocess.run([sys.executable, SERVER, "--bind", "0.0.0.0"], capture_output=True, text=True)
        self.assertNotEqual(refused.returncode, 0)
        self.assertIn("127.0.0.1 only", refused.stderr)


    def test_a_log_nobody_reads_never_stops_the_answers(self):
        # Only the first line is read (as the soak does): the pipe fills after
        # about a thousand requests, and the answers must go on regardless.
        process = subprocess.Popen([sys.executable, SERVER, "--port", "0"], stdout=subprocess.PIPE,
                                   stdin=subprocess.DEVNULL)
        try:
            url = "http://127.0.0.1:%d/" % int(process.stdout.readline().decode().rsplit(":", 1)[1])
            answered = 0
            while answered < 2500 and get(url + "pics/icon_%d.png" % answered)[0] == 200:
                answered += 1
            self.assertEqual(answered, 2500)
        finally:
            process.terminate()
            process.wait(timeout=30)
            process.stdout.close()


class GameUnderFaultsTest(unittest.TestCase):
    """Every kind at start-up, on the title and on the more-games screen."""

    @classmethod
    def setUpClass(cls):
        # Good copies first, from a well-behaved server: documents and pictures.
        cls.template = tempfile.mkdtemp(prefix="faults-template-")
        # One port for every server of the class: the stored documents name
        # their pictures by address, so the later servers must answer there.
        with socket.socket() as probe:
            probe.bind(("127.0.0.1", 0))
            cls.port = str(probe.getsockname()[1])
        with FaultServer("--port", cls.port) as server:
            run = Run(cls.template, server.url)
            try:
                run.until("the title", lambda: run.game.scene().get("scene") == "IntroScene")
                run.until("the more-games button", lambda: run.game.find_shown(MORE))
                run.game.tap_node(run.game.find_shown(MORE))
                run.until("the downloaded copies and pictures", lambda: all(
                    os.path.exists(os.path.join(cls.template, name)) for name in [REMOTE, STEALTH] + FRESH_ICONS))
            finally:
                status = run.quit()
            assert status == 0, run.errors()[-3000:]

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.template, ignore_errors=True)

    def play(self, kind):
        data = tempfile.mkdtemp(prefix="faults-%s-" % kind)
        self.addCleanup(shutil.rmtree, data, True)
        for name in os.listdir(self.template):
            if name not in FRESH_ICONS:   # fetched again, under the fault, by the more-games screen
                shutil.copy(os.path.join(self.template, name), data)
        with FaultServer("--port", self.port, "--fault", kind) as server:
            run = Run(data, server.url)
            try:
                # Start-up: both documents are asked for under the fault.
                run.until("the title", lambda: run.game.scene().get("scene") == "IntroScene")
                self.assertGreaterEqual(server.status()["requests"], 2)
                # The title for five simulated minutes: the update check asks again.
                for _ in range(10):
                    run.game.step(30)
                if kind in HELD:
                    self.assertGreaterEqual(server.held_open(), 1, "frames waited for the held answer")
                run.until("the more-games button", lambda: run.game.find_shown(MORE))
                run.game.tap_node(run.game.find_shown(MORE))
                run.until("the more-games screen", lambda: run.game.find_shown(CLOSE))
                for _ in range(10):
                    run.game.step(30)
                if kind in HELD:
                    self.assertGreaterEqual(server.held_open(), 1, "frames waited for the held answer")
                self.assertTrue(run.game.find_shown(CLOSE), "the more-games screen is still open")
                settings = run.game.settings()
            finally:
                status = run.quit()
            errors = run.errors()
            lines = list(server.lines)
        return data, status, errors, lines, settings

    def test_every_kind_at_start_on_the_title_and_on_the_more_games_screen(self):
        good_remote = read(os.path.join(self.template, REMOTE))
        good_stealth = read(os.path.join(self.template, STEALTH))
        for kind in faultserver.KINDS:
            with self.subTest(kind=kind):
                data, status, errors, lines, settings = self.play(kind)
                self.assertEqual(status, 0, errors[-3000:])
                for mark in SANITIZER_MARKS:
                    self.assertNotIn(mark, errors)
                log = "\n".join(lines)
                self.assertIn("/pics/icon_example", log, "the more-games screen asked for its pictures")
                if kind not in HELD:
                    # Asked again from the title (at least start-up pair, retry and a later check).
                    self.assertGreaterEqual(log.count("/plcollect/config/"), 4, log)
                if kind in HANDLED:
                    self.assertIn(HANDLED[kind], errors)
                remote, stealth = read(os.path.join(data, REMOTE)), read(os.path.join(data, STEALTH))
                document_timestamp(remote)
                document_timestamp(stealth)
                if kind == "future":
                    # A larger edition number is a newer edition: taken, and kept valid.
                    self.assertEqual(document_timestamp(remote), faultserver.FUTURE_TIMESTAMP)
                    self.assertEqual(settings["configTimeStamp"], str(faultserver.FUTURE_TIMESTAMP))
                else:
                    self.assertEqual(remote, good_remote)
                    self.assertEqual(stealth, good_stealth)
                self.assertEqual(glob.glob(os.path.join(data, "*_tmp.xml")), [])
                for picture in glob.glob(os.path.join(data, "*.png")) + glob.glob(os.path.join(data, "*.jpg")):
                    self.assertTrue(png_ok(read(picture)), picture)

    def test_a_first_start_under_cycle_keeps_only_valid_copies(self):
        # No copies yet: the shipped one stands until a good answer comes.
        data = tempfile.mkdtemp(prefix="faults-first-")
        self.addCleanup(shutil.rmtree, data, True)
        # Answers held open would stop the asking; the other kinds, a good one among them.
        cycle = "refuse,truncate,none,500,garbage,html,huge,old,future"
        with FaultServer("--fault", "cycle", "--cycle", cycle) as server:
            run = Run(data, server.url, seed=11)
            try:
                run.until("the title", lambda: run.game.scene().get("scene") == "IntroScene")
                run.until("the more-games button", lambda: run.game.find_shown(MORE))
                run.game.tap_node(run.game.find_shown(MORE))
                run.until("the more-games screen", lambda: run.game.find_shown(CLOSE))
                for _ in range(40):
                    run.game.step(30)
            finally:
                status = run.quit()
            kinds = {line.rsplit(" ", 1)[1] for line in server.lines}
        errors = run.errors()
        self.assertEqual(status, 0, errors[-3000:])
        for mark in SANITIZER_MARKS:
            self.assertNotIn(mark, errors)
        self.assertEqual(kinds, set(cycle.split(",")))
        for name in (REMOTE, STEALTH):
            if os.path.exists(os.path.join(data, name)):
                document_timestamp(read(os.path.join(data, name)))
        self.assertEqual(glob.glob(os.path.join(data, "*_tmp.xml")), [])
        for picture in glob.glob(os.path.join(data, "*.png")) + glob.glob(os.path.join(data, "*.jpg")):
            self.assertTrue(png_ok(read(picture)), picture)

    def test_an_older_edition_after_the_future_one_is_refused(self):
        data, status, errors, _, _ = self.play("future")
        self.assertEqual(status, 0, errors[-3000:])
        future = read(os.path.join(data, REMOTE))
        with FaultServer("--port", self.port) as server:
            run = Run(data, server.url)
            try:
                run.until("the title", lambda: run.game.scene().get("scene") == "IntroScene")
                run.until("the regular document's answer", lambda: "plcollectv2_android" in "\n".join(server.lines))
                run.game.step(5)
            finally:
                status = run.quit()
        self.assertEqual(status, 0, run.errors()[-3000:])
        self.assertIn("document (timestamp 1000) is not newer than the stored one", run.errors())
        self.assertEqual(read(os.path.join(data, REMOTE)), future)


if __name__ == "__main__":
    unittest.main()
