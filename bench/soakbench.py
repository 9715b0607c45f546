"""Runs the soak benchmark: the program (Release build) under a virtual
display against a simulated plant of N equipment of every kind and firmware
profile, for M minutes, with a bounded chaos script through the simulators'
control interface (every fault kind of the simulator, one every few seconds,
and log and history synchronisations started from the panels as a user
starts them). Samples the program every 30 s (resident memory, heap in use,
open descriptors, CPU, the longest event-loop gap, panels showing live
figures), prints a SUMMARY-so-far line every 10 minutes and, at the end,
checks that every panel came back to live figures after its last fault and
compares every local day log and totals file with the simulators' trees.

Run through bench/soak, which builds the program and the measuring aid
(bench/soakprobe.cpp, loaded with LD_PRELOAD) first:

    bench/soak                       # 200 equipment, 60 minutes
    bench/soak 500 --minutes 20
    bench/soak 50 --minutes 8 --round 60     # the 5-minute round every 60 s
    bench/soak 200 --program OTHER/KalmoDataControl

Exit status: 0 when every check passed; 1 on a crash of the program, a
damaged file or a panel that did not come back; 2 when the run could not be
set up.
"""

import argparse
import datetime
import json
import math
import os
import random
import re
import resource
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import typing

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, HERE)
from runbench import PER_SIMULATOR, PYTHON, Simulator, expand, scaled  # noqa: E402

PLANT = "SOAK"
PROGRAM_ROUND_S = 300          # the panels' own day-log round
RECOVERY_LIMIT_S = 20.0        # a panel shows live figures again this long after its fault at most (unless its kind allows more)
SETTLE_S = 90                  # no fault in the last seconds of a run
SUMMARY_EVERY_S = 600
WARM_UP_S = 600                # growth is measured after the first 10 minutes
LIVE_WAIT_S = 120              # at the start, for every panel to show live figures
LOCAL_LOG = re.compile(r"^(DP_\d{4}_\d{2}_\d{2}|TOTALS_\d{4})\.log$")
ROUND_WINDOW_S = 30            # a round's gaps and descriptors are those of this window after its tick


