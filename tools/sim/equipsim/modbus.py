"""Modbus TCP server of one simulated equipment (functions 3, 6 and 16),
with the fault switches of its `Faults` applied to every reply."""

import asyncio
import socket
import struct
import time

from . import model

HEADER = struct.Struct(">HHHB")   # transaction, protocol, length, unit


class Latency:
    """The simulator's own reply latency, for load tests: the time from a
    request read to its reply built (before any delay fault), and the lateness of a 10 ms ticker on the event loop, which a
    request waiting for the busy loop also suffers. Kept from the first
    `take` on; each `take` answers and starts a new window."""

    def __init__(self):
        self.on = False
        self.ticker = None
        self.reset()

    def reset(self):
        self.replies = 0
        self.serve_max = 0.0
        self.buckets = {}      # whole ms -> replies
        self.lag_max = 0.0
        self.started = time.monotonic()

    def record(self, seconds):
        self.replies += 1
        if seconds > self.serve_max:
            self.serve_max = seconds
        ms = int(seconds * 1000)
        self.buckets[ms] = self.buckets.get(ms, 0) + 1

    async def _tick(self):
        period = 0.01
        last = time.monotonic()
        while True:
            await asyncio.sleep(period)
            now = time.monotonic()
            self.lag_max = max(self.lag_max, now - last - period)
            last = now

    def take(self):
        if not self.on:
            self.on = True
            self.ticker = asyncio.ensure_future(self._tick())
        p99 = 0
        seen = 0
        for ms in sorted(self.buckets):
            seen += self.buckets[ms]
            if seen >= 0.99 * self.replies:
                p99 = ms
                break
        answer = {"replies": self.replies, "window_s": round(time.monotonic() - self.started, 6),
                  "serve_max_ms": round(self.serve_max * 1000, 2), "serve_p99_ms": p99,
                  "loop_lag_max_ms": round(self.lag_max * 1000, 2)}
        self.reset()
        return answer

    def close(self):
        if self.ticker is not None:
            self.ticker.cancel()
            self.ticker = None


LATENCY = Latency()

# First id of the `reply_id own` counter on each connection: far from the
# client's own ids, so that none of its replies echoes a request's.
OWN_FIRST_ID = 30001


def frame(transaction, unit, pdu):
    return HEADER.pack(transaction, 0, len(pdu) + 1, unit) + pdu


def exception_pdu(function, code):
    return bytes([(function | 0x80) & 0xFF, code & 0xFF])


def answer(equipment, pdu, peer=""):
    """The reply PDU for one request PDU."""
    function = pdu[0]
    try:
        if function == 3:
            if len(pdu) != 5:
                raise model.ModbusError(model.ILLEGAL_VALUE)
            first, count = struct.unpack(">HH", pdu[1:5])
            values = equipment.read(first, count)
            # The day-power read carries 408 bytes: more than the byte count
            # can hold; the equipment puts the low 8 bits there. The resize
            # fault may have changed the number of values.
            return bytes([3, (2 * len(values)) & 0xFF]) + struct.pack(">%dH" % len(values), *values)
        if function == 6:
            if len(pdu) != 5:
                raise model.ModbusError(model.ILLEGAL_VALUE)
            reg, value = struct.unpack(">HH", pdu[1:5])
            equipment.write(6, reg, [value], peer)
            return pdu[:5]
        if function == 16:
            if len(pdu) < 6:
                raise model.ModbusError(model.ILLEGAL_VALUE)
            first, count, nbytes = struct.unpack(">HHB", pdu[1:6])
            if count < 1 or count > 123 or nbytes != 2 * count or len(pdu) != 6 + nbytes:
                raise model.ModbusError(model.ILLEGAL_VALUE)
            values = list(struct.unpack(">%dH" % count, pdu[6:]))
            equipment.write(16, first, values, peer)
            return pdu[:5]
        raise model.ModbusError(model.ILLEGAL_FUNCTION)
    except model.ModbusError as err:
        return exception_pdu(function, err.code)


