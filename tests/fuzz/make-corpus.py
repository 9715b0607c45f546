#!/usr/bin/python3
"""Writes the generated part of the fuzz seed corpus (tests/fuzz/corpus/):
day logs, yearly totals, FTP listings, discovery replies and Modbus replies as
the simulated equipment in tools/sim makes them, and board records laid out as
the boards send them. Reproducers of mended faults are kept by hand beside
them (files named repro-*). Run again after a change of the simulator:
    tests/fuzz/make-corpus.py
"""

import datetime
import os
import struct
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools", "sim"))

from equipsim import daylog, discovery, model, modbus  # noqa: E402

CORPUS = os.path.join(HERE, "corpus")


def put(target, name, data):
    folder = os.path.join(CORPUS, target)
    os.makedirs(folder, exist_ok=True)
    if isinstance(data, str):
        data = data.encode("latin-1")
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def main():
    model.set_sim_clock(datetime.datetime(2026, 6, 21, 14, 37))
    inv = model.Equipment("inv150", model.INVERTER, version=150)
    ixo = model.Equipment("ixo1", model.IXO, version=150)
    old = model.Equipment("inv120", model.INVERTER, version=120)
    sb = model.Equipment("sb1", model.STRINGBOX)
    tvo = model.Equipment("tvo1", model.TVO)
    day = datetime.date(2026, 6, 20)

    # Day logs: a whole day, the IXO line, today so far (cut mid-day).
    put("fuzz_daylog", "sim-inverter-day.log", daylog.day_log_text(inv, day))
    put("fuzz_daylog", "sim-ixo-day.log", daylog.day_log_text(ixo, day))
    put("fuzz_daylog", "sim-inverter-today.log", daylog.day_log_text(inv, day, 9 * 60 + 30))
    put("fuzz_daylog", "sim-late-start.log",
        "\n".join(daylog.day_log_text(inv, day, 8 * 60).split("\n")[:2]
                  + daylog.day_log_text(inv, day).split("\n")[40:60]) + "\r\n")

    # Yearly totals.
    put("fuzz_totals", "sim-totals.log", daylog.totals_text(inv, datetime.date(2026, 6, 21), {}))
    put("fuzz_totals", "sim-totals-january.log", daylog.totals_text(inv, datetime.date(2026, 1, 9), {}))

    # Listings as the simulator's FTP server gives them, and the DOS form.
    from pyftpdlib.filesystems import AbstractedFS
    with tempfile.TemporaryDirectory() as root:
        daylog.Tree(inv, root, 6).refresh()
        stamp = datetime.datetime(2026, 6, 21, 14, 37).timestamp()
        for folder, dirs, files in os.walk(root):
            for f in files + dirs:
                os.utime(os.path.join(folder, f), (stamp, stamp))
        for folder in ("applog", "hisram", ""):
            path = os.path.join(root, folder)
            fs = AbstractedFS(root, type("Channel", (), {"use_gmt_times": True, "unicode_errors": "replace"})())
            names = sorted(os.listdir(path))
            text = "".join(line.decode() if isinstance(line, bytes) else line
                           for line in fs.format_list(path, names))
            put("fuzz_ftplisting", "sim-list-%s.txt" % (folder or "root"), text)
    put("fuzz_ftplisting", "dos-list.txt",
        "06-20-26  10:15PM                38215 DP_2026_06_20.log\r\n"
        "06-21-26  02:37PM       <DIR>          hisram\r\n"
        "01-05-98  09:00AM                  512 TOOL.EXE\r\n"
        "12-31-70  11:59PM                    0 link.lnk\r\n")
    put("fuzz_ftplisting", "unix-forms.txt",
        "total 12\r\n"
        "drwxr-xr-x    2 0        0            4096 Jun 21 14:37 applog\r\n"
        "lrwxrwxrwx    1 ftp      ftp            11 Feb 29  2024 last -> DP_2024_02_29.log\r\n"
        "-rw-------    1 ftpuser  users         812 Jan  5  2019 TOTALS_2019.log\r\n"
        "-rw-r--r--    1 1000     1000      9999999999 Dec 31 23:59 INV_big.bin\r\n")

    # Discovery replies, each after the sender bytes of the fuzz input
    # (form byte 0: IPv4, then four address bytes).
    def sender(addr, form=0):
        return bytes([form]) + bytes(int(x) for x in addr.split("."))
    for name, eq, kind_byte, addr, form in (
            ("inverter", inv, 2, "127.0.0.21", 0), ("ixo", ixo, 3, "127.0.0.22", 1),
            ("stringbox", sb, 2, "127.0.0.23", 0), ("factory", inv, 2, "192.168.1.100", 0),
            ("other-sender", inv, 2, "127.0.0.24", 0)):
        reply = discovery.build_reply(eq.type_text, addr, eq.name, kind_byte)
        from_addr = "127.0.0.99" if name == "other-sender" else addr
        put("fuzz_discovery", "sim-reply-%s" % name, sender(from_addr, form) + reply)

    # Modbus replies to the reads of the query cycles, transaction ids as the
    # panel numbers them; some streams hold several frames. Each input is a
    # byte seeding the cut points, the length of the state script and the
    # script (the states of the requests under way, then the current state
    # at each frame), then the stream.
    def script(states, current):
        body = bytes([len(states)] + states + current)
        return bytes([len(body)]) + body
    reads = [(79, 32), (128, 1), (10, 48), (6, 3), (140, 8), (116, 1), (500, 204),
             (800, 71), (1000, 10), (200, 3), (20, 8)]
    for eq, tag in ((inv, "inverter"), (old, "old"), (ixo, "ixo"), (sb, "stringbox"), (tvo, "tvo")):
        stream = b""
        tid = 1
        for first, count in reads + [(0, 4), (11, 75), (120, 9)]:
            pdu = struct.pack(">BHH", 3, first, count)
            reply = modbus.frame(tid, 0xFF, modbus.answer(eq, pdu))
            stream += reply
            if tid <= 3:
                put("fuzz_modbus", "sim-%s-%d-%d" % (tag, first, count),
                    b"\x07" + script([tid - 1], [tid - 1]) + reply)
            tid += 1
        n = tid - 1
        put("fuzz_modbus", "sim-%s-cycle" % tag,
            b"\x2a" + script([i % 8 for i in range(16)], [i % 8 for i in range(n)]) + stream)
    write = modbus.frame(9, 0xFF, modbus.answer(inv, struct.pack(">BHHBHH", 16, 140, 2, 4, 1, 2)))
    put("fuzz_modbus", "sim-write-reply", b"\x01" + script([1] * 9, [1]) + write)
    put("fuzz_modbus", "sim-exception", b"\x01" + script([3, 3, 3], [3])
        + modbus.frame(3, 0xFF, modbus.exception_pdu(3, 2)))
    # A late reply of the size of the current state's, answering a request
    # of another state; and equipment answering id 1 to everything.
    late = modbus.frame(1, 0xFF, modbus.answer(inv, struct.pack(">BHH", 3, 6, 3)))
    put("fuzz_modbus", "late-other-state", b"\x05" + script([2, 4, 4], [4, 4]) + late + late)
    put("fuzz_modbus", "constant-id", b"\x09" + script([1, 2, 3], [1, 2, 3]) + b"".join(
        modbus.frame(1, 0xFF, modbus.answer(inv, struct.pack(">BHH", 3, f, c)))
        for f, c in ((79, 32), (128, 1), (10, 48))))

    # Board records: without and with WiFi, not talking to its inverter.
    def record(type_byte, mac_last, ip, name, wifi_active=0, scan=b"", diag=b""):
        r = bytearray(788)
        r[0] = type_byte
        r[2:8] = bytes([0x02, 0x00, 0x5E, 0x10, 0x20, mac_last])

        def text(at, width, value):
            v = value.encode() if isinstance(value, str) else value
            r[at:at + width] = v[:width] + b"\0" * (width - len(v[:width]))
        text(0x008, 16, ip)
        text(0x018, 16, "255.255.255.0")
        text(0x028, 16, "10.1.1.1")
        text(0x038, 16, "10.1.1.2")
        text(0x048, 16, "10.1.1.3")
        r[0x058:0x05C] = struct.pack("<HH", 0, 5901)
        r[0x05C:0x060] = struct.pack("<HH", 40000, 40100)
        text(0x060, 16, name)
        text(0x081, 128, "Home")
        text(0x101, 64, "secret-key")
        text(0x141, 256, scan)
        text(0x241, 128, diag)
        text(0x2C1, 16, "10.9.0.7")
        text(0x2D1, 16, "255.255.0.0")
        text(0x2E1, 16, "10.9.0.1")
        r[0x312] = wifi_active
        return bytes(r)

    def datagrams(*items):
        out = b""
        for control, data in items:
            out += bytes([control]) + struct.pack("<H", len(data)) + data
        return out
    plain = record(0xAA, 1, "10.1.1.5", "Roof")
    wifi = record(0xAB, 2, "10.1.1.6", "Garage", 1, b"MyNet,wep\nHome,wpa2\nOpen,none\n",
                  b"rssi=-61,ch=6,up=1234")
    nocomm = record(0xAA, 3, "10.1.1.7", "NOCOMM")
    put("fuzz_boardrecord", "board-plain", datagrams((0x01, plain)))
    put("fuzz_boardrecord", "board-wifi-send", datagrams((0x01, wifi), (0x0B, wifi)))
    put("fuzz_boardrecord", "boards-three", datagrams((0x00, plain), (0x00, wifi), (0x21, nocomm),
                                                      (0x04, wifi), (0x1B, wifi)))
    put("fuzz_boardrecord", "request-echo", datagrams((0x01, b"\x11\x00\x01\x00\x00\x00\x01\x00"
                                                       + struct.pack("<Q", 22) + b"**0100")))


if __name__ == "__main__":
    main()
