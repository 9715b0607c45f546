import json
import os
import socket
import subprocess
import tempfile
import unittest

from tests.simproc import PYTHON, SIM, SimProcess


def run_sim(plant, *extra):
    """Runs the simulator on a plant that must be refused; returns
    (exit status, standard error)."""
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "plant.json")
        with open(path, "w") as f:
            f.write(plant if isinstance(plant, str) else json.dumps(plant))
        proc = subprocess.run([PYTHON, SIM, "--plant", path] + list(extra),
                              capture_output=True, text=True, timeout=20, stdin=subprocess.DEVNULL)
        return proc.returncode, proc.stdout, proc.stderr


class CommandLineTest(unittest.TestCase):
    def test_ready_lines(self):
        sim = SimProcess({"equipment": [
            {"id": "a", "address": "127.0.0.2"},
            {"id": "b", "kind": "tvo", "ftp": False}]})
        try:
            self.assertEqual(sorted(sim.equipment), ["a", "b"])
            self.assertEqual(sim.equipment["a"]["address"], "127.0.0.2")
            self.assertEqual(sim.equipment["b"]["ftp"], "-")
            self.assertEqual(sim.equipment["b"]["kind"], "tvo")
            listing = sim.ok("list")
            self.assertEqual([m["modbus_port"] for m in listing],
                             [sim.modbus_port("a"), sim.modbus_port("b")])
        finally:
            sim.close()

    def test_refused_plants(self):
        busy = socket.socket()
        busy.bind(("127.0.0.1", 0))
        busy.listen(1)
        self.addCleanup(busy.close)
        cases = [
            ("{not json", "Expecting"),
            ({"equipment": [{"id": "x", "kind": "toaster"}]}, "unknown kind"),
            ({"equipment": [{"id": "x", "colour": "red"}]}, "colour"),
            ({"equipment": [{"id": "x"}, {"id": "x"}]}, "given twice"),
            ({"equipment": [{"id": "x", "faults": {"delay": "soon"}}]}, "invalid literal"),
            ({"equipment": [{"id": "x", "modbus_port": busy.getsockname()[1]}]}, "address"),
        ]
        for plant, message in cases:
            with self.subTest(plant=str(plant)[:60]):
                status, out, err = run_sim(plant)
                self.assertEqual(status, 1, err)
                self.assertNotIn("READY", out)
                self.assertIn(message, err)

    def test_ends_when_standard_input_closes(self):
        sim = SimProcess({"equipment": [{"id": "a"}]}, "--exit-on-stdin-eof")
        try:
            sim.proc.stdin.close()
            self.assertEqual(sim.proc.wait(5), 0)
        finally:
            sim.close()


if __name__ == "__main__":
    unittest.main()