class ModbusServer:
    """Listens for one equipment; `port` 0 picks a free port, which is then
    kept across restarts."""

    def __init__(self, equipment, host="127.0.0.1", port=0):
        self.equipment = equipment
        self.host = host
        self.port = port
        self.server = None
        self.clients = set()

    @property
    def listening(self):
        return self.server is not None

    async def start(self):
        if self.server is not None:
            return
        self.server = await asyncio.start_server(
            self._serve, self.host, self.port, reuse_address=True)
        self.port = self.server.sockets[0].getsockname()[1]

    async def stop_listening(self):
        if self.server is not None:
            self.server.close()
            await self.server.wait_closed()
            self.server = None

    def drop_clients(self):
        for writer in list(self.clients):
            writer.transport.abort()
        self.clients.clear()

    async def stop(self):
        await self.stop_listening()
        self.drop_clients()

    async def restart(self, pause_ms=1000):
        await self.stop()
        await asyncio.sleep(pause_ms / 1000.0)
        if not self.equipment.faults.refuse:
            await self.start()

    async def apply_refuse(self):
        """Follows the refuse switch: no listening socket while it is on."""
        if self.equipment.faults.refuse:
            await self.stop_listening()
        else:
            await self.start()

    async def _serve(self, reader, writer):
        sock = writer.get_extra_info("socket")
        if sock is not None:
            sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        peer = "%s:%d" % writer.get_extra_info("peername")[:2]
        eq = self.equipment
        eq.connections += 1
        if eq.faults.reset_accept:
            # A reset rather than a close: no lingering, the peer gets RST.
            if sock is not None:
                sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            writer.transport.abort()
            return
        self.clients.add(writer)
        link = _Link(writer)
        # Requests are read as they arrive and served in order, one after
        # another; `held` counts those read and not yet answered.
        inbox = asyncio.Queue()
        conn = _Held(eq)
        server = asyncio.ensure_future(self._answer(inbox, conn, link, peer))
        try:
            while not server.done():
                head = await reader.readexactly(HEADER.size)
                transaction, protocol, length, unit = HEADER.unpack(head)
                if length < 2 or length > 254:
                    break                      # not a Modbus frame: hang up
                pdu = await reader.readexactly(length - 1)
                read_at = time.monotonic() if LATENCY.on else 0.0
                eq.requests += 1
                faults = eq.faults
                if faults.half_open:
                    link.dead = True
                if link.dead:
                    continue                   # the path is gone: nothing comes back
                if faults.strict_protocol and protocol != 0:
                    eq.dropped += 1            # not Modbus: a real device drops it
                    continue
                if faults.silent:
                    continue
                if faults.serial > 0 and 0 < faults.queue <= conn.count:
                    eq.dropped += 1            # busy, and no room to keep it
                    continue
                conn.take()
                inbox.put_nowait((transaction, unit, pdu, read_at))
        except (asyncio.IncompleteReadError, ConnectionError):
            pass
        finally:
            server.cancel()
            conn.release_all()
            link.cancel()
            self.clients.discard(writer)
            writer.close()

    async def _answer(self, inbox, conn, link, peer):
        eq = self.equipment
        served = 0
        own_id = OWN_FIRST_ID
        try:
            while True:
                transaction, unit, pdu, read_at = await inbox.get()
                faults = eq.faults
                served += 1
                if faults.reply_id >= 0:
                    transaction = faults.reply_id
                elif faults.reply_id == model.OWN_IDS:
                    transaction = own_id
                    own_id = own_id + 1 if own_id < 0xFFFF else 1
                # Taken in hand now (a write takes effect now); the reply
                # leaves once its time is over, and only then is the next
                # request taken.
                data = frame(transaction, unit, answer(eq, pdu, peer))
                if read_at:
                    LATENCY.record(time.monotonic() - read_at)
                wait = faults.delay + faults.serial
                if wait > 0:
                    await asyncio.sleep(wait / 1000.0)
                conn.release()
                if faults.lag > 0:
                    # The reply travels on its own while the next requests
                    # are read and answered, as over a slow link.
                    link.later(faults.lag / 1000.0, data, faults)
                else:
                    await link.send(data, faults)
                if faults.close_after and served >= faults.close_after:
                    await link.drain()
                    link.writer.close()
                    return
        except ConnectionError:
            link.writer.close()

    @staticmethod
    async def _send(writer, data, split):
        if 0 < split < len(data):
            writer.write(data[:split])
            await writer.drain()
            await asyncio.sleep(0.05)
            data = data[split:]
        writer.write(data)
        await writer.drain()


class _Held:
    """Requests of one connection read and not yet answered, added into the
    equipment's count and its highest value."""

    def __init__(self, equipment):
        self.equipment = equipment
        self.count = 0

    def take(self):
        self.count += 1
        eq = self.equipment
        eq.held += 1
        eq.held_max = max(eq.held_max, eq.held)

    def release(self):
        if self.count > 0:
            self.count -= 1
            self.equipment.held -= 1

    def release_all(self):
        while self.count > 0:
            self.release()


class _Link:
    """The sending side of one connection: replies go out whole and in the
    order they were made, also when each waits on its own (the `lag`
    switch), and the `coalesce` switch holds one back to send it with the
    next."""

    def __init__(self, writer):
        self.writer = writer
        self.lock = asyncio.Lock()
        self.held = b""
        self.pending = []
        self.last_due = 0.0
        # Dead once the path went half-open: it stays so when the switch
        # is turned off (the router that lost it does not find it again).
        self.dead = False

    async def send(self, data, faults):
        if faults.half_open:
            self.dead = True
        if self.dead:
            return
        async with self.lock:
            if faults.coalesce and not self.held:
                self.held = data
                return
            data, self.held = self.held + data, b""
            await ModbusServer._send(self.writer, data, faults.split)

    def later(self, seconds, data, faults):
        loop = asyncio.get_running_loop()
        # A reply never overtakes the one before it.
        due = max(loop.time() + seconds, self.last_due)
        self.last_due = due
        self.pending = [t for t in self.pending if not t.done()]
        self.pending.append(asyncio.ensure_future(self._at(due, data, faults)))

    async def _at(self, due, data, faults):
        await asyncio.sleep(max(0.0, due - asyncio.get_running_loop().time()))
        try:
            await self.send(data, faults)
        except ConnectionError:
            pass

    async def drain(self):
        if self.pending:
            await asyncio.gather(*self.pending, return_exceptions=True)

    def cancel(self):
        for t in self.pending:
            t.cancel()
