"""Runs the polling benchmark: for each plant size, the simulated plant on
loopback (spread over several simulator processes, so that the peer is
never the limit), then the program's polling path (pollbench, or several
builds of it to compare) and the reference Modbus client (refclient)
against it, one after the other, with the same targets and the same number
of query ticks. Prints, per size, the results, where the program's time
goes per request, the simulator's own reply latency and request counts as
a cross-check, and one summary line ending with the ratio of CPU per
request (program / reference); then a table of the sizes.

Run through bench/run, which builds the executables first:

    bench/run                 # 50, 200, 500 and 1000 equipment
    bench/run 200 --ticks 100
    bench/run 200 --program old=/path/to/old/pollbench --program new=...
    bench/run 50 --program "steps=build-bench/bench/pollbench --wait-step 20" --program ...
    bench/run --startup-only 200 500   # the two starts only
    bench/run 200 --rounds 3           # three turns each, and the middle ratio
"""

import argparse
import json
import math
import os
import shlex
import socket
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
PYTHON = "/usr/bin/python3"
INTERVAL_MS = 300
PER_SIMULATOR = 100      # equipment per simulator process by default


class Simulator:
    """One simulator process serving part of the plant."""

    def __init__(self, plant_path):
        self.proc = subprocess.Popen(
            [PYTHON, os.path.join(ROOT, "tools/sim/kdcsim.py"), "--plant", plant_path,
             "--exit-on-stdin-eof"],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.equipment = []
        self.control = None
        self.sock = None

    def wait_ready(self):
        deadline = time.monotonic() + 60
        for line in self.proc.stdout:
            words = line.split()
            fields = dict(w.split("=", 1) for w in words[1:] if "=" in w)
            if words and words[0] == "READY":
                host, port = fields["control"].split(":")
                self.control = (host, int(port))
            elif words and words[0] == "EQUIP":
                self.equipment.append(fields)
            elif words and words[0] == "END":
                break
            if time.monotonic() > deadline:
                break
        if self.control is None or not self.equipment:
            return False
        self.sock = socket.create_connection(self.control, timeout=10)
        self.reader = self.sock.makefile("r")
        return True

    def command(self, line):
        self.sock.sendall((line + "\n").encode())
        return self.reader.readline().strip()

    def json(self, line):
        answer = self.command(line)
        return json.loads(answer[3:]) if answer.startswith("OK ") else {}

    def requests(self):
        return sum(int(self.json("state " + e["id"]).get("requests", 0)) for e in self.equipment)

    def stop(self):
        try:
            if self.sock is not None:
                self.command("quit")
        except OSError:
            pass
        try:
            self.proc.stdin.close()
            self.proc.wait(timeout=10)
        except (OSError, subprocess.TimeoutExpired):
            self.proc.terminate()
            self.proc.wait(timeout=10)


class Plant:
    """The plant of the benchmark, spread over `count` simulators."""

    def __init__(self, description, count, workdir):
        members = expand(description)
        self.sims = []
        shards = [members[i::count] for i in range(count)]
        for i, shard in enumerate(shards):
            path = os.path.join(workdir, "plant-%d.json" % i)
            with open(path, "w") as f:
                json.dump({"log_days": description.get("log_days", 2), "clock": description["clock"],
                           "equipment": shard}, f)
            self.sims.append(Simulator(path))
        if not all(s.wait_ready() for s in self.sims):
            self.stop()
            sys.exit("runbench: a simulator did not start")
        self.equipment = [e for s in self.sims for e in s.equipment]

    def requests(self):
        return sum(s.requests() for s in self.sims)

    def latency(self):
        """The simulators' own reply latency since the last call, worst of all."""
        windows = [s.json("latency") for s in self.sims]
        return {
            "replies": sum(w.get("replies", 0) for w in windows),
            "serve_max_ms": max(w.get("serve_max_ms", 0) for w in windows),
            "serve_p99_ms": max(w.get("serve_p99_ms", 0) for w in windows),
            "loop_lag_max_ms": max(w.get("loop_lag_max_ms", 0) for w in windows),
        }

    def stop(self):
        for s in self.sims:
            s.stop()


def scaled(description, size):
    """The plant description with `size` equipment in the same mix (every
    kind kept, at least one of each)."""
    entries = description["equipment"]
    total = sum(e.get("count", 1) for e in entries)
    shares = [size * e.get("count", 1) / total for e in entries]
    counts = [max(1, int(s)) for s in shares]
    order = sorted(range(len(entries)), key=lambda i: shares[i] - int(shares[i]), reverse=True)
    i = 0
    while sum(counts) < size:
        counts[order[i % len(order)]] += 1
        i += 1
    while sum(counts) > size:
        counts[counts.index(max(counts))] -= 1
    out = dict(description)
    out["equipment"] = [dict(e, count=c) for e, c in zip(entries, counts)]
    return out


HOSTS_PER_BLOCK = 254     # x.y.z.1 to x.y.z.254


def addresses(first, count):
    """`count` loopback addresses from `first` on: x.y.z.1 to x.y.z.254, then
    on in x.(y+1).z, x.(y+2).z ..., so that a profile of any size keeps its
    third byte and never runs into the block of the next profile."""
    a, b, c, d = [int(x) for x in first.split(".")]
    if a != 127 or not 1 <= d <= HOSTS_PER_BLOCK:
        sys.exit("runbench: %s is not a loopback host address" % first)
    out = []
    for k in range(count):
        block, host = divmod(d - 1 + k, HOSTS_PER_BLOCK)
        if b + block > 255:
            sys.exit("runbench: %d equipment do not fit on loopback from %s" % (count, first))
        out.append("%d.%d.%d.%d" % (a, b + block, c, host + 1))
    return out


def expand(description):
    """One entry per equipment, with its own address and id."""
    members = []
    for e in description["equipment"]:
        count = e.get("count", 1)
        for k, address in enumerate(addresses(e.get("address", "127.0.0.1"), count)):
            one = {key: value for key, value in e.items() if key != "count"}
            one["id"] = "%s-%d" % (e.get("id", "eq"), k + 1)
            one["address"] = address
            members.append(one)
    return members


def run_client(plant, argv, timeout_s, log):
    before = plant.requests()
    plant.latency()
    with open(log, "w") as err:
        done = subprocess.run(argv, stdout=subprocess.PIPE, stderr=err, text=True, timeout=timeout_s)
    latency = plant.latency()
    after = plant.requests()
    lines = [l for l in done.stdout.splitlines() if l.startswith("{")]
    if done.returncode != 0 or not lines:
        sys.exit("runbench: %s failed (exit %d), see %s" % (os.path.basename(argv[0]), done.returncode, log))
    result = json.loads(lines[-1])
    result["sim_requests"] = after - before
    result["sim_latency"] = latency
    return result


def rejected(p):
    """Replies the program did not take: wrong size, late, garbled, exceptions."""
    return p["wrong_size"] + p["late"] + p["garbled"] + p["exceptions"]


def per_request_us(r):
    return 1e6 * r["cpu_s"] / r["sent"] if r["sent"] else float("inf")


def rate(r, targets):
    ideal = targets * r["wall_s"] * 1000.0 / INTERVAL_MS
    return r["sent"] / ideal if ideal else 0.0


def breakdown(p):
    """Where the program's CPU goes, in us per request, from the second
    window (the one where the events are timed)."""
    d = p.get("detail")
    if not d or not d.get("events"):
        return None
    sent = max(1, d["sent"])
    ev = d["events"]
    refresh = p.get("refresh_us", 0) * d.get("refreshes", 0)
    parts = [
        ("query ticks (request, write)", max(0.0, ev["query_ticks"]["us"] - refresh)),
        ("refresh", refresh),
        ("socket reads and replies", ev["socket_reads"]["us"]),
        ("socket write notifications", ev["socket_writes"]["us"]),
        ("panels' other timers, schedule", ev["panel_timers"]["us"]),
        ("other timers", ev["other_timers"]["us"]),
        ("paints", ev["paints"]["us"]),
        ("other events", ev["other_events"]["us"]),
    ]
    handled = sum(us for _, us in parts)
    parts.append(("event loop (poll, dispatch) and kernel", max(0.0, d["cpu_s"] * 1e6 - handled)))
    counts = {k: v["count"] / sent for k, v in ev.items()}
    return [(name, us / sent) for name, us in parts], counts


def report_program(label, p, n, ref_us):
    print("%-10s %8d %8d %8d %8.3f %9.1f %8.1f%% %10d   %s" % (
        label, p["sent"], p["accepted"], rejected(p), p["cpu_s"], per_request_us(p), 100 * rate(p, n),
        p["sim_requests"], "ratio %.2f" % (per_request_us(p) / ref_us)))


def run_size(args, base, size):
    description = scaled(base, size)
    # Midday on the simulated clock unless the plant gives a time: the
    # figures then change as they do while the sun is up (at night every
    # reply would be the same and the panels would have nothing to show).
    description.setdefault("clock", time.strftime("%Y-%m-%dT12:30:00"))
    sims = args.sims or max(1, math.ceil(size / PER_SIMULATOR))
    with tempfile.TemporaryDirectory(prefix="kdc-bench-plant-") as workdir:
        plant = Plant(description, sims, workdir)
        try:
            targets = os.path.join(args.build, "bench-targets.txt")
            with open(targets, "w") as f:
                for e in plant.equipment:
                    f.write("%s %s %s %s %s %s\n" % (e["id"], e["kind"], e["type"], e["address"],
                                                     e["modbus"], e["version"]))
            n = len(plant.equipment)
            limit = 90 + (args.ticks * 1.25 + args.warmup) * INTERVAL_MS / 1000.0 * 2 + n * 0.05
            common = ["--targets", targets, "--ticks", str(args.ticks), "--warmup", str(args.warmup)]
            if args.startup_only:
                for label, command in args.program:
                    p = run_client(plant, shlex.split(command)[:1] + common + shlex.split(command)[1:]
                                   + ["--startup-only"], limit,
                                   os.path.join(args.build, "pollbench-%s.log" % label))
                    print("STARTUP %s%d equipment: start to every panel laid out %.0f ms (choice to layout"
                          " %.0f ms); first start, writing every equipment's settings file, %.0f ms (choice"
                          " to layout %.0f ms)" % ("" if len(args.program) == 1 else label + " ", n,
                                                   p["startup_ms"], p["layout_ms"], p["first_startup_ms"],
                                                   p["first_layout_ms"]), flush=True)
                return []
            rounds = []
            for k in range(args.rounds):
                # Every other round the reference goes first, so that a
                # machine getting busier or quieter weighs on both sides.
                def run_programs():
                    return [(label, run_client(plant, shlex.split(command)[:1] + common
                                               + shlex.split(command)[1:], limit,
                                               os.path.join(args.build, "pollbench-%s.log" % label)))
                            for label, command in args.program]

                def run_reference():
                    return run_client(plant, [os.path.join(args.build, "bench/refclient")] + common
                                      + ["--interval", str(INTERVAL_MS)], limit,
                                      os.path.join(args.build, "refclient.log"))
                if k % 2 == 0:
                    programs = run_programs()
                    reference = run_reference()
                else:
                    reference = run_reference()
                    programs = run_programs()
                rounds.append((programs, reference))
        finally:
            plant.stop()

    rows = []
    for k, (programs, reference) in enumerate(rounds):
        if args.rounds > 1:
            print("round %d of %d%s" % (k + 1, args.rounds, ", reference first" if k % 2 else ""))
        rows += report_round(args, n, sims, description, programs, reference)
    if args.rounds > 1:
        for label, _ in args.program:
            mine = [(p, r) for l, _, p, r in rows if l == label]
            ratios = sorted(per_request_us(p) / per_request_us(r) for p, r in mine)
            rates = [rate(p, n) for p, _ in mine]
            not_taken = sum(rejected(p) for p, _ in mine)
            print("MEDIAN %s%d equipment over %d rounds: CPU/request ratio %.2f (rounds %s), program %.1f us,"
                  " reference %.1f us, lowest rate %.1f%%, rejected %d" % (
                      "" if len(args.program) == 1 else label + " ", n, len(mine), median(ratios),
                      " ".join("%.2f" % x for x in ratios), median([per_request_us(p) for p, _ in mine]),
                      median([per_request_us(r) for _, r in mine]), 100 * min(rates), not_taken), flush=True)
        print(flush=True)
    return rows


def median(values):
    v = sorted(values)
    return v[len(v) // 2] if len(v) % 2 else (v[len(v) // 2 - 1] + v[len(v) // 2]) / 2


def report_round(args, n, sims, description, programs, reference):
    """Prints the results of one round; returns (label, n, program, reference) per program."""
    if args.json:
        for label, p in programs:
            print(json.dumps(dict(p, label=label)))
        print(json.dumps(reference))

    r = reference
    ref_us = per_request_us(r)
    print("equipment %d on loopback (%d simulator processes), %d query ticks of %d ms measured after %d"
          " ticks of warm-up" % (n, sims, args.ticks, INTERVAL_MS, args.warmup))
    print("%-10s %8s %8s %8s %8s %9s %9s %10s" % ("client", "sent", "replies", "rejected", "cpu s",
                                                    "us/req", "rate", "sim count"))
    for label, p in programs:
        report_program(label, p, n, ref_us)
    print("%-10s %8d %8d %8d %8.3f %9.1f %8.1f%% %10d   simulated clock from %s" % (
        "reference", r["sent"], r["replies"], r["errors"], r["cpu_s"], ref_us, 100 * rate(r, n),
        r["sim_requests"], description["clock"]))
    summaries = []
    for label, p in programs:
        lost = p["lost_total"]
        print("%s: wrong size %d, late %d, garbled %d, exceptions %d, lost %d; panels connected %d/%d,"
              " query intervals raised %d" % (label, p["wrong_size"], p["late"], p["garbled"], p["exceptions"],
                                              lost, p["connected"], n, p["raised_intervals"]))
        bw = p["before_window"]
        print("%s: before the window (start-up, warm-up): late %d, wrong size %d, garbled %d, exceptions %d"
              % (label, bw["late"], bw["wrong_size"], bw["garbled"], bw["exceptions"]))
        ti, tu = p["tick_interval_ms"], p["tick_us"]
        print("%s: tick spacing (second window) ms p1 %.1f p50 %.1f p99 %.1f max %.1f; tick slot us p50 %.1f p99 %.1f"
              " max %.1f" % (label, ti["p1"], ti["p50"], ti["p99"], ti["max"], tu["p50"], tu["p99"], tu["max"]))
        print("%s: main window %.0f ms, start to %d panels laid out %.0f ms (choice to layout %.0f ms;"
              " first start with this plant, writing every equipment's settings file: %.0f ms),"
              " RSS %.0f KiB per panel, %d debug lines in the window"
              % (label, p["window_built_ms"], n, p["startup_ms"], p["layout_ms"], p["first_startup_ms"],
                 p["rss_per_panel_kb"], p["debug_lines"]))
        b = breakdown(p)
        if b:
            parts, counts = b
            d = p["detail"]
            timed_us = per_request_us(d)
            print("%s: second window (%d ticks, every event timed): CPU/request %.1f us, of which the"
                  " timing itself about %.1f us" % (label, d["ticks"], timed_us, timed_us - per_request_us(p)))
            print("%s: CPU per request, us: %s" % (label, "; ".join("%s %.1f" % (k, v) for k, v in parts)))
            print("%s: events per request: %s; event-loop passes %.2f; refreshes %d run, %d skipped"
                  " (%.1f us each)"
                  % (label, ", ".join("%s %.2f" % (k, v) for k, v in counts.items()),
                     d.get("loop_passes", 0) / max(1, d["sent"]), d["refreshes"], d["refreshes_skipped"],
                     p["refresh_us"]))
        sl = p["sim_latency"]
        print("%s: simulators' own reply latency: max %.1f ms, p99 %d ms, event-loop lag max %.1f ms,"
              " %d replies" % (label, sl["serve_max_ms"], sl["serve_p99_ms"], sl["loop_lag_max_ms"],
                               sl["replies"]))
        line = ("SUMMARY %s%d equipment: rate %.1f%% of ideal (reference %.1f%%), lost %d, rejected %d,"
                " start-up %d panels %.0f ms (first start %.0f ms), RSS %.0f KiB/panel, CPU/request %.1f us"
                " vs %.1f us, ratio %.2f, simulator latency max %.1f ms (loop lag max %.0f ms)"
                % ("" if len(programs) == 1 else label + " ", n, 100 * rate(p, n), 100 * rate(r, n), lost,
                   rejected(p), n, p["startup_ms"], p["first_startup_ms"], p["rss_per_panel_kb"],
                   per_request_us(p), ref_us, per_request_us(p) / ref_us, sl["serve_max_ms"],
                   sl["loop_lag_max_ms"]))
        summaries.append((label, n, p, line))
    rl = r["sim_latency"]
    print("reference: simulators' own reply latency: max %.1f ms, p99 %d ms, event-loop lag max %.1f ms"
          % (rl["serve_max_ms"], rl["serve_p99_ms"], rl["loop_lag_max_ms"]))
    for *_, line in summaries:
        print(line)
    print(flush=True)
    return [(label, n, p, r) for label, n, p, _ in summaries]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("sizes", nargs="*", type=int, default=[50, 200, 500, 1000],
                        help="plant sizes (equipment), the mix of --plant scaled to each")
    parser.add_argument("--build", required=True)
    parser.add_argument("--plant", default=os.path.join(HERE, "plant.json"))
    parser.add_argument("--ticks", type=int, default=200)
    parser.add_argument("--warmup", type=int, default=30)
    parser.add_argument("--sims", type=int, default=0,
                        help="simulator processes (default: one per %d equipment)" % PER_SIMULATOR)
    parser.add_argument("--program", action="append", default=[], metavar="LABEL=PATH",
                        help="a pollbench build to run, with options of its own after the path"
                             " (repeat to compare builds or options in one run)")
    parser.add_argument("--rounds", type=int, default=1,
                        help="program and reference runs per size, taking turns to go first; with more than"
                             " one, a MEDIAN line per size gives the middle ratio")
    parser.add_argument("--json", action="store_true", help="print the raw results too")
    parser.add_argument("--startup-only", action="store_true",
                        help="only time the program's two starts (first and later) per size")
    args = parser.parse_args()
    if args.program:
        args.program = [tuple(p.split("=", 1)) for p in args.program]
    else:
        args.program = [("program", os.path.join(args.build, "bench/pollbench"))]
    with open(args.plant) as f:
        base = json.load(f)

    rows = []
    for size in args.sizes:
        rows += run_size(args, base, size)

    if len(rows) > 1:
        print("%-10s %6s %8s %8s %9s %9s %7s %9s %9s %10s %8s" % (
            "program", "equip", "rate", "rejected", "us/req", "ref us", "ratio", "start ms", "first ms",
            "sim max ms", "lag ms"))
        for label, n, p, r in rows:
            print("%-10s %6d %7.1f%% %8d %9.1f %9.1f %7.2f %9.0f %9.0f %10.1f %8.0f" % (
                label, n, 100 * rate(p, n), rejected(p),
                per_request_us(p), per_request_us(r), per_request_us(p) / per_request_us(r), p["startup_ms"],
                p["first_startup_ms"], p["sim_latency"]["serve_max_ms"], p["sim_latency"]["loop_lag_max_ms"]))


if __name__ == "__main__":
    main()
