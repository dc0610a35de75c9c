#!/usr/bin/env python3
"""The soak: the sanitizer build played by a seeded random player through every scene.

    soak.py [--seeds N | --seed S] [--minutes M] [--jobs J] [--fault-server] [--kills N]
    soak.py --replay DIR

Each run is one seed on a fresh data folder, in two launches of the real
binary (--headless --driver 0 --seed S): a first launch on the empty folder
(the first-visit introduction, stop 1, the title's surfaces), then a second
one on the same folder with the stored values a returning player would have
(every stop open, a push offer waiting), which soaks all eight stops, the
more-games screen and every dialog a touch reaches. Each launch ends with
"quit" through the driver, so LeakSanitizer checks the exit.

One line a run (seed, simulated minutes, wall time, scenes reached, crashes,
sanitizer reports, leaks at exit), then a summary line. A run that crashed,
printed a sanitizer report, leaked or missed a scene keeps its folder
(meta.json, commands.jsonl, replies.jsonl, stderr.txt, data/); --replay
sends its commands again to a fresh game and checks every reply is the same.
"""

import argparse
import concurrent.futures
import json
import os
import random
import shutil
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from session import Recorder, Session, merge_settings, scan_stderr  # noqa: E402  (puts tools/driver on the path)
from player import LEVELS, Player  # noqa: E402
from toytown_driver import DriverError, GameExited  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

# What a returning player's folder holds: every stop open, and a push offer
# for a promoted app left by the platform's push receiver, due on the next
# scene change (nothing a touch can post reaches the push offer otherwise).
RETURNING_PLAYER = {
    "Progression": 8,
    "introSequenceDone": True,
    "PLPushNotificationLocalAppId": "examplegarden",
    "PLPushNotificationPushType": "APP_ACTIVE_TYPE",
    "PLPushNotificationShowPushOnNextSceneChange": True,
    "PLPushNotificationPushConfigIsReady": True,
    "PLPushNotificationPushImageIsReady": True,
}

FIRST_TARGETS = ["map introduction", "IntroScene", "ChooseScene", "more-games screen", "settings menu", "Level1",
                 "IntroScene", "parental gate", "privacy page"]
RETURNING_TARGETS = ["push offer", "IntroScene", "slide-up ad", "ChooseScene", "rate prompt"] + LEVELS + [
    "more-games screen", "mailing-list sign-up", "rate prompt", "settings menu", "parental gate", "privacy page"]

# Everything a run must reach.
REQUIRED = ["IntroScene", "ChooseScene"] + LEVELS + [
    "map introduction", "settings menu", "more-games screen", "parental gate", "privacy page",
    "slide-up ad", "mailing-list sign-up", "push offer", "rate prompt"]


def default_binary():
    return os.environ.get("TOYTOWN_BINARY") or os.path.join(ROOT, "build", "test", "toytown")


# Without --promo-server or --fault-server the promotion downloads go to a
# closed port on this machine: they fail at once, nothing leaves the
# machine, and a run replays reply for reply.
NO_SERVER = "http://127.0.0.1:1/"

DEVICES = ["phone-tall", "phone-small", "phone", "tablet", "tablet-retina", "android-hd", "android-fhd"]


def game_args(seed, promotion_server, device=None):
    args = ["--seed", str(seed)]
    if device:
        args += ["--device", device]
    if promotion_server:
        args += ["--promotion-server", promotion_server]
    return args


