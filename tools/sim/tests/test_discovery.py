import os
import select
import socket
import struct
import subprocess
import time
import unittest

from equipsim import discovery
from tests.simproc import PYTHON, SimProcess

SIM_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
NETNS_RUN = os.path.join(os.path.dirname(os.path.dirname(SIM_DIR)), "tests", "netns-run")

REQUEST = struct.pack("<H", 0x0010) + bytes.fromhex("010000000100") + \
    struct.pack("<Q", 22) + b"**0100"


def text_at(reply, offset, size):
    return reply[offset:offset + size].split(b"\0", 1)[0].decode()


class DatagramTest(unittest.TestCase):
    """The datagrams alone, without any socket."""

    def test_reply_layout(self):
        cases = [("1.5.0", "10.77.0.2", "Roof", 2), ("SB_1.0.3", "10.77.0.3", "", 3),
                 ("x" * 200, "10.77.0.4", "n" * 40, 3)]
        for version, address, name, kind in cases:
            with self.subTest(version=version[:10], name=name[:10]):
                reply = discovery.build_reply(version, address, name, kind)
                self.assertEqual(len(reply), 264)
                self.assertEqual(struct.unpack("<IHH", reply[8:16]), (248, 0, 1))
                self.assertEqual(text_at(reply, 16, 104), version[:103])
                self.assertEqual(text_at(reply, 120, 20), address)
                self.assertEqual(text_at(reply, 140, 20), name[:19])
                self.assertEqual(reply[160], kind)

    def test_only_the_discovery_request_is_answered(self):
        cases = [(REQUEST, True), (REQUEST[:21], False), (REQUEST + b"\0", False),
                 (struct.pack("<H", 0x0011) + REQUEST[2:], False),
                 (REQUEST[:-1] + b"1", False), (b"", False)]
        for datagram, answered in cases:
            with self.subTest(datagram=datagram.hex()):
                self.assertEqual(discovery.is_request(datagram), answered)

    def test_refuses_to_answer_on_the_machine_network(self):
        if discovery.in_own_namespace():
            self.skipTest("already inside a network namespace")
        with self.assertRaises(RuntimeError) as err:
            SimProcess({"equipment": [{"id": "inv"}]}, "--discovery", "0.0.0.0")
        self.assertIn("namespace", str(err.exception))


@unittest.skipUnless(os.environ.get("KDC_IN_NETNS") == "1" and discovery.in_own_namespace(),
                     "runs inside the network namespace of tests/netns-run")
class InsideNamespace(unittest.TestCase):
    def setUp(self):
        self.sim = SimProcess({"equipment": [
            {"id": "inv", "version": 150, "name": "Roof", "advertise": "10.77.0.2"},
            {"id": "ixo", "kind": "ixo", "name": "", "advertise": "10.77.0.3"},
            {"id": "sb", "kind": "stringbox", "name": "Strings", "advertise": "10.77.0.4"},
            {"id": "factory", "name": "new board", "advertise": "192.168.1.100"},
            {"id": "ups", "kind": "tvo", "advertise": "10.77.0.5"}]},
            "--discovery", "0.0.0.0")
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
        self.sock.bind(("10.77.0.1", 43034))

    def tearDown(self):
        self.sock.close()
        self.sim.close()

    def replies(self, wait=1.0):
        out = {}
        deadline = time.monotonic() + wait
        while True:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.sock], [], [], left)[0]:
                return out
            data, _peer = self.sock.recvfrom(2048)
            self.assertEqual(len(data), 264)
            out[text_at(data, 120, 20)] = data

    def test_broadcast_request_gets_one_reply_per_equipment(self):
        self.sock.sendto(REQUEST, ("255.255.255.255", 33000))
        got = self.replies()
        self.assertEqual(sorted(got), ["10.77.0.2", "10.77.0.3", "10.77.0.4", "192.168.1.100"])
        cases = [("10.77.0.2", "1.5.0", "Roof", 2), ("10.77.0.3", "1.5.0", "", 3),
                 ("10.77.0.4", "SB_1.0.3", "Strings", 3)]
        for address, version, name, kind in cases:
            with self.subTest(address=address):
                reply = got[address]
                self.assertEqual(text_at(reply, 16, 104), version)
                self.assertEqual(text_at(reply, 140, 20), name)
                self.assertEqual(reply[160], kind)

    def test_other_datagrams_and_stopped_equipment(self):
        self.sock.sendto(REQUEST[:21], ("10.77.0.2", 33000))
        self.assertEqual(self.replies(0.5), {})
        self.sim.ok("stop sb")
        self.sock.sendto(REQUEST, ("10.77.0.2", 33000))
        self.assertNotIn("10.77.0.4", self.replies())


class NamespaceRunTest(unittest.TestCase):
    def test_responder_inside_a_namespace(self):
        if os.environ.get("KDC_IN_NETNS") == "1":
            self.skipTest("already inside")
        if not os.access(NETNS_RUN, os.X_OK):
            self.skipTest("no tests/netns-run")
        proc = subprocess.run(
            [NETNS_RUN, PYTHON, "-m", "unittest", "-v", "tests.test_discovery.InsideNamespace"],
            cwd=SIM_DIR, capture_output=True, text=True, timeout=60)
        if proc.returncode != 0 and "unshare" in proc.stderr and "Ran" not in proc.stderr:
            self.skipTest("no network namespaces here: " + proc.stderr.strip()[:200])
        self.assertEqual(proc.returncode, 0, proc.stderr)
        self.assertNotIn("skipped", proc.stderr)


if __name__ == "__main__":
    unittest.main()
