import datetime
import ftplib
import hashlib
import io
import socket
import unittest

from tests.simproc import SimProcess

CLOCK = datetime.datetime(2024, 3, 6, 12, 0)
TODAY = CLOCK.date()


def day_name(day):
    return "DP_%d_%02d_%02d.log" % (day.year, day.month, day.day)


class FtpTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.sim = SimProcess({
            "clock": CLOCK.isoformat(), "log_days": 4,
            "equipment": [
                {"id": "inv", "version": 150, "nominal_power": 6000},
                {"id": "ixo", "kind": "ixo", "version": 150, "ftp_password": "other"},
                {"id": "sb", "kind": "stringbox"},
                {"id": "tvo", "kind": "tvo"}]})

    @classmethod
    def tearDownClass(cls):
        cls.sim.close()

    def setUp(self):
        for ident in ("inv", "ixo"):
            for name in ("ftp_drop", "ftp_stall", "missing_day", "ftp_busy", "ftp_refuse",
                         "ftp_drop_list", "ftp_stall_list", "ftp_list_extra", "ftp_size",
                         "ftp_endless"):
                self.sim.ok("fault %s %s off" % (ident, name))
            self.sim.ok("fault %s ftp_stall_ms 0" % ident)

    def login(self, ident, password="pelrang"):
        ftp = ftplib.FTP(timeout=5)
        self.addCleanup(ftp.close)
        ftp.connect("127.0.0.1", self.sim.ftp_port(ident))
        ftp.login("ftpuser", password)
        return ftp

    def fetch(self, ftp, name):
        out = io.BytesIO()
        ftp.retrbinary("RETR " + name, out.write)
        return out.getvalue()

    def test_tree_of_an_inverter(self):
        ftp = self.login("inv")
        self.assertEqual(sorted(ftp.nlst()), ["applog", "hisram", "snapshot.png"])
        ftp.cwd("applog")
        names = set(ftp.nlst())
        days = {day_name(TODAY - datetime.timedelta(days=i)) for i in range(4)}
        self.assertTrue(days <= names, names)
        self.assertIn("TOTALS_2024.log", names)
        self.assertTrue(any(n.startswith("INV_") for n in names))
        self.assertIn("notes.txt", names)
        ftp.cwd("/hisram")
        self.assertTrue(any(n.startswith("INV_") for n in ftp.nlst()))
        ftp.cwd("/")
        png = self.fetch(ftp, "snapshot.png")
        self.assertEqual(png[:8], b"\x89PNG\r\n\x1a\n")

    def check_day_log(self, text, values, until):
        lines = text.split("\n")
        self.assertEqual(lines[-1], "", "ends with a line feed")
        data = lines[2:-1]
        expected = [(5 * 60 + 5) + 5 * i for i in range(len(data))]
        self.assertEqual(data[-1].split(";")[0], "%02d:%02d" % divmod(until, 60))
        for line, minute in zip(data, expected):
            fields = line.split(";")
            hours, minutes = fields[0].split(":")
            self.assertEqual(int(hours) * 60 + int(minutes), minute)
            self.assertEqual(len(fields), values + 1, line)
            [float(f) for f in fields[1:]]
        return data

    def test_day_logs_by_model_line(self):
        cases = [("inv", "pelrang", 29, 0, 14), ("ixo", "other", 30, 0, 5)]
        for ident, password, values, power, energy in cases:
            with self.subTest(equipment=ident):
                ftp = self.login(ident, password)
                ftp.cwd("applog")
                yesterday = self.fetch(ftp, day_name(TODAY - datetime.timedelta(days=1)))
                full = self.check_day_log(yesterday.decode(), values, 22 * 60)
                self.assertEqual(len(full), 204)
                today = self.check_day_log(self.fetch(ftp, day_name(TODAY)).decode(),
                                           values, 12 * 60)
                powers = [float(line.split(";")[1 + power]) for line in today]
                self.assertEqual(powers[0], 0.0, "no sun at 05:05")
                self.assertGreater(max(powers), 0.0)
                energies = [float(line.split(";")[1 + energy]) for line in today]
                self.assertEqual(energies, sorted(energies), "energy only rises")

    def test_totals_by_month(self):
        ftp = self.login("inv")
        ftp.cwd("applog")
        text = self.fetch(ftp, "TOTALS_2024.log").decode()
        months = {}
        for line in text.splitlines():
            date, energy = line.split(";")[:2]
            month = int(date.split("-")[1])
            months[month] = months.get(month, 0.0) + float(energy)
        self.assertEqual(sorted(months), [1, 2, 3])
        self.assertGreater(months[1], 0.0)
        self.assertEqual(len(text.splitlines()), 31 + 29 + 6)

    def test_logins(self):
        cases = [("inv", "pelrang", True), ("inv", "wrong", False),
                 ("ixo", "pelrang", False), ("ixo", "other", True)]
        for ident, password, accepted in cases:
            with self.subTest(equipment=ident, password=password):
                if accepted:
                    self.login(ident, password)
                else:
                    with self.assertRaises(ftplib.error_perm):
                        self.login(ident, password)

    def test_update_upload_on_every_kind(self):
        archive = bytes(range(256)) * 40
        for ident, password in (("inv", "pelrang"), ("sb", "pelrang"), ("tvo", "pelrang")):
            with self.subTest(equipment=ident):
                ftp = self.login(ident, password)
                ftp.storbinary("STOR Update.tgz", io.BytesIO(archive))
                ftp.quit()
                uploads = self.sim.ok("uploads %s" % ident)
                self.assertEqual(uploads[-1]["name"], "Update.tgz")
                self.assertEqual(uploads[-1]["size"], len(archive))
                self.assertEqual(uploads[-1]["sha256"], hashlib.sha256(archive).hexdigest())
                self.assertTrue(uploads[-1]["complete"])

    def test_no_upload_into_the_log_folders(self):
        ftp = self.login("inv")
        for folder in ("applog", "hisram"):
            with self.subTest(folder=folder):
                ftp.cwd("/" + folder)
                with self.assertRaises(ftplib.error_perm):
                    ftp.storbinary("STOR %s" % day_name(TODAY), io.BytesIO(b"x"))

    def test_missing_day(self):
        gone = TODAY - datetime.timedelta(days=2)
        self.sim.ok("fault inv missing_day %s" % gone.isoformat())
        ftp = self.login("inv")
        ftp.cwd("applog")
        self.assertNotIn(day_name(gone), ftp.nlst())
        with self.assertRaises(ftplib.error_perm):
            self.fetch(ftp, day_name(gone))
        self.sim.ok("fault inv missing_day off")
        ftp = self.login("inv")
        ftp.cwd("applog")
        self.assertIn(day_name(gone), ftp.nlst(), "comes back at the next login")

    def test_list_extra(self):
        long_name = "DP_" + "x" * 297
        self.sim.ok("fault inv ftp_list_extra %s" % long_name)
        ftp = self.login("inv")
        ftp.cwd("applog")
        self.assertIn(long_name, ftp.nlst())
        lines = []
        ftp.retrlines("LIST", lines.append)
        self.assertTrue(any(line.endswith(" " + long_name) for line in lines), lines)
        self.assertIn(day_name(TODAY), "\n".join(lines))
        ftp.voidcmd("TYPE I")
        self.assertEqual(ftp.size(long_name), len(self.fetch(ftp, long_name)))
        self.assertTrue(self.fetch(ftp, long_name).endswith(b"\n"))
        ftp.cwd("/hisram")
        self.assertNotIn(long_name, ftp.nlst(), "listed in applog only")
        self.sim.ok("fault inv ftp_list_extra off")
        ftp.cwd("/applog")
        self.assertNotIn(long_name, ftp.nlst())

    def test_size_announced_and_endless_download(self):
        self.sim.ok("fault inv ftp_size 1000")
        self.sim.ok("fault inv ftp_endless on")
        ftp = self.login("inv")
        ftp.cwd("applog")
        self.assertEqual(ftp.size(day_name(TODAY)), 1000)
        ftp.voidcmd("TYPE I")
        got = 0
        with ftp.transfercmd("RETR " + day_name(TODAY)) as data:
            while got < 5 * 1024 * 1024:     # far beyond any day log, and on
                chunk = data.recv(65536)
                self.assertTrue(chunk, "the stream does not end")
                got += len(chunk)

    def test_drop_mid_transfer(self):
        self.sim.ok("fault inv ftp_drop 1000")
        ftp = self.login("inv")
        ftp.cwd("applog")
        got = io.BytesIO()
        with self.assertRaises((EOFError, OSError, ftplib.Error)):
            ftp.retrbinary("RETR " + day_name(TODAY), got.write)
        self.assertEqual(len(got.getvalue()), 1000)
        with self.assertRaises((EOFError, OSError)):
            ftp.voidcmd("NOOP")

    def test_drop_mid_upload(self):
        self.sim.ok("fault tvo ftp_drop 3000")
        try:
            ftp = self.login("tvo")
            with self.assertRaises((EOFError, OSError, ftplib.Error)):
                ftp.storbinary("STOR Update.tgz", io.BytesIO(b"u" * 200000))
                ftp.voidcmd("NOOP")
        finally:
            self.sim.ok("fault tvo ftp_drop off")
        self.assertFalse(self.sim.ok("uploads tvo")[-1]["complete"])

    def test_stall_then_resume(self):
        self.sim.ok("fault inv ftp_stall 500")
        self.sim.ok("fault inv ftp_stall_ms 800")
        ftp = self.login("inv")
        ftp.cwd("applog")
        name = day_name(TODAY - datetime.timedelta(days=1))
        ftp.voidcmd("TYPE I")
        size = ftp.size(name)
        conn = ftp.transfercmd("RETR " + name)
        conn.settimeout(0.4)
        got = b""
        with self.assertRaises(socket.timeout):
            while True:
                chunk = conn.recv(65536)
                if not chunk:
                    break
                got += chunk
        self.assertEqual(len(got), 500, "stalled after 500 bytes")
        conn.settimeout(5)
        while True:
            chunk = conn.recv(65536)
            if not chunk:
                break
            got += chunk
        conn.close()
        ftp.voidresp()
        self.assertEqual(len(got), size, "the rest came after the stall")

    def test_busy_answers_421_before_any_greeting(self):
        self.sim.ok("fault inv ftp_busy on")
        with socket.create_connection(("127.0.0.1", self.sim.ftp_port("inv")), timeout=5) as s:
            got = b""
            while True:
                chunk = s.recv(4096)
                if not chunk:
                    break
                got += chunk
        self.assertTrue(got.startswith(b"421 "), got)
        self.assertNotIn(b"220", got)

    def test_refuse_closes_before_any_greeting(self):
        self.sim.ok("fault inv ftp_refuse on")
        with socket.create_connection(("127.0.0.1", self.sim.ftp_port("inv")), timeout=5) as s:
            self.assertEqual(s.recv(4096), b"")

    def test_drop_mid_listing(self):
        self.sim.ok("fault inv ftp_drop_list 100")
        ftp = self.login("inv")
        ftp.cwd("applog")
        lines = []
        with self.assertRaises((EOFError, OSError, ftplib.Error)):
            ftp.retrlines("LIST", lines.append)
            ftp.voidcmd("NOOP")
        self.assertTrue(lines)
        self.assertLessEqual(len("\r\n".join(lines)), 100)
        # downloads are not touched
        ftp = self.login("inv")
        ftp.cwd("applog")
        self.assertGreater(len(self.fetch(ftp, "TOTALS_2024.log")), 100)

    def test_stall_mid_listing(self):
        self.sim.ok("fault inv ftp_stall_list 50")
        ftp = self.login("inv")
        ftp.cwd("applog")
        conn = ftp.transfercmd("LIST")
        conn.settimeout(0.5)
        got = b""
        with self.assertRaises(socket.timeout):
            while True:
                chunk = conn.recv(65536)
                if not chunk:
                    break
                got += chunk
        conn.close()
        self.assertEqual(len(got), 50)

    def test_stopped_equipment_refuses_logins(self):
        self.sim.ok("stop tvo")
        try:
            with self.assertRaises((EOFError, OSError, ftplib.Error)):
                self.login("tvo")
        finally:
            self.sim.ok("start tvo")
        self.login("tvo")


if __name__ == "__main__":
    unittest.main()
