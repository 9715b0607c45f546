#!/usr/bin/python3
"""A Modbus TCP server made of pymodbus' own classes, serving the holding
registers of one simulated inverter (tools/sim), for tests of the panel
against a peer written elsewhere.

    pymodbusserver.py --dump FILE   writes the register image, one
                                    "register value" pair a line, and ends
    pymodbusserver.py --image FILE  serves the image of such a file on a
                                    free loopback port, prints "PORT n", then
                                    "WRITE function first v1 v2 ... time"
                                    for each write taken; ends at the end
                                    of its standard input
    pymodbusserver.py --image FILE --drop reset|close
                                    a device that drops every connection
                                    at accept (reset: RST, close: FIN),
                                    printing "ACCEPT" for each one
    --delay-ms N                    takes N ms over each request, one at a
                                    time (a small device behind a slow link)
"""

import argparse
import asyncio
import datetime
import os
import sys
import logging
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools", "sim"))

from equipsim import model  # noqa: E402

# Room for every register the inverter serves (the last is below 1010).
REGISTERS = 1100


def image():
    """The register image of one inverter of the current firmware."""
    inverter = model.Equipment("realpeer", model.INVERTER, version=150, nominal_power=6000)
    regs = inverter.registers()
    return [regs.get(i, 0) & 0xFFFF for i in range(REGISTERS)]


def read_image(path):
    values = [0] * REGISTERS
    with open(path) as source:
        for line in source:
            reg, value = (int(word) for word in line.split())
            if 0 <= reg < REGISTERS:
                values[reg] = value & 0xFFFF
    return values


def serve(values, drop=None, delay_ms=0):
    import socket
    import struct
    from pymodbus.datastore import (ModbusSequentialDataBlock, ModbusServerContext,
                                    ModbusSlaveContext)
    from pymodbus.server.async_io import ModbusConnectedRequestHandler, ModbusTcpServer

    class DroppingHandler(ModbusConnectedRequestHandler):
        def connection_made(self, transport):
            super().connection_made(transport)
            print("ACCEPT", flush=True)
            if drop == "reset":
                transport.get_extra_info("socket").setsockopt(
                    socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                transport.abort()
            else:
                transport.close()

    class RecordingContext(ModbusSlaveContext):
        # The server's one event loop waits with it: requests are served
        # one after another. A write reads back what it wrote: one wait.
        wrote = False

        def getValues(self, fc_as_hex, address, count=1):  # noqa: N802 (pymodbus' name)
            if delay_ms > 0 and not self.wrote:
                time.sleep(delay_ms / 1000.0)
            self.wrote = False
            return super().getValues(fc_as_hex, address, count)

        def setValues(self, fc_as_hex, address, values):  # noqa: N802 (pymodbus' name)
            super().setValues(fc_as_hex, address, values)
            print("WRITE %d %d %s %s" % (fc_as_hex, address, " ".join(str(v) for v in values),
                                         datetime.datetime.now().isoformat(timespec="milliseconds")),
                  flush=True)
            if delay_ms > 0:
                time.sleep(delay_ms / 1000.0)
                self.wrote = True

    # A client closing its connection is logged as an error: not one here.
    logging.getLogger("pymodbus").setLevel(logging.CRITICAL)
    block = ModbusSequentialDataBlock(0, values)
    # zero_mode: register n of a request is address n of the block.
    slave = RecordingContext(hr=block, zero_mode=True)
    context = ModbusServerContext(slaves=slave, single=True)

    async def run():
        server = ModbusTcpServer(context, address=("127.0.0.1", 0),
                                 handler=DroppingHandler if drop else None)
        task = asyncio.ensure_future(server.serve_forever())
        await server.serving
        print("PORT %d" % server.server.sockets[0].getsockname()[1], flush=True)
        await task

    def watch_stdin():
        sys.stdin.read()
        os._exit(0)

    threading.Thread(target=watch_stdin, daemon=True).start()
    asyncio.run(run())


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dump")
    parser.add_argument("--image")
    parser.add_argument("--drop", choices=("reset", "close"))
    parser.add_argument("--delay-ms", type=int, default=0)
    args = parser.parse_args()
    if args.dump:
        with open(args.dump, "w") as out:
            for i, value in enumerate(image()):
                out.write("%d %d\n" % (i, value))
        return
    serve(read_image(args.image) if args.image else image(), args.drop, args.delay_ms)


if __name__ == "__main__":
    main()
