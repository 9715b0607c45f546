#!/usr/bin/python3
"""Simulated plant: inverters, string boxes and TVO units on loopback.

    /usr/bin/python3 tools/sim/kdcsim.py --plant PLANT.json [--control-port 0]

Prints one READY line, one EQUIP line per equipment and END on standard
output once every server listens; see README.md beside this file.
"""

import argparse
import asyncio
import os
import signal
import sys
import tempfile
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from equipsim import plant as plantmod   # noqa: E402
from equipsim.control import Control     # noqa: E402


def parse_args(argv):
    p = argparse.ArgumentParser(description="Simulated plant of equipment on loopback.")
    p.add_argument("--plant", required=True, help="JSON plant description")
    p.add_argument("--control-host", default="127.0.0.1",
                   help="address of the control interface (loopback only)")
    p.add_argument("--control-port", type=int, default=0,
                   help="port of the control interface (0: a free port)")
    p.add_argument("--workdir", help="folder for the FTP trees (default: a temporary one)")
    p.add_argument("--discovery", metavar="ADDR",
                   help="answer discovery requests on ADDR (only inside a network "
                        "namespace of its own, or on a loopback address)")
    p.add_argument("--discovery-port", type=int, default=33000)
    p.add_argument("--exit-on-stdin-eof", action="store_true",
                   help="end when standard input closes (when the starting process goes away)")
    return p.parse_args(argv)


def watch_stdin(loop, stop):
    while sys.stdin.buffer.read(4096):
        pass
    loop.call_soon_threadsafe(stop.set)


async def run(args):
    if not args.control_host.startswith("127."):
        raise SystemExit("kdcsim: the control interface listens on loopback only")
    if args.discovery:
        from equipsim.discovery import check_bind_address
        check_bind_address(args.discovery)
    description = plantmod.load(args.plant)
    workdir = args.workdir
    tmp = None
    if workdir is None:
        tmp = tempfile.TemporaryDirectory(prefix="kdcsim-")
        workdir = tmp.name
    plant = plantmod.Plant(description, workdir)
    stop = asyncio.Event()
    loop = asyncio.get_running_loop()
    for sig in (signal.SIGINT, signal.SIGTERM):
        loop.add_signal_handler(sig, stop.set)
    control = Control(plant, stop)
    try:
        await plant.start()
        if args.discovery:
            from equipsim.discovery import start_responder
            plant.discovery = await start_responder(plant, args.discovery, args.discovery_port)
        host, port = await control.start(args.control_host, args.control_port)
        lines = ["READY control=%s:%d count=%d" % (host, port, len(plant.members))]
        lines += [m.line() for m in plant.members]
        lines.append("END")
        sys.stdout.write("\n".join(lines) + "\n")
        sys.stdout.flush()
        if args.exit_on_stdin_eof:
            threading.Thread(target=watch_stdin, args=(loop, stop), daemon=True).start()
        await stop.wait()
    finally:
        await control.close()
        await plant.close()
        if tmp is not None:
            tmp.cleanup()


def main(argv=None):
    args = parse_args(sys.argv[1:] if argv is None else argv)
    try:
        asyncio.run(run(args))
    except (OSError, ValueError) as err:
        sys.stderr.write("kdcsim: %s\n" % err)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
