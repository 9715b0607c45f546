import ftplib
import json
import os
import socket
import struct
import time
import unittest

from tests.simproc import (ModbusClient, SimProcess, read_request, registers,
                           write_multiple, write_single)

PLANT = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                     "plants", "mixed.json")

EXC = 9   # size of an exception reply

# (equipment, first register, count, expected reply size): every block the
# program reads, at the size each firmware answers, and the blocks that a
# firmware does not have (exception replies).
BLOCKS = [
    ("inv120", 79, 32, 73), ("inv120", 128, 1, 11), ("inv120", 10, 31, 71),
    ("inv120", 6, 2, 13), ("inv120", 140, 7, 23), ("inv120", 116, 1, 11),
    ("inv120", 10, 40, EXC), ("inv120", 6, 3, EXC), ("inv120", 500, 204, EXC),
    ("inv120", 800, 71, EXC),
    ("inv123", 10, 40, 89), ("inv123", 6, 3, 15), ("inv123", 140, 7, 23),
    ("inv123", 500, 204, 417), ("inv123", 800, 71, 151), ("inv123", 800, 111, 231), ("inv123", 10, 42, EXC),
    ("inv123", 1000, 8, EXC), ("inv123", 200, 3, EXC), ("inv123", 140, 8, EXC),
    ("inv126", 1000, 8, 25), ("inv126", 1000, 10, EXC), ("inv126", 10, 40, 89),
    ("inv130", 10, 42, 93), ("inv130", 1000, 8, 25),
    ("inv133", 1000, 10, 29), ("inv133", 200, 3, 15), ("inv133", 140, 7, 23),
    ("inv133", 140, 8, EXC),
    ("inv150", 140, 8, 25), ("inv150", 800, 71, 151), ("inv150", 800, 111, 231),
    ("inv150", 116, 1, 11), ("inv150", 500, 204, 417),
    ("ixo-old", 128, 1, 11), ("ixo-old", 800, 71, 151), ("ixo-old", 500, 204, 417),
    ("ixo-old", 10, 31, 71), ("ixo-old", 6, 2, 13), ("ixo-old", 200, 3, 15),
    ("ixo-old", 800, 111, EXC), ("ixo-old", 10, 40, EXC),
    ("ixo-new", 800, 111, 231), ("ixo-new", 10, 42, 93), ("ixo-new", 6, 3, 15),
    ("ixo-new", 1000, 10, 29), ("ixo-new", 140, 8, 25), ("ixo-new", 200, 3, 15),
    ("sb1", 20, 8, 25), ("sb1", 10, 1, EXC), ("sb1", 79, 32, EXC),
    ("tvo1", 0, 4, 17), ("tvo1", 11, 75, 159), ("tvo1", 120, 9, 27),
    ("tvo1", 79, 32, EXC), ("tvo1", 10, 1, EXC),
]


def load_plant(**changes):
    with open(PLANT) as f:
        plant = json.load(f)
    plant.update(changes)
    return plant


class RegisterMapTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.sim = SimProcess(load_plant(clock="2024-06-12T13:00:00"))
        cls.clients = {}

    @classmethod
    def tearDownClass(cls):
        for c in cls.clients.values():
            c.close()
        cls.sim.close()

    def client(self, ident):
        if ident not in self.clients:
            self.clients[ident] = ModbusClient(self.sim.modbus_port(ident))
        return self.clients[ident]

    def read(self, ident, first, count):
        return self.client(ident).ask(read_request(first, count))

    def test_latency_record(self):
        first = self.sim.ok("latency")        # starts the record
        self.assertEqual(first["replies"], 0)
        for _ in range(5):
            self.read("inv120", 10, 4)
        window = self.sim.ok("latency")
        self.assertEqual(window["replies"], 5)
        self.assertGreaterEqual(window["serve_max_ms"], 0)
        self.assertLess(window["serve_p99_ms"], 1000)
        self.assertGreaterEqual(window["loop_lag_max_ms"], 0)
        self.assertGreater(window["window_s"], 0)
        self.assertEqual(self.sim.ok("latency")["replies"], 0)

    def test_block_sizes(self):
        for ident, first, count, size in BLOCKS:
            with self.subTest(equipment=ident, first=first, count=count):
                reply = self.read(ident, first, count)
                self.assertEqual(len(reply), size)
                length = struct.unpack(">H", reply[4:6])[0]
                self.assertEqual(length, size - 6, "length field")
                if size == EXC:
                    self.assertEqual(reply[7], 0x83)
                    self.assertEqual(reply[8], 2)
                else:
                    self.assertEqual(reply[7], 3)
                    self.assertEqual(reply[8], (2 * count) & 0xFF)

    def test_reply_echoes_transaction_and_unit(self):
        reply = self.client("inv150").ask(read_request(128, 1, transaction=0x1234, unit=7))
        self.assertEqual(reply[:7], bytes.fromhex("1234 0000 0005 07".replace(" ", "")))

    def test_identity_and_version_text_high_byte_first(self):
        cases = [("inv150", b"\x003", b"250000", 150), ("inv120", b"\x003", b"003000", 120),
                 ("ixo-old", b"\x003", b"004000", 100)]
        for ident, phases, digits, version in cases:
            with self.subTest(equipment=ident):
                reply = self.read(ident, 79, 32)
                self.assertEqual(reply[9:11], phases)
                self.assertEqual(reply[11:17], digits)
                self.assertEqual(self.read(ident, 128, 1)[9:11], struct.pack(">H", version))

    def test_string_box_currents_low_byte_first(self):
        values = self.read("sb1", 20, 8)[9:25]
        lows, highs = values[0::2], values[1::2]
        # Noon currents are tens of 0.1 A: they fit the low byte, which goes first.
        self.assertTrue(all(0 < b for b in lows), values.hex())
        self.assertEqual(highs, b"\0" * 8)

    def test_tvo_status_bytes_and_version(self):
        self.sim.ok("set tvo1 120 0x0102 0x0304")
        try:
            data = self.read("tvo1", 120, 9)[9:]
            self.assertEqual(data[:4], b"\x01\x02\x03\x04")
            self.assertEqual(data[16:18], b"\x00\x7b")
        finally:
            self.sim.ok("unset tvo1")

    def test_type_block_probes_and_kvpac(self):
        regs = registers(self.read("ixo-new", 800, 111))
        self.assertEqual(regs[0] & 0x4000, 0x4000, "QELT bit")
        self.assertEqual(regs[1], 0b11, "two probes")
        name = bytes(r & 0xFF for r in regs[2:18]).rstrip(b"\0")
        self.assertEqual(name, b"Irradiance")
        self.assertTrue(all(r < 256 for r in regs[2:66]), "one character per register")
        self.assertEqual(regs[70], 100, "KVPAC")
        unit = bytes(r & 0xFF for r in regs[71:81]).rstrip(b"\0")
        self.assertEqual(unit, b"W/m2")
        battery = registers(self.read("inv150", 800, 71))[0]
        self.assertEqual(battery & 0x2000, 0x2000)

    def test_unknown_function_and_bad_count(self):
        c = self.client("inv150")
        cases = [(struct.pack(">HHHBBHH", 1, 0, 6, 0xFF, 4, 10, 1), 0x84, 1),
                 (read_request(10, 0), 0x83, 3),
                 (struct.pack(">HHHBBHHB", 1, 0, 8, 0xFF, 16, 140, 2, 3) + b"\0\0", 0x90, 3)]
        for frame, function, code in cases:
            with self.subTest(function=function):
                reply = c.ask(frame)
                self.assertEqual(len(reply), EXC)
                self.assertEqual((reply[7], reply[8]), (function, code))


