"""Discovery responder: answers the equipment-discovery request on UDP with
one 264-byte datagram per equipment."""

import asyncio
import ipaddress
import os
import socket
import struct

from .model import TVO

REQUEST_TYPE = 0x0010
REQUEST_SIZE = 22
REQUEST_TAIL = b"\x01\x00\x00\x00\x01\x00" + struct.pack("<Q", REQUEST_SIZE) + b"**0100"
REPLY_SIZE = 264


def is_request(datagram):
    return (len(datagram) == REQUEST_SIZE
            and struct.unpack("<H", datagram[:2])[0] == REQUEST_TYPE
            and datagram[2:] == REQUEST_TAIL)


def _text(value, size):
    raw = value.encode("ascii", "replace")[: size - 1]
    return raw + b"\0" * (size - len(raw))


def build_reply(version, address, name, kind_byte):
    """The reply of one equipment."""
    head = b"\0" * 8 + struct.pack("<IHH", 248, 0, 1)
    body = _text(version, 104) + _text(address, 20) + _text(name, 20) + bytes([kind_byte])
    reply = head + body
    return reply + b"\0" * (REPLY_SIZE - len(reply))


TEST_LINKS = {"lo", "kdc0", "kdc1"}   # what tests/netns-run makes


def in_own_namespace():
    """True when this process runs in a network namespace of its own: one
    that differs from that of process 1 or, where that cannot be read, one
    that holds nothing but loopback and the test's veth pair."""
    try:
        return os.readlink("/proc/1/ns/net") != os.readlink("/proc/self/ns/net")
    except OSError:
        pass
    return {name for _index, name in socket.if_nameindex()} <= TEST_LINKS


def check_bind_address(address):
    """Refuses a responder that could answer on a real network."""
    if ipaddress.IPv4Address(address).is_loopback:
        return
    if not in_own_namespace():
        raise ValueError("the discovery responder runs only on loopback or inside a "
                         "network namespace of its own (see tests/netns-run)")


class Responder(asyncio.DatagramProtocol):
    """Listens for requests and answers each with one reply per equipment.

    Real equipment answer from their own addresses, and the program checks
    that the address in a reply is the one it came from: each reply therefore
    leaves from a socket bound to that equipment's advertised address (when
    that address is one of this machine's), else from the listening socket."""

    def __init__(self, plant):
        self.plant = plant
        self.transport = None
        self.requests = 0
        self.senders = {}

    def connection_made(self, transport):
        self.transport = transport

    def _sender(self, address):
        if address not in self.senders:
            s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            try:
                s.bind((address, 0))
                s.setblocking(False)
            except OSError:
                s.close()
                s = None
            self.senders[address] = s
        return self.senders[address]

    def datagram_received(self, data, peer):
        if not is_request(data):
            return
        self.requests += 1
        for m in self.plant.members:
            eq = m.equipment
            if not m.running or eq.kind == TVO:     # TVO units have no responder
                continue
            reply = build_reply(eq.type_text, m.advertise, eq.name, eq.discovery_type)
            sender = self._sender(m.advertise)
            try:
                if sender is not None:
                    sender.sendto(reply, peer)
                else:
                    self.transport.sendto(reply, peer)
            except OSError:
                pass

    def close(self):
        if self.transport is not None:
            self.transport.close()
        for s in self.senders.values():
            if s is not None:
                s.close()
        self.senders.clear()


async def start_responder(plant, address, port=33000):
    """Listens on ADDRESS; 0.0.0.0 (every address, the only way to hear a
    broadcast to 255.255.255.255) is allowed inside a namespace of its own."""
    check_bind_address(address)
    loop = asyncio.get_running_loop()
    _transport, protocol = await loop.create_datagram_endpoint(
        lambda: Responder(plant), local_addr=(address, port), reuse_port=True,
        allow_broadcast=True)
    return protocol
