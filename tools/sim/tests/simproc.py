"""Runs the simulator as its own process, the way the program's tests do,
and talks to it with small clients written here (not the simulator's own
code), so that the frames on the wire are checked independently."""

import json
import os
import select
import socket
import struct
import subprocess
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SIM = os.path.join(os.path.dirname(HERE), "kdcsim.py")
PYTHON = "/usr/bin/python3"   # Debian's interpreter: pyftpdlib is installed for it


class SimProcess:
    def __init__(self, plant, *extra, prefix=None):
        self.tmp = tempfile.TemporaryDirectory(prefix="kdcsim-test-")
        path = os.path.join(self.tmp.name, "plant.json")
        with open(path, "w") as f:
            json.dump(plant, f)
        cmd = list(prefix or []) + [PYTHON, SIM, "--plant", path,
                                    "--workdir", os.path.join(self.tmp.name, "ftp")] + list(extra)
        # Standard error goes to a file: a pipe nobody reads could fill up
        # and stall the simulator.
        self.err_path = os.path.join(self.tmp.name, "stderr.txt")
        self.err_file = open(self.err_path, "wb")
        self.proc = subprocess.Popen(cmd, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=self.err_file)
        self.equipment = {}
        self.control_addr = None
        self._read_ready(10.0)
        self.ctl = socket.create_connection(self.control_addr, timeout=10)
        self.ctl_file = self.ctl.makefile("rw", encoding="utf-8")

    def _read_ready(self, timeout):
        """Reads the start-up lines straight from the pipe (a buffered
        reader would hide lines from select)."""
        deadline = time.monotonic() + timeout
        fd = self.proc.stdout.fileno()
        pending = b""
        while True:
            while b"\n" not in pending:
                left = deadline - time.monotonic()
                if left <= 0 or not select.select([fd], [], [], left)[0]:
                    self.close()
                    raise RuntimeError("simulator did not get ready")
                data = os.read(fd, 65536)
                if not data:
                    self.proc.wait(5)
                    with open(self.err_path, "rb") as f:
                        err = f.read().decode(errors="replace")
                    self.close()
                    raise RuntimeError("simulator ended: " + err)
                pending += data
            line, pending = pending.split(b"\n", 1)
            words = line.decode().split()
            fields = dict(w.split("=", 1) for w in words[1:] if "=" in w)
            if words[0] == "READY":
                host, port = fields["control"].rsplit(":", 1)
                self.control_addr = (host, int(port))
            elif words[0] == "EQUIP":
                self.equipment[fields["id"]] = fields
            elif words[0] == "END":
                return

    def command(self, line):
        self.ctl_file.write(line + "\n")
        self.ctl_file.flush()
        return self.ctl_file.readline().rstrip("\n")

    def ok(self, line):
        reply = self.command(line)
        if not reply.startswith("OK"):
            raise AssertionError("%s -> %s" % (line, reply))
        rest = reply[2:].strip()
        return json.loads(rest) if rest[:1] in ("{", "[", '"') else rest

    def modbus_port(self, ident):
        return int(self.equipment[ident]["modbus"])

    def ftp_port(self, ident):
        return int(self.equipment[ident]["ftp"])

    def address(self, ident):
        return self.equipment[ident]["address"]

    def close(self):
        try:
            if getattr(self, "ctl", None) is not None:
                self.command("quit")
                self.ctl.close()
                self.ctl = None
        except OSError:
            pass
        try:
            self.proc.wait(5)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait(5)
        self.proc.stdin.close()
        self.proc.stdout.close()
        self.err_file.close()
        self.tmp.cleanup()


def read_request(first, count, transaction=1, unit=0xFF):
    return struct.pack(">HHHBBHH", transaction, 0, 6, unit, 3, first, count)


def write_single(reg, value):
    return struct.pack(">HHHBBHH", 1, 0, 6, 0xFF, 6, reg, value)


def write_multiple(first, values):
    n = len(values)
    return struct.pack(">HHHBBHHB", 1, 0, 7 + 2 * n, 0xFF, 16, first, n, 2 * n) + \
        struct.pack(">%dH" % n, *values)


class ModbusClient:
    """Raw TCP client: sends frames, returns what arrives, chunk by chunk."""

    def __init__(self, port, host="127.0.0.1"):
        self.sock = socket.create_connection((host, port), timeout=5)
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)

    def send(self, data):
        self.sock.sendall(data)

    def chunks(self, wanted, timeout=3.0):
        """Reads until `wanted` bytes came or the time is up; returns the
        list of chunks as the socket delivered them."""
        out, total = [], 0
        deadline = time.monotonic() + timeout
        while total < wanted:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.sock], [], [], left)[0]:
                break
            data = self.sock.recv(4096)
            if not data:
                break
            out.append(data)
            total += len(data)
        return out

    def reply(self, timeout=3.0):
        """One reply: bytes until a whole frame (by its length field) came,
        the peer closed, or the time is up."""
        data = b""
        deadline = time.monotonic() + timeout
        while len(data) < 6 or len(data) < 6 + struct.unpack(">H", data[4:6])[0]:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.sock], [], [], left)[0]:
                break
            try:
                chunk = self.sock.recv(4096)
            except ConnectionResetError:
                break
            if not chunk:
                break
            data += chunk
        return data

    def ask(self, frame):
        self.send(frame)
        return self.reply()

    def close(self):
        self.sock.close()


def registers(reply):
    """Register values of a function 3 reply (high byte first)."""
    count = (len(reply) - 9) // 2
    return list(struct.unpack(">%dH" % count, reply[9:9 + 2 * count]))