class DayValuesTest(unittest.TestCase):
    """Values follow the time of day of the simulated clock."""

    def setUp(self):
        self.sim = SimProcess({"equipment": [{"id": "inv", "version": 150,
                                              "nominal_power": 6000}],
                               "clock": "2024-06-12T03:00:00"})
        self.c = ModbusClient(self.sim.modbus_port("inv"))

    def tearDown(self):
        self.c.close()
        self.sim.close()

    def measures(self):
        regs = registers(self.c.ask(read_request(10, 42)))
        power = sum(regs[14:17]) * 10
        total = (regs[20] << 16) | regs[21]
        daily = (regs[38] << 16) | regs[39]
        return power, daily, total, regs[24]

    def test_power_follows_the_sun_and_energy_rises(self):
        night = self.measures()
        self.assertEqual(night[0], 0)
        self.assertEqual(night[1], 0)
        self.sim.ok("clock 2024-06-12T10:00:00")
        morning = self.measures()
        self.sim.ok("clock 2024-06-12T13:00:00")
        noon = self.measures()
        self.assertTrue(0 < morning[0] <= 6000, morning)
        self.assertTrue(0 < noon[0] <= 6000, noon)
        self.assertLess(morning[1], noon[1], "daily energy rises")
        self.assertLess(morning[2], noon[2], "total energy rises")
        self.assertEqual(noon[3], 1, "operating status while producing")

    def test_day_power_one_reply_with_samples_up_to_now(self):
        self.sim.ok("clock 2024-06-12T12:00:00")
        reply = self.c.ask(read_request(500, 204))
        self.assertEqual(len(reply), 417)
        self.assertEqual(struct.unpack(">H", reply[4:6])[0], 411)
        samples = registers(reply)
        self.assertEqual(len(samples), 204)
        self.assertEqual(samples[0], 0, "05:00 is before sunrise")
        noon = (12 * 60 - 5 * 60) // 5
        self.assertGreater(samples[noon], 0)
        self.assertEqual(samples[noon + 1:], [0] * (203 - noon), "no samples after now")


class WritesTest(unittest.TestCase):
    def setUp(self):
        self.sim = SimProcess({"equipment": [
            {"id": "new", "version": 150, "nominal_power": 6000},
            {"id": "mid", "version": 133, "nominal_power": 6000},
            {"id": "old", "version": 120, "nominal_power": 6000},
            {"id": "sb", "kind": "stringbox"}],
            "clock": "2024-06-12T12:00:00"})
        self.c = ModbusClient(self.sim.modbus_port("new"))

    def tearDown(self):
        self.c.close()
        self.sim.close()

    def test_command_block_apply_and_result(self):
        block = [0x0009, 50, 0xFFFF, 0xFFFF, 2, 0xFFFF, 0xFFFF, 0xFFFF]
        self.assertEqual(self.c.ask(write_multiple(140, block)),
                         bytes.fromhex("000100000006ff10008c0008"))
        self.assertEqual(registers(self.c.ask(read_request(140, 8))), block)
        before = sum(registers(self.c.ask(read_request(24, 3))))
        self.assertEqual(self.c.ask(write_single(112, 50)), write_single(112, 50))
        after = sum(registers(self.c.ask(read_request(24, 3))))
        self.assertAlmostEqual(after, before / 2, delta=3)
        for code in (0x0F32, 0x0032, 0x0132, 0x0232, 0x0432, 0x8032):
            with self.subTest(result=hex(code)):
                self.sim.ok("result new %d" % code)
                self.assertEqual(registers(self.c.ask(read_request(116, 1))), [code])
        writes = self.sim.ok("writes new")
        self.assertEqual([(w["function"], w["register"], w["values"]) for w in writes],
                         [(16, 140, block), (6, 112, [50])])
        state = self.sim.ok("state new")
        self.assertEqual((state["applies"], state["power_limit"]), (1, 50))
        self.assertEqual(self.sim.ok("writes new clear"), writes)
        self.assertEqual(self.sim.ok("writes new"), [])

    def test_switch_off_stops_production(self):
        self.c.ask(write_multiple(140, [0x0008, 0xFFFF, 0xFFFF, 0xFFFF, 1, 0xFFFF, 0xFFFF, 0xFFFF]))
        self.c.ask(write_single(112, 50))
        self.assertEqual(registers(self.c.ask(read_request(24, 3))), [0, 0, 0])

    def test_clock_and_update_trigger(self):
        clock = bytes.fromhex("00010000 0013 ff10 00a0 0006 0c 0018 0003 0005 000e 0007 0009"
                              .replace(" ", ""))
        self.assertEqual(self.c.ask(clock), bytes.fromhex("000100000006ff1000a00006"))
        self.assertEqual(self.sim.ok("state new")["clock"], [24, 3, 5, 14, 7, 9])
        sb = ModbusClient(self.sim.modbus_port("sb"))
        try:
            self.assertEqual(sb.ask(write_single(112, 60)), write_single(112, 60))
        finally:
            sb.close()
        self.assertEqual(self.sim.ok("state sb")["update_triggers"], 1)

    def test_writes_outside_the_map_are_refused(self):
        cases = [("new", write_single(10, 1)), ("new", write_multiple(139, [1, 2])),
                 ("mid", write_multiple(140, [0] * 8)), ("sb", write_single(140, 1)),
                 ("old", write_single(147, 1))]
        for ident, frame in cases:
            with self.subTest(equipment=ident, frame=frame.hex()):
                c = ModbusClient(self.sim.modbus_port(ident))
                try:
                    reply = c.ask(frame)
                finally:
                    c.close()
                self.assertEqual(len(reply), EXC)
                self.assertEqual(reply[8], 2)
                self.assertEqual(self.sim.ok("writes %s" % ident), [])

    def test_old_map_takes_registers_one_by_one(self):
        c = ModbusClient(self.sim.modbus_port("old"))
        try:
            for i, value in enumerate([1, 60, 0xFFFF, 0xFFFF, 2, 0xFFFF, 0xFFFF]):
                self.assertEqual(c.ask(write_single(140 + i, value)), write_single(140 + i, value))
            c.ask(write_single(112, 50))
        finally:
            c.close()
        state = self.sim.ok("state old")
        self.assertEqual(state["power_limit"], 60)
        self.assertEqual(len(self.sim.ok("writes old")), 8)