def session_plan(minutes, targets_first=None, targets_returning=None):
    total = minutes * 60.0
    first = max(15.0, 0.25 * total) if total > 30 else total / 2
    return [
        {"settings": {}, "seconds": first, "targets": targets_first or FIRST_TARGETS, "server": False},
        {"settings": RETURNING_PLAYER, "seconds": total - first, "targets": targets_returning or RETURNING_TARGETS,
         "server": True},
    ]


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def start_promo_server():
    """scripts/promo-server on a free port: documents and pictures the promotion surfaces show."""
    port = free_port()
    process = subprocess.Popen([sys.executable, os.path.join(ROOT, "scripts", "promo-server"), "--port", str(port)],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline:
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            return process, "http://127.0.0.1:%d/" % port
        except OSError:
            time.sleep(0.05)
    process.kill()
    return None, None


def run_seed(job):
    """One run; returns its result dict (and leaves its folder when it failed)."""
    seed, minutes, binary, out_dir, promotion_server, keep = (
        job["seed"], job["minutes"], job["binary"], job["out"], job["promotion_server"], job["keep"])
    folder = tempfile.mkdtemp(prefix="soak-seed%d-" % seed, dir=out_dir)
    data_dir = os.path.join(folder, "data")
    os.makedirs(data_dir)
    stderr_path = os.path.join(folder, "stderr.txt")
    args = game_args(seed, promotion_server, job.get("device"))
    with open(os.path.join(folder, "meta.json"), "w") as f:
        json.dump({"seed": seed, "minutes": minutes, "binary": binary, "args": args,
                   "fault_server": bool(promotion_server)}, f, indent=1)
    recorder = Recorder(folder)
    rng = random.Random(seed)
    tally, reached, crashes, statuses, problems, stuck = {}, set(), 0, [], [], []
    simulated = 0.0
    started = time.monotonic()
    for number, plan in enumerate(session_plan(minutes, job.get("first"), job.get("returning"))):
        merge_settings(data_dir, plan["settings"])
        launch_args = list(args)
        server = None
        if plan["server"] and job.get("promo_server") and not promotion_server:
            server, url = start_promo_server()
            if url:
                launch_args += ["--promotion-server", url]
        elif not promotion_server:
            launch_args += ["--promotion-server", NO_SERVER]
        recorder.marker({"soak": "launch", "session": number, "settings": plan["settings"], "args": launch_args})
        session = None
        try:
            session = Session.start(binary, launch_args, data_dir, stderr_path, recorder)
            spells = sum(3.0 if t in LEVELS else 0.4 for t in plan["targets"])
            dwell = max(2.0, min(60.0, plan["seconds"] / (1.6 * spells)))
            player = Player(session, rng, plan["targets"], plan["seconds"], dwell, tally)
            player.play()
            reached |= player.reached
            stuck += ["launch %d: %s" % (number, what) for what in player.stuck]
            simulated += session.time
            status = session.finish()
            statuses.append(status)
            if status != 0:
                crashes += 1
                problems.append("launch %d exited with status %s" % (number, status))
        except GameExited as error:
            crashes += 1
            simulated += session.time if session else 0.0
            problems.append("launch %d: %s" % (number, str(error).splitlines()[0]))
            if session:
                reached |= getattr(player, "reached", set())
                session.kill()
            break
        except DriverError as error:
            crashes += 1
            problems.append("launch %d: driver: %s" % (number, error))
            if session:
                session.kill()
            break
        finally:
            if server:
                server.kill()
                server.wait()
        recorder.marker({"soak": "exit", "session": number})
    recorder.close()
    reports, leaks = scan_stderr(stderr_path)
    required = job.get("require") or REQUIRED
    missed = [name for name in required if name not in reached]
    failed = bool(crashes or reports or leaks or missed or stuck)
    result = {
        "seed": seed, "device": job.get("device"), "minutes": simulated / 60.0, "wall": time.monotonic() - started,
        "reached": [name for name in REQUIRED if name in reached] + sorted(reached - set(REQUIRED)),
        "required": len(required),
        "missed": missed, "stuck": stuck, "crashes": crashes, "reports": reports, "leaks": leaks, "problems": problems,
        "requests": recorder.count, "seconds_by_surface": tally,
        "folder": folder if (failed or keep) else None,
    }
    with open(os.path.join(folder, "result.json"), "w") as f:
        json.dump(result, f, indent=1)
    if not failed and not keep:
        shutil.rmtree(folder, ignore_errors=True)
    return result


def run_line(r):
    line = ("[%s] " % r["device"] if r.get("device") else "") + "seed %d: %.1f simulated min, %.0f s wall, scenes %d/%d reached: %s; crashes %d, sanitizer reports %d, leaks %d" % (
        r["seed"], r["minutes"], r["wall"], r["required"] - len(r["missed"]), r["required"],
        ", ".join(r["reached"]), r["crashes"], len(r["reports"]), r["leaks"])
    if r["missed"]:
        line += "; missed: " + ", ".join(r["missed"])
    if r["stuck"]:
        line += "; steering stuck %d times, first: %s" % (len(r["stuck"]), r["stuck"][0])
    if r["problems"]:
        line += "; " + "; ".join(r["problems"])
    if r["reports"]:
        line += "; first report: " + r["reports"][0].strip()
    if r["folder"]:
        line += "; kept " + r["folder"]
    return line


def start_fault_server():
    script = os.path.join(ROOT, "tools", "faultserver", "faultserver.py")
    if not os.path.exists(script):
        print("soak: %s is missing; --fault-server skipped" % os.path.relpath(script, ROOT), flush=True)
        return None, None
    process = subprocess.Popen([sys.executable, script, "--port", "0", "--fault", "cycle"], stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, text=True)
    line = process.stdout.readline().strip()
    prefix = "faultserver: listening on 127.0.0.1:"
    if not line.startswith(prefix):
        process.kill()
        print("soak: the fault server did not start (%r); --fault-server skipped" % line, flush=True)
        return None, None
    url = "http://127.0.0.1:%s/" % line[len(prefix):]
    print("soak: fault server at %s" % url, flush=True)
    return process, url


def run_kills(count):
    binary = os.path.join(ROOT, "build", "test", "tests", "crash_tests")
    if not os.path.exists(binary):
        print("soak: no %s; --kills skipped" % os.path.relpath(binary, ROOT), flush=True)
        return True
    env = dict(os.environ, TOYTOWN_KILLS=str(count))
    print("soak: %d kills: TOYTOWN_KILLS=%d %s" % (count, count, os.path.relpath(binary, ROOT)), flush=True)
    status = subprocess.call([binary], env=env)
    print("soak: kills %s" % ("passed" if status == 0 else "FAILED (status %d)" % status), flush=True)
    return status == 0


def replay(folder):
    """Sends a kept run's commands to a fresh game; compares every reply; 0 when identical and clean."""
    with open(os.path.join(folder, "meta.json")) as f:
        meta = json.load(f)
    with open(os.path.join(folder, "commands.jsonl")) as f:
        lines = [line.rstrip("\n") for line in f if line.strip()]
    with open(os.path.join(folder, "replies.jsonl")) as f:
        recorded = [line.strip() for line in f]
    work = tempfile.mkdtemp(prefix="soak-replay-", dir=folder)
    data_dir = os.path.join(work, "data")
    os.makedirs(data_dir)
    stderr_path = os.path.join(work, "stderr.txt")
    binary = os.environ.get("TOYTOWN_BINARY") or meta["binary"]
    session, index, differences, first_difference, crashed, launch_number = None, 0, 0, None, None, 0
    sink = Recorder(work)
    servers = []
    for line in lines:
        fields = json.loads(line)
        if fields.get("soak") == "launch":
            launch_number = fields.get("session", 0)
            merge_settings(data_dir, fields.get("settings"))
            launch_args = fields.get("args", meta["args"])
            if "--promotion-server" in launch_args and NO_SERVER not in launch_args and not meta.get("fault_server"):
                # The run's own promotion server: a new one, on a new port.
                server, url = start_promo_server()
                servers.append(server)
                launch_args = launch_args[:launch_args.index("--promotion-server")] + ["--promotion-server", url]
            session = Session.start(binary, launch_args, data_dir, stderr_path, sink)
            continue
        if fields.get("soak") == "exit":
            if session is not None:
                session.disconnect()
                status = session._process.wait(timeout=120)
                session._stderr_file.close()
                if status != 0:
                    crashed = "exit status %s" % status
                session = None
            continue
        try:
            digest = session.send_line(line)
        except GameExited as error:
            digest = "gone"
            crashed = str(error).splitlines()[0]
        sink.request(line, digest)
        expected = recorded[index] if index < len(recorded) else None
        if digest != expected:
            differences += 1
            if first_difference is None:
                first_difference = (index, line, launch_number)
        index += 1
        if digest == "gone":
            if session is not None:
                session.kill()
            session = None
            if expected == "gone":
                break
    sink.close()
    for server in servers:
        if server:
            server.kill()
            server.wait()
    reports, leaks = scan_stderr(stderr_path)
    same = differences == 0 and index == len(recorded)
    print("replay of seed %s: %d requests sent, %s; crashes %s, sanitizer reports %d, leaks %d; output in %s" % (
        meta["seed"], index,
        "every reply identical" if same else "%d replies differ, the first at request %d (launch %d): %s" % (
            differences, first_difference[0] + 1 if first_difference else index,
            first_difference[2] if first_difference else launch_number,
            first_difference[1] if first_difference else "(fewer requests)"),
        crashed or "none", len(reports), leaks, work))
    for report in reports[:5]:
        print("  " + report)
    return 0 if same else 1


def main(argv=None):
    parser = argparse.ArgumentParser(description="Random-input soak of the sanitizer build through every scene.")
    parser.add_argument("--seeds", type=int, default=10, help="runs with seeds 1..N (default 10)")
    parser.add_argument("--seed", type=int, action="append", help="run this seed (repeatable); overrides --seeds")
    parser.add_argument("--first-seed", type=int, default=1, help="first seed of --seeds (default 1)")
    parser.add_argument("--minutes", type=float, default=30.0, help="simulated minutes a run (default 30)")
    parser.add_argument("--jobs", type=int, default=1, help="runs at once (default 1)")
    parser.add_argument("--fault-server", action="store_true", help="promotion downloads from the fault server")
    parser.add_argument("--promo-server", action="store_true",
                        help="the returning player's launch downloads from a scripts/promo-server of its own")
    parser.add_argument("--kills", type=int, default=0, help="also run the crash-safety test with N kills")
    parser.add_argument("--replay", metavar="DIR", help="replay a kept run folder and check its replies")
    parser.add_argument("--out", default=os.path.join(ROOT, "build", "soak"), help="where run folders go")
    parser.add_argument("--keep", action="store_true", help="keep every run's folder, not only failed ones")
    parser.add_argument("--binary", default=None, help="the game (default: build/test/toytown)")
    parser.add_argument("--targets", default=None,
                        help="comma-separated targets of the second launch (a short run steering through a few)")
    parser.add_argument("--device", default=None,
                        help="the frame (a --device name of the game), or \"all\": seed by seed through every one")
    parser.add_argument("--require", default=None,
                        help="comma-separated scenes a run must reach (default: every scene a touch can reach)")
    options = parser.parse_args(argv)

    if options.replay:
        return replay(options.replay)

    binary = options.binary or default_binary()
    if not os.path.exists(binary):
        print("soak: no game binary at %s" % binary, file=sys.stderr)
        return 2
    os.makedirs(options.out, exist_ok=True)
    seeds = options.seed or list(range(options.first_seed, options.first_seed + options.seeds))
    server, url = (None, None)
    if options.fault_server:
        server, url = start_fault_server()
    returning = options.targets.split(",") if options.targets else None
    jobs = [{"seed": s, "minutes": options.minutes, "binary": binary, "out": options.out, "promotion_server": url,
             "keep": options.keep, "returning": returning, "promo_server": options.promo_server,
             "require": options.require.split(",") if options.require else REQUIRED,
             "device": DEVICES[s % len(DEVICES)] if options.device == "all" else options.device} for s in seeds]
    started = time.monotonic()
    results = []
    try:
        with concurrent.futures.ProcessPoolExecutor(max_workers=max(1, options.jobs)) as pool:
            for result in pool.map(run_seed, jobs):
                print(run_line(result), flush=True)
                results.append(result)
    finally:
        if server:
            server.kill()
            server.wait()
    if results:
        total = {}
        for r in results:
            for name, seconds in r["seconds_by_surface"].items():
                total[name] = total.get(name, 0.0) + seconds
        print("soak: simulated minutes on screen, all runs: " + ", ".join(
            "%s %.1f" % (name, total.get(name, 0.0) / 60.0) for name in REQUIRED if name != "privacy page"), flush=True)
    kills_ok = run_kills(options.kills) if options.kills else True
    failed = [r for r in results if r["crashes"] or r["reports"] or r["leaks"] or r["missed"] or r["stuck"]]
    print("soak: %d runs, %.1f simulated min, %.0f s wall; crashes %d, sanitizer reports %d, leaks %d, "
          "runs missing a scene %d, runs stuck %d; %s" % (
              len(results), sum(r["minutes"] for r in results), time.monotonic() - started,
              sum(r["crashes"] for r in results), sum(len(r["reports"]) for r in results),
              sum(r["leaks"] for r in results), sum(1 for r in results if r["missed"]),
              sum(1 for r in results if r["stuck"]), "clean" if not failed and kills_ok else "FAILED"), flush=True)
    return 0 if not failed and kills_ok else 1


if __name__ == "__main__":
    sys.exit(main())
