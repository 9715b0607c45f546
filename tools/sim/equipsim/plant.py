"""A simulated plant: equipment built from a JSON description, their Modbus
servers on one asyncio loop, their FTP servers on one thread, the optional
discovery responder and the control interface."""

import datetime
import ipaddress
import json

from . import model
from .modbus import ModbusServer

class Member:
    """One equipment with its place on the network."""

    def __init__(self, equipment, address, modbus_port, ftp_port, ftp,
                 advertise, ftp_password, log_days):
        self.equipment = equipment
        self.address = address
        self.advertise = advertise or address
        self.modbus = ModbusServer(equipment, address, modbus_port)
        self.ftp_enabled = ftp
        self.ftp_port = ftp_port
        self.ftp_password = ftp_password
        self.log_days = log_days
        self.running = True

    def line(self):
        eq = self.equipment
        return "EQUIP id=%s kind=%s address=%s modbus=%d ftp=%s version=%d type=%s" % (
            eq.id, eq.kind, self.address, self.modbus.port,
            self.ftp_port if self.ftp_enabled else "-", eq.version, eq.type_text)

    def to_json(self):
        return dict(self.equipment.summary(), address=self.address,
                    advertise=self.advertise, modbus_port=self.modbus.port,
                    ftp_port=self.ftp_port if self.ftp_enabled else None,
                    running=self.running, listening=self.modbus.listening)


def _addresses(first, count):
    if count == 1:
        return [first]
    base = ipaddress.IPv4Address(first)
    return [str(base + i) for i in range(count)]


def build_members(plant):
    """Equipment of a plant description (a dict, see README)."""
    if "clock" in plant:
        model.set_sim_clock(datetime.datetime.fromisoformat(plant["clock"]))
    password = str(plant.get("ftp_password", "pelrang"))
    log_days = int(plant.get("log_days", 7))
    members, seen = [], set()
    for index, entry in enumerate(plant.get("equipment", [])):
        entry = dict(entry)
        count = int(entry.pop("count", 1))
        ident = str(entry.pop("id", "eq%d" % (index + 1)))
        address = str(entry.pop("address", "127.0.0.1"))
        modbus_port = int(entry.pop("modbus_port", 0))
        ftp_port = int(entry.pop("ftp_port", 0))
        ftp = bool(entry.pop("ftp", True))
        advertise = entry.pop("advertise", None)
        faults = entry.pop("faults", {})
        eq_password = str(entry.pop("ftp_password", password))
        eq_days = int(entry.pop("log_days", log_days))
        kind = entry.pop("kind", model.INVERTER)
        name = entry.pop("name", None)
        for n, addr in enumerate(_addresses(address, count)):
            eq_id = ident if count == 1 else "%s-%d" % (ident, n + 1)
            if eq_id in seen:
                raise ValueError("equipment id %r given twice" % eq_id)
            seen.add(eq_id)
            opts = dict(entry)
            if count == 1:
                opts["name"] = eq_id if name is None else name
            else:
                opts["name"] = "%s %d" % (ident if name is None else name, n + 1)
            eq = model.Equipment(eq_id, kind, **opts)
            for fname, value in faults.items():
                eq.faults.set(fname, value)
            adv = advertise if count == 1 or advertise is None else \
                _addresses(advertise, count)[n]
            members.append(Member(eq, addr, modbus_port, ftp_port, ftp, adv,
                                  eq_password, eq_days))
    return members


class Plant:
    def __init__(self, description, workdir=None):
        self.members = build_members(description)
        self.by_id = {m.equipment.id: m for m in self.members}
        self.workdir = workdir
        self.ftp = None
        self.discovery = None

    def member(self, ident):
        try:
            return self.by_id[ident]
        except KeyError:
            raise ValueError("no equipment %r" % ident) from None

    def select(self, ident):
        """Members named by an id, or every member for '*'."""
        return list(self.members) if ident == "*" else [self.member(ident)]

    async def start(self):
        for m in self.members:
            if not m.equipment.faults.refuse:
                await m.modbus.start()
        if any(m.ftp_enabled for m in self.members):
            from .ftpside import FtpSide   # pyftpdlib only when FTP is wanted
            self.ftp = FtpSide(self.members, self.workdir)
            self.ftp.start()

    async def stop_member(self, m):
        m.running = False
        await m.modbus.stop()

    async def start_member(self, m):
        m.running = True
        m.equipment.faults.refuse = False
        await m.modbus.start()

    async def restart_member(self, m, pause_ms):
        m.running = False
        await m.modbus.restart(pause_ms)
        m.running = True

    async def close(self):
        for m in self.members:
            await m.modbus.stop()
        if self.ftp is not None:
            self.ftp.stop()
        if self.discovery is not None:
            self.discovery.close()

    def listing(self):
        return json.dumps([m.to_json() for m in self.members])


def load(path):
    with open(path, encoding="utf-8") as f:
        return json.load(f)

