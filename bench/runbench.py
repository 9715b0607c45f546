"""Runs the polling benchmark: the simulated plant on loopback, then the
program's polling path (pollbench) and the reference Modbus client
(refclient) against it, one after the other, with the same targets and the
same number of query ticks. Prints both results, the simulator's own request
counts as a cross-check, and one summary line ending with the ratio of CPU
per request (program / reference).

Run through bench/run, which builds the two executables first."""

import argparse
import json
import os
import socket
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
PYTHON = "/usr/bin/python3"
INTERVAL_MS = 300


class Simulator:
    def __init__(self, plant):
        self.proc = subprocess.Popen(
            [PYTHON, os.path.join(ROOT, "tools/sim/kdcsim.py"), "--plant", plant,
             "--exit-on-stdin-eof"],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.equipment = []
        self.control = None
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
            self.stop()
            sys.exit("runbench: the simulator did not start")
        self.sock = socket.create_connection(self.control, timeout=10)
        self.reader = self.sock.makefile("r")

    def command(self, line):
        self.sock.sendall((line + "\n").encode())
        return self.reader.readline().strip()

    def requests(self):
        """Requests received so far, summed over the plant."""
        total = 0
        for e in self.equipment:
            answer = self.command("state " + e["id"])
            if answer.startswith("OK "):
                total += int(json.loads(answer[3:]).get("requests", 0))
        return total

    def stop(self):
        try:
            if self.control is not None:
                self.command("quit")
        except OSError:
            pass
        try:
            self.proc.stdin.close()
            self.proc.wait(timeout=10)
        except (OSError, subprocess.TimeoutExpired):
            self.proc.terminate()
            self.proc.wait(timeout=10)


def run_client(sim, argv, timeout_s, log):
    before = sim.requests()
    with open(log, "w") as err:
        done = subprocess.run(argv, stdout=subprocess.PIPE, stderr=err, text=True, timeout=timeout_s)
    after = sim.requests()
    lines = [l for l in done.stdout.splitlines() if l.startswith("{")]
    if done.returncode != 0 or not lines:
        sys.exit("runbench: %s failed (exit %d)" % (os.path.basename(argv[0]), done.returncode))
    result = json.loads(lines[-1])
    result["sim_requests"] = after - before
    return result


def per_request_us(r):
    return 1e6 * r["cpu_s"] / r["sent"] if r["sent"] else float("inf")


def rate(r, targets):
    ideal = targets * r["wall_s"] * 1000.0 / INTERVAL_MS
    return r["sent"] / ideal if ideal else 0.0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--plant", default=os.path.join(HERE, "plant.json"))
    parser.add_argument("--ticks", type=int, default=200)
    parser.add_argument("--warmup", type=int, default=30)
    parser.add_argument("--json", action="store_true", help="print the raw results too")
    args = parser.parse_args()

    sim = Simulator(args.plant)
    try:
        targets = os.path.join(args.build, "bench-targets.txt")
        with open(targets, "w") as f:
            for e in sim.equipment:
                f.write("%s %s %s %s %s %s\n" % (e["id"], e["kind"], e["type"], e["address"],
                                                 e["modbus"], e["version"]))
        n = len(sim.equipment)
        limit = 60 + (args.ticks + args.warmup) * INTERVAL_MS / 1000.0 * 2
        program = run_client(sim, [os.path.join(args.build, "bench/pollbench"), "--targets", targets,
                                   "--ticks", str(args.ticks), "--warmup", str(args.warmup)], limit,
                             os.path.join(args.build, "pollbench.log"))
        reference = run_client(sim, [os.path.join(args.build, "bench/refclient"), "--targets", targets,
                                     "--ticks", str(args.ticks), "--warmup", str(args.warmup),
                                     "--interval", str(INTERVAL_MS)], limit,
                               os.path.join(args.build, "refclient.log"))
    finally:
        sim.stop()

    if args.json:
        print(json.dumps(program))
        print(json.dumps(reference))

    p, r = program, reference
    rejected = p["wrong_size"] + p["late"] + p["garbled"] + p["exceptions"]
    lost = p["lost_total"]
    ratio = per_request_us(p) / per_request_us(r)
    print("equipment %d on loopback, %d query ticks of %d ms measured after %d ticks of warm-up"
          % (n, args.ticks, INTERVAL_MS, args.warmup))
    print("%-10s %8s %8s %8s %8s %9s %9s %10s" % ("client", "sent", "replies", "rejected", "cpu s",
                                                    "us/req", "rate", "sim count"))
    print("%-10s %8d %8d %8d %8.3f %9.1f %8.1f%% %10d" % (
        "program", p["sent"], p["accepted"], rejected, p["cpu_s"], per_request_us(p),
        100 * rate(p, n), p["sim_requests"]))
    print("%-10s %8d %8d %8d %8.3f %9.1f %8.1f%% %10d" % (
        "reference", r["sent"], r["replies"], r["errors"], r["cpu_s"], per_request_us(r),
        100 * rate(r, n), r["sim_requests"]))
    print("program: wrong size %d, late %d, garbled %d, exceptions %d, lost %d; panels connected %d/%d,"
          " query intervals raised %d" % (p["wrong_size"], p["late"], p["garbled"], p["exceptions"], lost,
                                          p["connected"], n, p["raised_intervals"]))
    bw = p["before_window"]
    print("program: before the window (start-up, warm-up): late %d, wrong size %d, garbled %d, exceptions %d"
          % (bw["late"], bw["wrong_size"], bw["garbled"], bw["exceptions"]))
    ti, tu = p["tick_interval_ms"], p["tick_us"]
    print("program: tick spacing ms p1 %.1f p50 %.1f p99 %.1f max %.1f; tick slot us p50 %.1f p99 %.1f"
          " max %.1f" % (ti["p1"], ti["p50"], ti["p99"], ti["max"], tu["p50"], tu["p99"], tu["max"]))
    print("program: main window %.0f ms, start to %d panels laid out %.0f ms (choice to layout %.0f ms;"
          " first start with this plant, writing every equipment's settings file: %.0f ms),"
          " RSS %.0f KiB per panel, %d debug lines in the window"
          % (p["window_built_ms"], n, p["startup_ms"], p["layout_ms"], p["first_startup_ms"],
             p["rss_per_panel_kb"], p["debug_lines"]))
    print("SUMMARY rate %.1f%% of ideal (reference %.1f%%), lost %d, rejected %d, start-up %d panels %.0f ms,"
          " RSS %.0f KiB/panel, CPU/request %.1f us vs %.1f us, ratio %.2f"
          % (100 * rate(p, n), 100 * rate(r, n), lost, rejected, n, p["startup_ms"], p["rss_per_panel_kb"],
             per_request_us(p), per_request_us(r), ratio))


if __name__ == "__main__":
    main()