class FaultsTest(unittest.TestCase):
    def setUp(self):
        self.sim = SimProcess({"equipment": [{"id": "inv", "version": 150},
                                             {"id": "other", "version": 150}]})
        self.port = self.sim.modbus_port("inv")
        self.c = ModbusClient(self.port)

    def tearDown(self):
        self.c.close()
        self.sim.close()

    def test_delay(self):
        self.sim.ok("fault inv delay 400")
        start = time.monotonic()
        self.assertEqual(len(self.c.ask(read_request(128, 1))), 11)
        self.assertGreaterEqual(time.monotonic() - start, 0.4)

    def test_delay_answers_one_request_after_another(self):
        self.sim.ok("fault inv delay 300")
        start = time.monotonic()
        for t in (1, 2, 3):
            self.c.send(read_request(128, 1, transaction=t))
        got = b"".join(self.c.chunks(33, timeout=3.0))
        self.assertEqual(len(got), 33)
        self.assertGreaterEqual(time.monotonic() - start, 0.9)

    def test_lag_delays_each_reply_on_its_own(self):
        self.sim.ok("fault inv lag 600")
        start = time.monotonic()
        for t in (7, 8, 9):
            self.c.send(read_request(128, 1, transaction=t))
            time.sleep(0.1)
        first = self.c.reply(timeout=2.0)
        self.assertGreaterEqual(time.monotonic() - start, 0.6)
        rest = b"".join(self.c.chunks(22, timeout=2.0))
        elapsed = time.monotonic() - start
        self.assertLess(elapsed, 1.5, "replies overlap, not one after another")
        self.assertEqual([struct.unpack(">H", r[:2])[0] for r in (first, rest[:11], rest[11:])],
                         [7, 8, 9], "in order, ids echoed")
        self.assertEqual(self.sim.ok("faults inv")["lag"], 600)
        self.sim.ok("fault inv lag 0")
        self.assertEqual(len(self.c.ask(read_request(128, 1))), 11)

    def test_lag_with_split_and_coalesce_keeps_frames_whole(self):
        self.sim.ok("fault inv lag 200")
        self.sim.ok("fault inv split 5")
        for t in (1, 2, 3, 4):
            self.c.send(read_request(79, 32, transaction=t))
        got = b"".join(self.c.chunks(4 * 73, timeout=3.0))
        self.assertEqual([struct.unpack(">H", got[i:i + 2])[0] for i in range(0, len(got), 73)],
                         [1, 2, 3, 4])

    def test_reply_id_constant(self):
        for value, expected in (("1", 1), ("0", 0), ("echo", 42)):
            self.sim.ok("fault inv reply_id " + value)
            r = self.c.ask(read_request(128, 1, transaction=42))
            self.assertEqual(struct.unpack(">H", r[:2])[0], expected, value)
            self.assertEqual(len(r), 11)
        self.assertTrue(self.sim.command("fault inv reply_id 70000").startswith("ERR"))

    def test_reply_id_own_counter(self):
        self.sim.ok("fault inv reply_id own")
        ids = [struct.unpack(">H", self.c.ask(read_request(128, 1, transaction=7))[:2])[0]
               for _ in range(3)]
        self.assertNotIn(7, ids)
        self.assertEqual(ids, [ids[0], ids[0] + 1, ids[0] + 2])
        self.sim.ok("fault inv reply_id echo")
        self.assertEqual(struct.unpack(">H", self.c.ask(read_request(128, 1, transaction=9))[:2])[0], 9)

    def test_conforming_refuses_reads_over_125_registers(self):
        self.sim.ok("fault inv conforming on")
        self.assertEqual(self.c.ask(read_request(500, 204))[7:], b"\x83\x03")
        self.assertEqual(len(self.c.ask(read_request(500, 102))), 9 + 204)
        self.assertEqual(len(self.c.ask(read_request(579, 125))), 9 + 250)
        self.sim.ok("fault inv conforming off")
        self.assertEqual(len(self.c.ask(read_request(500, 204))), 417)

    def test_clock_and_update_exceptions(self):
        self.sim.ok("fault inv clock_exception 4")
        self.sim.ok("fault inv update_exception 6")
        self.assertEqual(self.c.ask(write_multiple(160, [24, 6, 12, 13, 0, 0]))[7:], b"\x90\x04")
        self.assertEqual(self.c.ask(write_single(112, 60))[7:], b"\x86\x06")
        self.assertEqual(len(self.c.ask(write_single(112, 50))), 12, "the apply is taken")
        self.sim.ok("fault inv clock_exception off")
        self.sim.ok("fault inv update_exception off")
        self.assertEqual(len(self.c.ask(write_multiple(160, [24, 6, 12, 13, 0, 0]))), 12)
        self.assertEqual(len(self.c.ask(write_single(112, 60))), 12)

    def test_silent_then_answers_again(self):
        self.sim.ok("fault inv silent on")
        self.c.send(read_request(128, 1))
        self.assertEqual(self.c.chunks(11, timeout=0.5), [])
        self.sim.ok("fault inv silent off")
        self.assertEqual(len(self.c.ask(read_request(128, 1))), 11)

    def test_exception_for_a_block(self):
        self.sim.ok("fault inv exception 500 703 4")
        self.assertEqual(self.c.ask(read_request(500, 204))[7:], b"\x83\x04")
        self.assertEqual(len(self.c.ask(read_request(10, 42))), 93, "other blocks answer")
        self.sim.ok("fault inv exception off")
        self.assertEqual(len(self.c.ask(read_request(500, 204))), 417)

    def test_serial_serves_one_request_at_a_time(self):
        self.sim.ok("fault inv serial 400")
        start = time.monotonic()
        for t in (1, 2, 3):
            self.c.send(read_request(128, 1, transaction=t))
        first = self.c.reply(timeout=2.0)
        self.assertGreaterEqual(time.monotonic() - start, 0.4)
        self.assertEqual(self.sim.ok("state inv")["held"], 2, "two wait behind the one served")
        rest = b"".join(self.c.chunks(22, timeout=3.0))
        self.assertGreaterEqual(time.monotonic() - start, 1.2, "one after another")
        self.assertEqual([struct.unpack(">H", r[:2])[0] for r in (first, rest[:11], rest[11:])],
                         [1, 2, 3])
        state = self.sim.ok("state inv")
        self.assertEqual((state["held"], state["held_max"], state["dropped"]), (0, 3, 0))

    def test_serial_write_takes_effect_when_taken_in_hand(self):
        self.sim.ok("fault inv serial 500")
        self.sim.ok("writes inv clear")
        sent = time.time()
        self.c.send(write_multiple(160, [24, 3, 5, 14, 7, 9]))
        self.c.send(write_multiple(160, [24, 3, 5, 14, 7, 10]))
        self.assertEqual(len(b"".join(self.c.chunks(24, timeout=2.0))), 24)
        import datetime
        at = [datetime.datetime.fromisoformat(w["time"]).timestamp() - sent
              for w in self.sim.ok("writes inv")]
        self.assertLess(at[0], 0.3, "the first at once")
        self.assertGreaterEqual(at[1], 0.45, "the second once the first was answered")

    def test_queue_of_one_drops_what_arrives_while_busy(self):
        self.sim.ok("fault inv serial 400")
        self.sim.ok("fault inv queue 1")
        for t in (1, 2, 3):
            self.c.send(read_request(128, 1, transaction=t))
            time.sleep(0.05)
        got = b"".join(self.c.chunks(33, timeout=1.5))
        self.assertEqual([struct.unpack(">H", got[i:i + 2])[0] for i in range(0, len(got), 11)], [1])
        self.assertEqual(self.sim.ok("state inv")["dropped"], 2)
        self.assertEqual(len(self.c.ask(read_request(128, 1, transaction=4))), 11, "idle again")

    def test_strict_protocol_drops_frames_of_another_protocol(self):
        request = bytearray(read_request(128, 1, transaction=5))
        request[2:4] = b"\x00\x07"
        self.assertEqual(len(self.c.ask(bytes(request))), 11, "answered by default")
        self.sim.ok("fault inv strict_protocol on")
        self.c.send(bytes(request))
        self.assertEqual(self.c.chunks(11, timeout=0.5), [])
        self.assertEqual(len(self.c.ask(read_request(128, 1))), 11, "protocol 0 still answered")

    def test_exception_by_function_and_from_a_request_on(self):
        self.sim.ok("fault inv exception 0 65535 11 fn=3 after=2")
        self.assertEqual(len(self.c.ask(read_request(128, 1))), 11)
        self.assertEqual(len(self.c.ask(read_request(79, 32))), 73)
        self.assertEqual(self.c.ask(read_request(128, 1))[7:], b"\x83\x0b", "from the third on")
        self.assertEqual(len(self.c.ask(write_single(112, 60))), 12, "writes not touched")
        self.sim.ok("fault inv exception off")
        self.sim.ok("fault inv exception 140 147 6 fn=16")
        self.assertEqual(self.c.ask(write_multiple(140, [1] * 8))[7:], b"\x90\x06")
        self.assertEqual(len(self.c.ask(read_request(140, 8))), 25)
        self.assertEqual(self.sim.ok("faults inv")["exception"], [[140, 147, 6, [16], 0, 0]])
        self.sim.ok("fault inv exception off")
        self.sim.ok("fault inv exception 112 112 6 times=2")
        replies = [self.c.ask(write_single(112, 60))[7:] for _ in range(3)]
        self.assertEqual(replies[:2], [b"\x86\x06"] * 2)
        self.assertEqual(len(replies[2]), 5, "busy twice only")

    def test_resize_answers_more_or_fewer_registers(self):
        for words, size in (("3", 93 + 6), ("-2", 93 - 4)):
            self.sim.ok("fault inv resize 24 26 " + words)
            self.assertEqual(len(self.c.ask(read_request(10, 42))), size, words)
            self.assertEqual(len(self.c.ask(read_request(79, 32))), 73, "other blocks keep their size")
            self.sim.ok("fault inv resize off")
        self.assertEqual(len(self.c.ask(read_request(10, 42))), 93)

    def test_split_reply_comes_in_two_segments(self):
        self.sim.ok("fault inv split 20")
        self.c.send(read_request(79, 32))
        chunks = self.c.chunks(73)
        self.assertEqual([len(x) for x in chunks], [20, 53])

    def test_coalesced_replies(self):
        self.sim.ok("fault inv coalesce on")
        self.c.send(read_request(128, 1))
        self.assertEqual(self.c.chunks(11, timeout=0.4), [], "first reply held back")
        self.c.send(read_request(6, 3))
        self.assertEqual(len(b"".join(self.c.chunks(26))), 26)

    def test_close_after_requests(self):
        self.sim.ok("fault inv close_after 2")
        for _ in range(2):
            self.assertEqual(len(self.c.ask(read_request(128, 1))), 11)
        self.c.send(read_request(128, 1))
        self.assertEqual(self.c.reply(timeout=1.0), b"", "connection closed")

    def test_reset_at_accept(self):
        self.sim.ok("fault inv reset_accept on")
        before = json.loads(self.sim.command("state inv")[3:])["connections"]
        c = socket.create_connection(("127.0.0.1", self.port), timeout=2)
        try:
            with self.assertRaises(ConnectionResetError, msg="reset, not closed"):
                c.recv(16)
        finally:
            c.close()
        self.assertEqual(json.loads(self.sim.command("state inv")[3:])["connections"], before + 1)
        self.sim.ok("fault inv reset_accept off")
        c = ModbusClient(self.port)
        try:
            self.assertEqual(len(c.ask(read_request(128, 1))), 11)
        finally:
            c.close()

    def test_half_open_path_stays_dead(self):
        self.assertEqual(len(self.c.ask(read_request(128, 1))), 11)
        self.sim.ok("fault inv half_open on")
        self.c.send(read_request(128, 1))
        self.assertEqual(self.c.chunks(11, timeout=0.5), [], "established: no reply, no close")
        fresh = ModbusClient(self.port)
        try:
            fresh.send(read_request(128, 1))
            self.assertEqual(fresh.chunks(11, timeout=0.5), [], "accepted: no reply, no close")
            self.sim.ok("fault inv half_open off")
            fresh.send(read_request(128, 1))
            self.assertEqual(fresh.chunks(11, timeout=0.5), [], "a dead path stays dead")
        finally:
            fresh.close()
        self.c.send(read_request(128, 1))
        self.assertEqual(self.c.chunks(11, timeout=0.5), [])
        c = ModbusClient(self.port)
        try:
            self.assertEqual(len(c.ask(read_request(128, 1))), 11, "a new connection is answered")
        finally:
            c.close()

    def test_refuse_and_restart(self):
        self.sim.ok("fault inv refuse on")
        with self.assertRaises(ConnectionRefusedError):
            socket.create_connection(("127.0.0.1", self.port), timeout=2)
        self.sim.ok("fault inv refuse off")
        c = ModbusClient(self.port)
        try:
            self.assertEqual(len(c.ask(read_request(128, 1))), 11)
            self.sim.ok("restart inv 200")
            self.assertEqual(c.reply(timeout=1.0), b"", "restart drops the connection")
        finally:
            c.close()
        c = ModbusClient(self.port)
        try:
            self.assertEqual(len(c.ask(read_request(128, 1))), 11, "same port after restart")
        finally:
            c.close()

    def test_garbage_frame_hangs_up_and_others_go_on(self):
        self.c.send(b"\x00\x01\x00\x00\x00\x00\xff\x03")
        self.assertEqual(self.c.reply(timeout=1.0), b"")
        other = ModbusClient(self.sim.modbus_port("other"))
        try:
            self.assertEqual(len(other.ask(read_request(128, 1))), 11)
        finally:
            other.close()

    def test_bad_control_commands(self):
        cases = ["fault inv nosuch 1", "fault nobody delay 1", "fault inv delay x",
                 "set inv", "frobnicate", "fault inv exception 9 1"]
        for line in cases:
            with self.subTest(command=line):
                self.assertTrue(self.sim.command(line).startswith("ERR"))
        self.assertEqual(self.sim.ok("ping"), "pong")