class SoakSimulator(Simulator):
    """A simulator whose FTP trees stay in a folder of the soak's own, so that
    the local copies can be compared with them at the end."""

    def __init__(self, plant_path, workdir):
        self.proc = subprocess.Popen(
            [PYTHON, os.path.join(ROOT, "tools/sim/kdcsim.py"), "--plant", plant_path, "--workdir", workdir,
             "--exit-on-stdin-eof"],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.workdir = workdir
        self.equipment = []
        self.control = None
        self.sock = None

    def connection(self):
        """A control connection of its own (a restart answers only once the
        equipment is back)."""
        s = socket.create_connection(self.control, timeout=30)
        return s, s.makefile("r")


def soak_plant(base, size):
    """The benchmark's plant mix scaled to `size`, with FTP on every inverter."""
    d = scaled(base, size)
    for e in d["equipment"]:
        e["ftp"] = e.get("kind", "inverter") in ("inverter", "ixo")
    return d


class Fault(typing.NamedTuple):
    """One kind of fault of the chaos: the simulator's control commands that
    set it and clear it on one equipment ({id}), how long it lasts (0: the
    commands are the whole fault), the kinds of equipment it applies to
    (None: all), whether a synchronisation is started during it, and how
    long after its end the panel may take to show live figures again."""
    name: str
    on: list
    off: list
    secs: float = 15
    kinds: tuple = None
    sync: bool = False
    recovery_s: float = RECOVERY_LIMIT_S


INVERTERS = ("inverter", "ixo")
FTP_FAULT_S = 40


def ftp_fault(name, on, off):
    """A fault of an inverter's FTP server, with a synchronisation started
    during it."""
    return Fault(name, on, off, secs=FTP_FAULT_S, kinds=INVERTERS, sync=True)


# Every fault the chaos sets, in turn; a new switch of the simulator is one
# more row.
FAULTS = [
    Fault("restart", ["restart {id} 3000"], [], secs=0),
    Fault("stop", ["stop {id}"], ["start {id}"], secs=10),
    Fault("refuse", ["fault {id} refuse on"], ["fault {id} refuse off"], secs=10),
    Fault("delay", ["fault {id} delay 800"], ["fault {id} delay 0"]),
    Fault("lag", ["fault {id} lag 2500"], ["fault {id} lag 0"]),
    Fault("serial", ["fault {id} serial 1500"], ["fault {id} serial 0"]),
    Fault("queue", ["fault {id} serial 1500", "fault {id} queue 1"],
          ["fault {id} queue 0", "fault {id} serial 0"]),
    Fault("strict_protocol", ["fault {id} strict_protocol on"], ["fault {id} strict_protocol off"]),
    Fault("reply_id", ["fault {id} reply_id 1"], ["fault {id} reply_id echo"]),
    Fault("silent", ["fault {id} silent on"], ["fault {id} silent off"]),
    Fault("exception", ["fault {id} exception 0 1010 4"], ["fault {id} exception off"]),
    Fault("resize", ["fault {id} resize 0 1010 2"], ["fault {id} resize off"]),
    Fault("split", ["fault {id} split 5"], ["fault {id} split 0"]),
    Fault("coalesce", ["fault {id} coalesce on"], ["fault {id} coalesce off"]),
    Fault("close_after", ["fault {id} close_after 3"], ["fault {id} close_after 0"]),
    # reads over 125 registers refused; the clock and update writes refused
    Fault("conforming", ["fault {id} conforming on"], ["fault {id} conforming off"]),
    Fault("clock_exception", ["fault {id} clock_exception 4"], ["fault {id} clock_exception off"]),
    Fault("update_exception", ["fault {id} update_exception 6"], ["fault {id} update_exception off"]),
    # transaction ids of the device's own counter
    Fault("own_ids", ["fault {id} reply_id own"], ["fault {id} reply_id echo"]),
    # the connection dropped, and every new one reset at accept
    Fault("reset_accept", ["fault {id} reset_accept on", "restart {id} 100"], ["fault {id} reset_accept off"]),
    # the path dies under the connection, long enough for TIMEOUT to show:
    # the panel gives the connection up after 30 s of TIMEOUT and opens a
    # new one
    Fault("half_open", ["fault {id} half_open on"], ["fault {id} half_open off"], secs=12,
          recovery_s=RECOVERY_LIMIT_S + 30),
    Fault("registers", ["set {id} 1001 0x0003", "set {id} 8 0x0144"], ["unset {id}"], kinds=INVERTERS),
    Fault("registers", ["set {id} 126 0x0400", "set {id} 3 0x8000"], ["unset {id}"], kinds=("tvo",)),
    Fault("registers", ["set {id} 20 0x6400"], ["unset {id}"], kinds=("stringbox",)),
    ftp_fault("ftp_drop", ["fault {id} ftp_drop 2000"], ["fault {id} ftp_drop off"]),
    ftp_fault("ftp_stall", ["fault {id} ftp_stall_ms 25000", "fault {id} ftp_stall 1000"],
              ["fault {id} ftp_stall off", "fault {id} ftp_stall_ms 0"]),
    ftp_fault("missing_day", ["fault {id} missing_day yesterday"], ["fault {id} missing_day off"]),
    ftp_fault("ftp_refuse", ["fault {id} ftp_refuse on"], ["fault {id} ftp_refuse off"]),
    ftp_fault("ftp_busy", ["fault {id} ftp_busy on"], ["fault {id} ftp_busy off"]),
    ftp_fault("ftp_drop_list", ["fault {id} ftp_drop_list 100"], ["fault {id} ftp_drop_list off"]),
    ftp_fault("ftp_stall_list", ["fault {id} ftp_stall_ms 25000", "fault {id} ftp_stall_list 50"],
              ["fault {id} ftp_stall_list off", "fault {id} ftp_stall_ms 0"]),
    # SIZE announcing less than the file holds, and a download that never ends
    ftp_fault("ftp_size", ["fault {id} ftp_size 100"], ["fault {id} ftp_size off"]),
    ftp_fault("ftp_endless", ["fault {id} ftp_endless on"], ["fault {id} ftp_endless off"]),
    # a listed name no local file can have (longer than the file system takes)
    ftp_fault("ftp_list_extra", ["fault {id} ftp_list_extra DP_%s.log" % ("9" * 300)], ["fault {id} ftp_list_extra off"]),
]


def switches_used(table):
    """The simulator's fault switches that the table sets."""
    return {c.split()[2] for f in table for c in f.on if c.startswith("fault ")}


class Program:
    """The program under the virtual display, with the measuring aid."""

    def __init__(self, args, home, display):
        self.home = home
        self.probe_path = os.path.join(home, "probe.log")
        open(self.probe_path, "w").close()
        env = dict(os.environ)
        for var, sub in (("HOME", ""), ("XDG_CONFIG_HOME", "config"), ("XDG_DATA_HOME", "data"),
                         ("XDG_CACHE_HOME", "cache"), ("XDG_RUNTIME_DIR", "run")):
            env[var] = os.path.join(home, sub) if sub else home
        env.update(DISPLAY=display, QT_QPA_PLATFORM="xcb", LD_PRELOAD=args.probe, KDC_SOAK_PROBE=self.probe_path,
                   # the debug lines of hundreds of panels would fill the disk; warnings stay
                   QT_LOGGING_RULES="*.debug=false")
        limit = args.fd_limit

        def lower_fd_limit():
            soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
            want = limit if hard == resource.RLIM_INFINITY else min(limit, hard)
            resource.setrlimit(resource.RLIMIT_NOFILE, (want, hard))
        self.log = open(os.path.join(home, "program.log"), "w")
        self.proc = subprocess.Popen([args.program], stdin=subprocess.PIPE, stdout=self.log, stderr=self.log,
                                     env=env, cwd=home, preexec_fn=lower_fd_limit if limit else None)
        self.lock = threading.Lock()
        self.probe = open(self.probe_path)
        self.partial = ""

    def send(self, line):
        with self.lock:
            try:
                self.proc.stdin.write((line + "\n").encode())
                self.proc.stdin.flush()
            except (BrokenPipeError, OSError):
                pass

    def lines(self):
        """The probe's new complete lines."""
        self.partial += self.probe.read()
        *done, self.partial = self.partial.split("\n")
        return [l.split() for l in done if l.strip()]

    def alive(self):
        return self.proc.poll() is None

    def fds(self):
        try:
            return len(os.listdir("/proc/%d/fd" % self.proc.pid))
        except OSError:
            return 0

    def rss_kb(self):
        try:
            with open("/proc/%d/status" % self.proc.pid) as f:
                for line in f:
                    if line.startswith("VmRSS:"):
                        return int(line.split()[1])
        except OSError:
            pass
        return 0

    def fd_limit(self):
        """The program's own soft limit of open descriptors."""
        try:
            with open("/proc/%d/limits" % self.proc.pid) as f:
                for line in f:
                    if line.startswith("Max open files"):
                        return line.split()[3]
        except (OSError, IndexError):
            pass
        return "-"

    def cpu_s(self):
        try:
            with open("/proc/%d/stat" % self.proc.pid) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
        except (OSError, IndexError, ValueError):
            return 0.0

    def stop(self):
        if self.alive():
            self.proc.terminate()
            try:
                self.proc.wait(timeout=20)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.log.close()


def start_display():
    """A virtual display of its own; returns (process, ":N")."""
    r, w = os.pipe()
    proc = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
                            pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(w)
    with os.fdopen(r) as f:
        number = f.readline().strip()
    if not number:
        proc.kill()
        sys.exit("soak: the virtual display did not start")
    return proc, ":" + number


class Chaos(threading.Thread):
    """One fault every few seconds on an equipment without one, every kind
    in turn; a synchronisation every few seconds on an inverter panel, as a
    user starts it (logo, then the dialog's button; the dialog closed a
    minute later). Records each fault's end for the recovery figures."""

    def __init__(self, args, sims, members, program, until):
        super().__init__(daemon=True)
        self.args, self.program, self.until = args, program, until
        self.members = members             # (index, equipment dict, simulator)
        self.connections = {id(s): s.connection() for s in sims}
        self.rng = random.Random(args.seed)
        self.kinds = FAULTS
        # every switch the simulator has is set in turn
        if members:
            answer = self.command(members[0][2], "faults %s" % members[0][1]["id"])
            known = set(json.loads(answer[3:])) if answer.startswith("OK ") else set()
            self.unused = sorted(known - switches_used(self.kinds))
        else:
            self.unused = []
        self.faults = []                   # dicts: kind, index, start, end
        self.active = {}                   # index -> (fault record, clear commands, clear time)
        self.closing = []                  # (time, panel index)
        self.syncs = 0
        self.errors = []
        self.stopped = threading.Event()

    def command(self, sim, line):
        sock, reader = self.connections[id(sim)]
        sock.sendall((line + "\n").encode())
        answer = reader.readline().strip()
        if not answer.startswith("OK"):
            self.errors.append("%s -> %s" % (line, answer))
        return answer

    def sync(self, index, history=False):
        self.program.send(("hisram %d" if history else "sync %d") % index)
        self.closing.append((time.time() + 60, index))
        self.syncs += 1

    def run(self):
        turn = 0
        next_fault = time.time() + self.args.fault_every
        next_sync = time.time() + self.args.sync_every
        while not self.stopped.is_set() and time.time() < self.until:
            now = time.time()
            for index, (record, clear, at) in list(self.active.items()):
                if now >= at:
                    sim = self.members[index][2]
                    for c in clear:
                        self.command(sim, c.format(id=self.members[index][1]["id"]))
                    record["end"] = time.time()
                    del self.active[index]
            for at, index in list(self.closing):
                if now >= at:
                    self.program.send("close %d" % index)
                    self.closing.remove((at, index))
            if now >= next_fault:
                next_fault += self.args.fault_every
                self.one_fault(turn)
                turn += 1
            if now >= next_sync:
                next_sync += self.args.sync_every
                inverters = [i for i, e, _ in self.members if e["kind"] in ("inverter", "ixo")]
                if inverters:
                    self.sync(self.rng.choice(inverters), history=self.rng.random() < 0.2)
            self.stopped.wait(0.2)
        self.clear_all()

    def one_fault(self, turn):
        fault = self.kinds[turn % len(self.kinds)]
        free = [m for m in self.members
                if m[0] not in self.active and (fault.kinds is None or m[1]["kind"] in fault.kinds)]
        if not free:
            return
        index, e, sim = self.rng.choice(free)
        record = {"kind": fault.name, "index": index, "start": time.time(), "end": None,
                  "recovery_s": fault.recovery_s}
        for c in fault.on:
            self.command(sim, c.format(id=e["id"]))
        self.faults.append(record)
        if fault.secs:
            self.active[index] = (record, fault.off, time.time() + fault.secs)
        else:
            record["end"] = time.time()
        if fault.sync:
            self.sync(index, history=fault.name == "ftp_drop_list" and self.rng.random() < 0.5)

    def clear_all(self):
        for index, (record, clear, _) in list(self.active.items()):
            sim = self.members[index][2]
            for c in clear:
                self.command(sim, c.format(id=self.members[index][1]["id"]))
            record["end"] = time.time()
        self.active.clear()
        for _, index in self.closing:
            self.program.send("close %d" % index)
        self.closing.clear()


def slope_per_hour(points, after):
    """Least-squares growth per hour of (time, value) points after `after` s."""
    pts = [(t, v) for t, v in points if t >= after]
    if len(pts) < 3:
        return float("nan")
    mt = statistics.fmean(t for t, _ in pts)
    mv = statistics.fmean(v for _, v in pts)
    den = sum((t - mt) ** 2 for t, _ in pts)
    return 3600.0 * sum((t - mt) * (v - mv) for t, v in pts) / den if den else float("nan")


class Record:
    def __init__(self):
        self.samples = []          # dicts
        self.gaps = []             # (time, ms)
        self.flushes = []          # (end time, ms): waits for the disk on the main thread
        self.live_events = {}      # index -> [(time, state)]
        self.fd_points = []        # (time, fds)
        self.sync_refused = 0
        self.chosen_at = None
        self.fd_limit = "-"
        self.steady_from = None    # every panel up (or the wait over): the chaos starts

    def state_at(self, index, t):
        state = 0
        for at, s in self.live_events.get(index, []):
            if at > t:
                break
            state = s
        return state

    def live_from(self, index, t):
        """When panel `index` shows live figures at or after t (None: never)."""
        if self.state_at(index, t):
            return t
        for at, s in self.live_events.get(index, []):
            if at > t and s:
                return at
        return None


def without_flush(rec, gaps):
    """The gaps that no wait for the disk explains (none as long as half the
    gap ended inside it)."""
    out = []
    for at, ms in gaps:
        begin = at - (ms + 20) / 1000.0
        if not any(begin <= end <= at + 0.05 and d >= ms / 2 for end, d in rec.flushes):
            out.append((at, ms))
    return out


def recoveries(faults, rec, end):
    """Per fault kind the recovery times; the faults after which the panel
    never came back (or later than its kind allows, for each panel's last
    fault)."""
    by_kind, failed = {}, []
    last = {}
    for f in faults:
        if f["end"] is not None:
            last[f["index"]] = f
    for f in faults:
        if f["end"] is None:
            continue
        back = rec.live_from(f["index"], f["end"])
        seconds = None if back is None else back - f["end"]
        by_kind.setdefault(f["kind"], []).append(seconds if seconds is not None else float("inf"))
        if last.get(f["index"]) is f and (seconds is None or seconds > f["recovery_s"]):
            failed.append((f, seconds))
    return by_kind, failed


def compare_files(members, config, plant_date):
    """Every local day log and totals file against the simulator's copy.
    Today's log and this year's totals change on the server as the day goes
    on: the local copy is current when it is the server's file up to a later
    line (today's log) or differs only in today's line (totals). A file that
    is the server's cut short is a download that was interrupted (a log
    synchronisation leaves such a file in place); any other difference is
    a damaged file. A file the server holds no copy of at the end (taken
    away by the fault missing_day until the server's next login) is not
    compared."""
    today_log = "DP_%d_%02d_%02d.log" % (plant_date.year, plant_date.month, plant_date.day)
    totals = "TOTALS_%d.log" % plant_date.year
    compared, differing, partial, damaged = 0, [], [], []
    for _, e, sim, key in members:
        if e["kind"] not in ("inverter", "ixo"):
            continue
        local = os.path.join(config, "Norvel", key)
        server = os.path.join(sim.workdir, e["id"], "applog")
        if not os.path.isdir(local):
            continue
        for name in sorted(os.listdir(local)):
            # day logs and totals; not the side file of a download under way
            if not LOCAL_LOG.match(name):
                continue
            compared += 1
            with open(os.path.join(local, name), "rb") as f:
                mine = f.read()
            try:
                with open(os.path.join(server, name), "rb") as f:
                    theirs = f.read()
            except OSError:
                # rotated out by the fault missing_day: the server writes it
                # again at its next login only
                compared -= 1
                continue
            if mine == theirs:
                continue
            if name == today_log and theirs.startswith(mine) and (not mine or mine.endswith(b"\n")):
                continue
            if name == totals:
                a, b = mine.splitlines(), theirs.splitlines()
                if len(a) == len(b) and a[:-1] == b[:-1] and a and a[-1].split(b";")[0] == b[-1].split(b";")[0]:
                    continue
            differing.append(name)
            if theirs.startswith(mine):
                partial.append("%s/%s (%d of %d bytes)" % (key, name, len(mine), len(theirs)))
            else:
                damaged.append("%s/%s" % (key, name))
    return compared, differing, partial, damaged


def fmt_mb(kb):
    return "%.1f" % (kb / 1024.0)


def summary(args, n, rec, chaos, t0, now, final=None):
    s = rec.samples
    elapsed = now - t0
    label = "SUMMARY" if final else "SUMMARY-so-far %.0f min" % (elapsed / 60)
    rss = [(x["t"] - t0, x["rss_kb"] / 1024.0) for x in s]
    heap = [(x["t"] - t0, x["heap_kb"] / 1024.0) for x in s if "heap_kb" in x]
    after = min(WARM_UP_S, args.minutes * 60 / 3)
    steady = rec.steady_from or now
    fds = [f for at, f in rec.fd_points if at > steady]
    start_fds = max([f for at, f in rec.fd_points if at <= steady] + [0])
    gap = max([x.get("gap_ms", 0) for x in s if x["t"] - args.sample > steady]
              + [ms for at, ms in rec.gaps if at > steady] + [0])
    start_gap = max([ms for at, ms in rec.gaps if at <= steady] + [0])
    own = [ms for at, ms in without_flush(rec, [g for g in rec.gaps if g[0] > steady])]
    own_gap = "%d" % max(own) if own else "<50"
    flushes = [d for at, d in rec.flushes if at > steady]
    round_gaps = round_figures(args, rec, t0)
    by_kind, failed = recoveries(chaos.faults, rec, now) if chaos else ({}, [])
    kinds = []
    for k, v in sorted(by_kind.items()):
        finite = [x for x in v if x != float("inf")]
        med = statistics.median(v) if v else float("nan")
        kinds.append("%s %s/%s" % (k, "%.1f" % med if med != float("inf") else "never",
                                   "%.1f" % max(v) if finite and len(finite) == len(v) else "never"))
    cpu = s[-1]["cpu_s"] - s[0]["cpu_s"] if len(s) > 1 else 0.0
    wall = s[-1]["t"] - s[0]["t"] if len(s) > 1 else 1.0
    line = ("%s %d equipment %s min: RSS start %s MB end %s MB growth %+.2f MB/h after %.0f min; heap start %s MB"
            " end %s MB growth %+.2f MB/h; fds %d-%d (rounds max %s, start-up max %d, limit %s given, %s in the program); longest gap %d ms (rounds max %s ms, start-up %d ms; without a disk flush in it %s ms, rounds %s ms);"
            " disk flushes over 10 ms %d, longest %d ms;"
            " CPU %.1f%%; live %s/%d; faults %d, syncs %d (refused %d); recovery s median/max: %s"
            % (label, n, "%.0f" % (elapsed / 60) if final else "%d" % args.minutes,
               fmt_mb(s[0]["rss_kb"]) if s else "-", fmt_mb(s[-1]["rss_kb"]) if s else "-",
               slope_per_hour(rss, after), after / 60,
               "%.1f" % heap[0][1] if heap else "-", "%.1f" % heap[-1][1] if heap else "-",
               slope_per_hour(heap, after),
               min(fds) if fds else 0, max(fds) if fds else 0,
               round_gaps["fds"], start_fds, args.fd_limit or "none", rec.fd_limit,
               gap, round_gaps["gap"], start_gap, own_gap, round_gaps["own_gap"],
               len(flushes), max(flushes + [0]),
               100.0 * cpu / wall if wall else 0.0,
               s[-1].get("live", "-") if s else "-", n,
               len(chaos.faults) if chaos else 0, chaos.syncs if chaos else 0, rec.sync_refused,
               ", ".join(kinds) or "-"))
    if final:
        compared, differing, partial, damaged = final["files"]
        line += "; files compared %d, differing %d (cut short %d, damaged %d); %s" % (
            compared, len(differing), len(partial), len(damaged), final["verdict"])
    return line, failed


def round_figures(args, rec, t0):
    """The longest gap and most descriptors in the windows after each of the
    panels' round ticks (the panels' timers start when the plant is chosen)."""
    if rec.chosen_at is None:
        return {"gap": "-", "fds": "-", "own_gap": "-"}
    period = args.round or PROGRAM_ROUND_S
    ticks = []
    t = rec.chosen_at + period
    end = time.time()
    while t < end:
        ticks.append(t)
        t += period
    if not ticks:
        return {"gap": "-", "fds": "-", "own_gap": "-"}

    def inside(at):
        return any(tk - 1 <= at <= tk + ROUND_WINDOW_S for tk in ticks)
    gaps = [ms for at, ms in rec.gaps if inside(at)]
    own = [ms for at, ms in without_flush(rec, [g for g in rec.gaps if inside(g[0])])]
    fds = [f for at, f in rec.fd_points if inside(at)]
    return {"gap": "%d" % max(gaps) if gaps else "<50", "fds": "%d" % max(fds) if fds else "-",
            "own_gap": "%d" % max(own) if own else "<50"}


def read_probe(program, rec, members, t0, out):
    """Takes the measuring aid's new lines into the record."""
    for w in program.lines():
        kind = w[0]
        if kind == "LIVE":
            rec.live_events.setdefault(int(w[2]), []).append((int(w[1]) / 1000.0, int(w[3])))
        elif kind == "GAP":
            rec.gaps.append((int(w[1]) / 1000.0, int(w[2])))
        elif kind == "FSYNC":
            rec.flushes.append((int(w[1]) / 1000.0, int(w[2])))
        elif kind == "ROUND":
            timers = int(w[3].split("=")[1])
            if timers == 0:
                sys.exit("soak: --round found no panel timer of the program's round to shorten")
            out("soak: round of %d panel timers set to %s" % (timers, w[2].split("=")[1] + " ms"))
        elif kind == "SYNC" and w[3] == "refused":
            rec.sync_refused += 1
        elif kind == "TITLE" and len(w) > 2:
            index, address = int(w[1]), w[2]
            if index < len(members) and address != "---" and address != members[index][1]["address"]:
                out("soak: panel %d shows %s, expected %s" % (index, address, members[index][1]["address"]))
        elif kind == "SAMPLE":
            sample = {"t": int(w[1]) / 1000.0, "rss_kb": program.rss_kb(), "fds": program.fds(),
                      "cpu_s": program.cpu_s()}
            sample.update({k: int(v) for k, v in (x.split("=", 1) for x in w[2:])})
            rec.samples.append(sample)
            out("sample %.0fs rss %s MB heap %s MB fds %d gap %d ms live %d/%d cpu %.1f s" % (
                sample["t"] - t0, fmt_mb(sample["rss_kb"]), fmt_mb(sample["heap_kb"]), sample["fds"],
                sample["gap_ms"], sample["live"], sample["panels"], sample["cpu_s"]))


def main():
    # Ended from outside (a terminal closed, a time limit): the simulators,
    # the program and the display go with the run.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(2))
    signal.signal(signal.SIGINT, lambda *_: sys.exit(2))
    parser = argparse.ArgumentParser()
    parser.add_argument("size", nargs="?", type=int, default=200, help="equipment (default 200)")
    parser.add_argument("--minutes", type=float, default=60)
    parser.add_argument("--round", type=int, default=0,
                        help="seconds of the panels' day-log round (default: the program's own, 300)")
    parser.add_argument("--sample", type=float, default=30, help="seconds between samples")
    parser.add_argument("--fault-every", type=float, default=4, help="seconds between faults")
    parser.add_argument("--sync-every", type=float, default=15, help="seconds between user synchronisations")
    parser.add_argument("--no-chaos", action="store_true", help="no faults and no synchronisations")
    parser.add_argument("--fd-limit", type=int, default=1024,
                        help="soft descriptor limit of the program, as a desktop session gives (0: inherited)")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--program", required=True)
    parser.add_argument("--probe", required=True)
    parser.add_argument("--plant", default=os.path.join(HERE, "plant.json"))
    parser.add_argument("--workdir", help="keep the run's files here (default: a temporary folder, removed)")
    parser.add_argument("--log", help="also write every sample line to this file")
    args = parser.parse_args()

    with open(args.plant) as f:
        base = json.load(f)
    description = soak_plant(base, args.size)
    description.setdefault("clock", time.strftime("%Y-%m-%dT11:00:00"))
    plant_date = datetime.date.today()
    n = args.size
    top = args.workdir or tempfile.mkdtemp(prefix="kdc-soak-")
    os.makedirs(top, exist_ok=True)
    home = os.path.join(top, "home")
    shutil.rmtree(home, ignore_errors=True)
    for sub in ("config", "data", "cache", "run"):
        os.makedirs(os.path.join(home, sub), mode=0o700)
    sample_log = open(args.log, "a") if args.log else None

    def out(line):
        print(line, flush=True)
        if sample_log:
            sample_log.write(line + "\n")
            sample_log.flush()

    sims, display, program = [], None, None
    status = 2
    try:
        members_all = expand(description)
        count = max(1, math.ceil(n / PER_SIMULATOR))
        for i in range(count):
            path = os.path.join(top, "plant-%d.json" % i)
            with open(path, "w") as f:
                json.dump({"log_days": description.get("log_days", 2), "clock": description["clock"],
                           "equipment": members_all[i::count]}, f)
            trees = os.path.join(top, "sim-%d" % i)
            shutil.rmtree(trees, ignore_errors=True)
            os.makedirs(trees)
            sims.append(SoakSimulator(path, trees))
        if not all(s.wait_ready() for s in sims):
            sys.exit("soak: a simulator did not start")
        ready = "".join("EQUIP " + " ".join("%s=%s" % kv for kv in e.items()) + "\n"
                        for s in sims for e in s.equipment)
        subprocess.run([PYTHON, os.path.join(ROOT, "scripts/seed-settings.py"), "--config",
                        os.path.join(home, "config"), "--plant", PLANT], input=ready, text=True, check=True)
        members = []
        for s in sims:
            for e in s.equipment:
                members.append((len(members), e, s, "%s-%s-%s" % (e["address"], e["modbus"], PLANT)))

        xvfb, display = start_display()
        program = Program(args, home, display)
        rec = Record()
        t0 = time.time()
        deadline = t0 + 120
        program.send("choose " + PLANT)
        while rec.chosen_at is None and time.time() < deadline and program.alive():
            for w in program.lines():
                if w[0] == "CHOSEN":
                    rec.chosen_at = int(w[1]) / 1000.0
                    if int(w[2].split("=")[1]) != n:
                        sys.exit("soak: %s panels laid out, %d expected" % (w[2], n))
            time.sleep(0.2)
        if rec.chosen_at is None:
            sys.exit("soak: the plant was not chosen (see %s)" % os.path.join(home, "program.log"))
        rec.fd_limit = program.fd_limit()
        if args.round:
            program.send("round %d" % (args.round * 1000))
        end = t0 + args.minutes * 60
        out("soak: %d equipment, %d simulators, %s, display %s, files in %s; %.0f minutes%s" % (
            n, len(sims), args.program, display, top, args.minutes,
            ", round %d s" % args.round if args.round else ""))

        chaos = None
        # the panels first come up, then the chaos starts
        live_deadline = time.time() + LIVE_WAIT_S
        next_sample = time.time()
        next_summary = t0 + SUMMARY_EVERY_S
        crashed = False
        titles_checked = False
        while time.time() < end:
            now = time.time()
            if not program.alive():
                crashed = True
                break
            read_probe(program, rec, members, t0, out)
            rec.fd_points.append((now, program.fds()))
            live_now = sum(rec.state_at(i, now) for i in range(n))
            if chaos is None and (live_now == n or now > live_deadline):
                if live_now < n:
                    out("soak: %d of %d panels show live figures after %d s" % (live_now, n, LIVE_WAIT_S))
                rec.steady_from = now
                if not titles_checked:
                    program.send("titles")
                    titles_checked = True
                if not args.no_chaos:
                    chaos = Chaos(args, sims, [(i, e, s) for i, e, s, _ in members], program, end - SETTLE_S)
                    if chaos.unused:
                        out("soak: fault switches of the simulator that the chaos does not set: %s"
                            % " ".join(chaos.unused))
                    chaos.start()
                else:
                    chaos = Chaos(args, sims, [], program, 0)
            if now >= next_sample:
                next_sample += args.sample
                program.send("sample")
            if now >= next_summary:
                next_summary += SUMMARY_EVERY_S
                line, _ = summary(args, n, rec, chaos, t0, now)
                out(line)
            time.sleep(0.5)

        if chaos and chaos.ident is not None:
            chaos.stopped.set()
            chaos.join(timeout=60)
            for e in chaos.errors[:10]:
                out("soak: control: %s" % e)
        # the last sample
        if program.alive():
            program.send("sample")
            time.sleep(2)
            read_probe(program, rec, members, t0, out)
        else:
            crashed = True
        files = compare_files(members, os.path.join(home, "config"), plant_date)
        now = time.time()
        not_live = [i for i in range(n) if not rec.state_at(i, now)]
        _, failed = recoveries(chaos.faults if chaos else [], rec, now)
        problems = []
        if crashed:
            problems.append("the program ended (exit %s)" % program.proc.returncode)
        if files[3]:
            problems.append("%d damaged files" % len(files[3]))
        if not_live:
            problems.append("%d panels without live figures at the end" % len(not_live))
        if failed:
            problems.append("%d panels not back within the time their last fault allows" % len(failed))
        verdict = "FAIL: " + ", ".join(problems) if problems else "PASS"
        for f, seconds in failed[:20]:
            out("soak: panel %d (%s) after %s: %s" % (f["index"], members[f["index"]][3], f["kind"],
                                                      "never back" if seconds is None else "back after %.1f s"
                                                      % seconds))
        for i in not_live[:20]:
            out("soak: panel %d (%s) shows no live figures at the end" % (i, members[i][3]))
        for name in files[3][:20]:
            out("soak: damaged: %s" % name)
        for name in files[2][:20]:
            out("soak: cut short: %s" % name)
        line, _ = summary(args, n, rec, chaos, t0, now, final={"files": files, "verdict": verdict})
        out(line)
        status = 1 if problems else 0
    finally:
        if program:
            program.stop()
        if display:
            xvfb.terminate()
            xvfb.wait()
        for s in sims:
            s.stop()
        if not args.workdir:
            shutil.rmtree(top, ignore_errors=True)
    sys.exit(status)


if __name__ == "__main__":
    main()
