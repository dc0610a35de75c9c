#!/usr/bin/env python3
"""A promotion server that misbehaves on purpose, for play and tests (127.0.0.1 only).

It serves what the game asks its promotion server for, as scripts/promo-server
does (a regular document newer than the shipped one, a stealth document, the
pictures both name, and the push big-ad picture), and breaks the answers:

  refuse    reads the request, then resets the connection without an answer
  stall     reads the request and never answers (holds the connection open)
  trickle   the right answer, one byte about every second
  truncate  a Content-Length for the whole answer, half of it, then close
  500       an error status with a short page
  garbage   status 200 with random bytes
  html      status 200 with an HTML page (a captive portal, a proxy's notice)
  huge      status 200 with 50 MB, streamed without a Content-Length
  old       a valid document whose timestamp is older than the shipped copy's
  future    a valid document with a timestamp far ahead (2000000000)
  none      the right answer

(old and future change documents only; pictures are served as they are.)

  faultserver.py [--port 0] [--fault KIND|cycle|none] [--path GLOB=KIND ...] [--cycle KIND,...]

--fault cycle gives each request the next kind in the list above (round robin,
"none" left out; --cycle names other kinds and their order); --path gives the requests whose path matches GLOB (shell
pattern on the path without its query, first match wins) their own kind or
cycle. The first line on stdout is exactly "faultserver: listening on
127.0.0.1:N"; then one line per request: "faultserver: GET PATH fault KIND".
GET /faultserver/status answers (never faulted, not logged) with JSON: the
requests seen, and how many answers are being held open right now, by kind.
"""
import argparse
import fnmatch
import http.server
import json
import os
import queue
import random
import re
import socket
import struct
import sys
import threading
import types
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
KINDS = ["refuse", "stall", "trickle", "truncate", "500", "garbage", "html", "huge", "old", "future"]
HUGE_BYTES = 50 * 1024 * 1024
FUTURE_TIMESTAMP = 2000000000
REGULAR = re.compile(r"/plcollect/config/(android|Amazon)/plcollectv2_(android|amazon)(_[\w.\-]+)?\.xml")
STEALTH = re.compile(r"/plcollect/config/(android|Amazon)/plcollectv2_stealth_(android|amazon)(_[\w.\-]+_?)?\.xml")
PICTURE = re.compile(r"/(pics/[\w.\-]+|plcollect/plcollect_bigad_[\w.\-]+)\.(png|jpg|jpeg)")
HTML_PAGE = (b"<!DOCTYPE html>\n<html><head><title>Sign in to the network</title></head>\n"
             b"<body><h1>Welcome</h1><p>Please accept the terms to continue.<br>"
             b"<a href=\"/login\">Continue</a></p></body></html>\n")


def load_promo_server():
    """The documents and pictures of scripts/promo-server, reused as they are."""
    path = os.path.join(ROOT, "scripts", "promo-server")
    module = types.ModuleType("promo_server")
    module.__file__ = path
    with open(path, encoding="utf-8") as f:
        exec(compile(f.read(), path, "exec"), module.__dict__)   # not __main__: its server does not start
    return module


PROMO = load_promo_server()


def shipped_timestamp():
    with open(PROMO.SHIPPED, encoding="utf-8") as f:
        found = re.search(r"<timestamp>(\d+)</timestamp>", f.read())
    return int(found.group(1)) if found else 0


def picture(name):
    """A real PNG for any picture name: big-ad size for big ads, icon size otherwise."""
    stem = re.sub(r"-sd(?=\.\w+$)", "", name.rsplit("/", 1)[-1])
    rgb = tuple(zlib.crc32(stem.encode()) >> shift & 0xFF for shift in (16, 8, 0))
    return PROMO.png(320, 150, rgb) if "bigad" in stem else PROMO.png(64, 64, rgb)