class ManyTest(unittest.TestCase):
    def test_two_hundred_on_their_own_addresses(self):
        sim = SimProcess({"equipment": [
            {"id": "inv", "count": 200, "address": "127.0.1.1", "version": 150}]})
        try:
            self.assertEqual(len(sim.equipment), 200)
            addresses = {e["address"] for e in sim.equipment.values()}
            self.assertEqual(len(addresses), 200)
            clients = [ModbusClient(sim.modbus_port(i), sim.address(i)) for i in sim.equipment]
            try:
                for c in clients:
                    c.send(read_request(79, 32))
                for c in clients:
                    self.assertEqual(len(c.reply()), 73)
            finally:
                for c in clients:
                    c.close()
            for ident in ("inv-1", "inv-100", "inv-200"):
                with self.subTest(ftp=ident):
                    ftp = ftplib.FTP(timeout=5)
                    try:
                        ftp.connect(sim.address(ident), sim.ftp_port(ident))
                        ftp.login("ftpuser", "pelrang")
                        self.assertIn("applog", ftp.nlst())
                        host = sim.address(ident).replace(".", ",")
                        self.assertIn("(%s," % host, ftp.sendcmd("PASV"))
                    finally:
                        ftp.close()
        finally:
            sim.close()


if __name__ == "__main__":
    unittest.main()
