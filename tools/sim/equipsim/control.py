"""Line protocol on a loopback port that tests use to steer the plant.

Every command is one line of blank-separated words; every answer is one
line, "OK" with an optional JSON text, or "ERR" with a message.
"""

import asyncio
import datetime
import inspect
import json

from . import model

HELP = ("ping | list | state ID | writes ID [clear] | uploads ID | "
        "set ID REG VALUE... | unset ID [REG [COUNT]] | result ID CODE | "
        "fault ID NAME ARGS... | faults ID | stop ID | start ID | "
        "restart ID [MS] | clock ISO-TIME|now | latency | quit")


class Control:
    def __init__(self, plant, stop_event):
        self.plant = plant
        self.stop_event = stop_event
        self.server = None

    async def start(self, host="127.0.0.1", port=0):
        self.server = await asyncio.start_server(self._serve, host, port, reuse_address=True)
        return self.server.sockets[0].getsockname()[:2]

    async def close(self):
        from .modbus import LATENCY
        LATENCY.close()
        if self.server is not None:
            self.server.close()
            await self.server.wait_closed()

    async def _serve(self, reader, writer):
        try:
            while True:
                line = await reader.readline()
                if not line:
                    break
                words = line.decode("utf-8", "replace").split()
                if not words:
                    continue
                reply = await self.execute(words)
                writer.write((reply + "\n").encode("utf-8"))
                await writer.drain()
                if words[0] == "quit":
                    break
        except ConnectionError:
            pass
        finally:
            writer.close()

    async def execute(self, words):
        """Runs one command; returns its answer line."""
        command, args = words[0].lower(), words[1:]
        handler = getattr(self, "cmd_" + command, None)
        if handler is None:
            return "ERR unknown command %r; commands: %s" % (command, HELP)
        try:
            inspect.signature(handler).bind(*args)
        except TypeError:
            return "ERR wrong arguments for %s; commands: %s" % (command, HELP)
        try:
            result = await handler(*args)
        except (ValueError, KeyError) as err:
            return "ERR %s" % err
        return "OK" if result is None else "OK " + result

    async def cmd_ping(self):
        return "pong"

    async def cmd_list(self):
        return self.plant.listing()

    async def cmd_state(self, ident):
        return json.dumps(self.plant.member(ident).equipment.state())

    async def cmd_writes(self, ident, clear=None):
        if clear not in (None, "clear"):
            raise ValueError("writes ID [clear]")
        return json.dumps(self.plant.member(ident).equipment.take_writes(clear == "clear"))

    async def cmd_uploads(self, ident):
        eq = self.plant.member(ident).equipment
        with eq.lock:
            return json.dumps(list(eq.uploads))

    async def cmd_set(self, ident, reg, *values):
        if not values:
            raise ValueError("set ID REG VALUE...")
        first = model.parse_int(reg, 0)
        words = [model.parse_int(v) & 0xFFFF for v in values]
        for m in self.plant.select(ident):
            for i, word in enumerate(words):
                m.equipment.overrides[first + i] = word

    async def cmd_unset(self, ident, reg=None, count="1"):
        for m in self.plant.select(ident):
            if reg is None:
                m.equipment.overrides.clear()
                continue
            first = model.parse_int(reg, 0)
            for r in range(first, first + model.parse_int(count, 1)):
                m.equipment.overrides.pop(r, None)

    async def cmd_result(self, ident, code):
        value = model.parse_int(code, 0) & 0xFFFF
        for m in self.plant.select(ident):
            m.equipment.result_code = value

    async def cmd_fault(self, ident, name, *args):
        if not args:
            raise ValueError("fault ID NAME ARGS...")
        for m in self.plant.select(ident):
            m.equipment.faults.set(name, list(args))
            if name == "refuse" and m.running:
                await m.modbus.apply_refuse()

    async def cmd_faults(self, ident):
        return json.dumps(self.plant.member(ident).equipment.faults.to_json())

    async def cmd_stop(self, ident):
        for m in self.plant.select(ident):
            await self.plant.stop_member(m)

    async def cmd_start(self, ident):
        for m in self.plant.select(ident):
            await self.plant.start_member(m)

    async def cmd_restart(self, ident, pause_ms="1000"):
        pause = model.parse_int(pause_ms, 0)
        for m in self.plant.select(ident):
            await self.plant.restart_member(m, pause)

    async def cmd_clock(self, when):
        if when == "now":
            model.set_sim_clock(datetime.datetime.now())
        else:
            model.set_sim_clock(datetime.datetime.fromisoformat(when))
        return json.dumps(model.sim_now().isoformat(timespec="seconds"))

    async def cmd_latency(self):
        # The first call starts the record, each call answers for the time
        # since the previous one.
        from .modbus import LATENCY
        return json.dumps(LATENCY.take())

    async def cmd_quit(self):
        self.stop_event.set()
        return "bye"