class Faults:
    """The kind each request gets, the log, and the answers held open."""

    def __init__(self, default, paths, timestamp, cycle=None):
        self.default = default
        self.cycle = cycle or KINDS
        self.paths = paths            # [(glob, kind)]
        self.timestamp = timestamp
        self.lock = threading.Lock()
        self.turn = 0
        self.requests = 0
        self.open = {}
        self.stopping = threading.Event()
        # A reader that never empties our stdout must not stop the answers:
        # lines go through a queue to one writer thread, and past its bound
        # they are dropped.
        self.lines = queue.Queue(maxsize=10000)
        threading.Thread(target=self._write_lines, daemon=True).start()

    def log(self, line):
        try:
            self.lines.put_nowait(line)
        except queue.Full:
            pass

    def _write_lines(self):
        while True:
            line = self.lines.get()
            sys.stdout.write(line + "\n")
            sys.stdout.flush()

    def choose(self, path):
        kind = self.default
        for pattern, wanted in self.paths:
            if fnmatch.fnmatchcase(path, pattern):
                kind = wanted
                break
        with self.lock:
            self.requests += 1
            if kind == "cycle":
                kind = self.cycle[self.turn % len(self.cycle)]
                self.turn += 1
        return kind

    def holding(self, kind, delta):
        with self.lock:
            self.open[kind] = self.open.get(kind, 0) + delta
            if not self.open[kind]:
                del self.open[kind]

    def status(self):
        with self.lock:
            return {"requests": self.requests, "open": dict(self.open)}


def make_handler(faults, base):
    def body_for(path, kind):
        """(content type, bytes) of the well-formed answer, with old/future applied; None: not ours."""
        stamp = faults.timestamp
        if kind == "old":
            stamp = max(0, shipped_timestamp() - 100)
        elif kind == "future":
            stamp = FUTURE_TIMESTAMP
        if REGULAR.fullmatch(path):
            return "text/xml", PROMO.regular_document(base, stamp, 0).encode()
        if STEALTH.fullmatch(path):
            # Newer than the regular one, as the swap of a push offer needs.
            return "text/xml", PROMO.stealth_document(base, stamp if kind in ("old", "future") else stamp + 5000).encode()
        if PICTURE.fullmatch(path):
            return "image/png", picture(path)
        return None

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, fmt, *args):
            pass

        def do_GET(self):
            path = self.path.split("?", 1)[0]
            if path == "/faultserver/status":
                self.answer(200, "application/json", json.dumps(faults.status()).encode())
                return
            kind = faults.choose(path)
            faults.log("faultserver: GET %s fault %s" % (self.path, kind))
            found = body_for(path, kind)
            if found is None:
                self.answer(404, "text/plain", b"not found\n")
                return
            kind_of_body, body = found
            try:
                getattr(self, "fault_" + kind, lambda: self.answer(200, kind_of_body, body))()
            except (BrokenPipeError, ConnectionResetError, socket.timeout):
                pass   # the game gave up first: that is its business
            self.close_connection = True

        def answer(self, status, content_type, body, length=None):
            self.send_response(status)
            self.send_header("Content-Type", content_type)
            if length is not False:
                self.send_header("Content-Length", str(len(body) if length is None else length))
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(body)
            self.wfile.flush()

        def hold(self, kind, each, seconds=0.5):
            """Calls each() every `seconds` until it returns False, the client leaves or the server stops."""
            faults.holding(kind, +1)
            try:
                self.connection.settimeout(seconds)
                while not faults.stopping.is_set():
                    try:
                        if self.connection.recv(1, socket.MSG_PEEK) == b"":
                            return   # the client closed its side
                    except socket.timeout:
                        pass
                    if each is not None and not each():
                        return
            finally:
                faults.holding(kind, -1)

        def fault_refuse(self):
            # SO_LINGER 0: the close sends a reset instead of an orderly end.
            self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            self.connection.close()

        def fault_stall(self):
            self.hold("stall", None)

        def fault_trickle(self):
            path = self.path.split("?", 1)[0]
            content_type, body = body_for(path, "none")
            head = ("HTTP/1.1 200 OK\r\nContent-Type: %s\r\nContent-Length: %d\r\nConnection: close\r\n\r\n" %
                    (content_type, len(body))).encode()
            rest = iter(head + body)

            def one_byte():
                byte = next(rest, None)
                if byte is None:
                    return False
                self.wfile.write(bytes([byte]))
                self.wfile.flush()
                return True
            self.hold("trickle", one_byte, seconds=1.0)

        def fault_truncate(self):
            path = self.path.split("?", 1)[0]
            content_type, body = body_for(path, "none")
            self.answer(200, content_type, body[: len(body) // 2], length=len(body))

        def fault_500(self):
            self.answer(500, "text/html", b"<html><body><h1>500 Internal Server Error</h1></body></html>\n")

        def fault_garbage(self):
            path = self.path.split("?", 1)[0]
            content_type, _ = body_for(path, "none")
            self.answer(200, content_type, random.randbytes(4096))

        def fault_html(self):
            self.answer(200, "text/html", HTML_PAGE)

        def fault_huge(self):
            # No Content-Length: the client cannot refuse it before reading.
            faults.holding("huge", +1)
            try:
                self.answer(200, "text/xml", b"", length=False)
                block = b"<?xml version=\"1.0\"?>\n<plcollect>" + b" " * (65536 - 33)
                sent = 0
                while sent < HUGE_BYTES and not faults.stopping.is_set():
                    chunk = block if sent == 0 else b" " * 65536
                    self.wfile.write(chunk[: HUGE_BYTES - sent])
                    sent += len(chunk)
                self.wfile.flush()
            finally:
                faults.holding("huge", -1)

    return Handler


def parse_kind(text, allow_cycle=True):
    if text in KINDS or text == "none" or (allow_cycle and text == "cycle"):
        return text
    raise argparse.ArgumentTypeError("unknown fault %r (one of: %s, none, cycle)" % (text, ", ".join(KINDS)))


def parse_path(text):
    glob, sep, kind = text.rpartition("=")
    if not sep or not glob:
        raise argparse.ArgumentTypeError("--path wants GLOB=KIND, got %r" % text)
    return glob, parse_kind(kind)


def parse_cycle(text):
    return [parse_kind(kind, allow_cycle=False) for kind in text.split(",")]


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--port", type=int, default=0, help="port on 127.0.0.1 (0: a free one)")
    parser.add_argument("--bind", default="127.0.0.1", help="only 127.0.0.1 is accepted")
    parser.add_argument("--fault", type=parse_kind, default="none", help="kind for every request, or cycle")
    parser.add_argument("--path", type=parse_path, action="append", default=[], metavar="GLOB=KIND",
                        help="kind for the paths matching GLOB (repeatable, first match wins)")
    parser.add_argument("--cycle", type=parse_cycle, default=None, metavar="KIND,KIND,...",
                        help="the kinds cycle goes through, in this order (default: all but none)")
    parser.add_argument("--timestamp", type=int, default=1000, help="timestamp of the regular document")
    args = parser.parse_args(argv)
    if args.bind != "127.0.0.1":
        parser.error("refusing to listen on %s: 127.0.0.1 only" % args.bind)
    if not 0 <= args.port <= 65535:
        parser.error("--port must be from 0 to 65535")

    faults = Faults(args.fault, args.path, args.timestamp, args.cycle)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", args.port), None)
    server.daemon_threads = True
    port = server.server_address[1]
    server.RequestHandlerClass = make_handler(faults, "http://127.0.0.1:%d/" % port)
    sys.stdout.write("faultserver: listening on 127.0.0.1:%d\n" % port)
    sys.stdout.flush()
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        faults.stopping.set()
        server.server_close()


if __name__ == "__main__":
    main()
