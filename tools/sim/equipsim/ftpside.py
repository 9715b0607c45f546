"""FTP servers of the simulated equipment: one listener per equipment, all
served by one pyftpdlib loop on a thread of its own."""

import datetime
import hashlib
import io
import logging
import os
import sys
import threading

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import DTPHandler, FileProducer, FTPHandler
from pyftpdlib.ioloop import IOLoop
from pyftpdlib.servers import FTPServer

from .daylog import Tree
from .model import INVERTER, IXO

USER = "ftpuser"
UPDATE_NAME = "Update.tgz"

_log = logging.getLogger("pyftpdlib")
if not _log.handlers:
    _handler = logging.StreamHandler(sys.stderr)
    _handler.setFormatter(logging.Formatter("kdcsim ftp: %(message)s"))
    _log.addHandler(_handler)
    _log.setLevel(logging.WARNING)
    _log.propagate = False


class FaultyDTP(DTPHandler):
    """Data connection that obeys the equipment's FTP fault switches: cut
    everything after N bytes of a download, an upload or a listing, or
    stall a download or a listing after N bytes."""

    timeout = 120

    def __init__(self, sock, cmd_channel):
        self._stall_over = False
        self._cutting = False
        super().__init__(sock, cmd_channel)

    def use_sendfile(self):
        return False          # every byte goes through send(), where the faults act

    def send(self, data):
        if self.receive:                              # uploads
            return super().send(data)
        faults = self.cmd_channel.member.equipment.faults
        if self.file_obj is None:                     # listings
            drop, stall = faults.ftp_drop_list, faults.ftp_stall_list
        else:
            drop, stall = faults.ftp_drop, faults.ftp_stall
        if drop >= 0:
            room = drop - self.tot_bytes_sent
            if room <= 0:
                self._cut()
                return 0
            data = data[:room]
        if stall >= 0 and not self._stall_over:
            room = stall - self.tot_bytes_sent
            if room <= 0:
                self._stall(faults.ftp_stall_ms)
                return 0
            data = data[:room]
        return super().send(data)

    def handle_read(self):
        super().handle_read()
        drop = self.cmd_channel.member.equipment.faults.ftp_drop
        if self.receive and 0 <= drop <= self.tot_bytes_received and not self._closed:
            self._cut()

    handle_read_event = handle_read

    def _cut(self):
        if self._cutting:
            return
        self._cutting = True
        self.modify_ioloop_events(self.ioloop.READ)
        self.ioloop.call_later(0, self._cut_now)

    def _cut_now(self):
        """Both connections drop without a final reply, as a rebooting
        equipment does."""
        command = self.cmd_channel
        self._resp = ()
        self.close()
        command.close()

    def _stall(self, stall_ms):
        self.modify_ioloop_events(self.ioloop.READ)
        if stall_ms > 0:
            self.call_later(stall_ms / 1000.0, self._resume)

    def _resume(self):
        self._stall_over = True
        if not self._closed:
            self.modify_ioloop_events(self.ioloop.WRITE)


# What the extra listed entry of the fault ftp_list_extra serves.
EXTRA_CONTENT = b"an entry the equipment lists besides its files\n"


def extra_name(handler, path):
    """The extra entry's name when `path` is that entry (or, for a folder,
    holds it): a name listed in applog that no file stands for."""
    extra = handler.member.equipment.faults.ftp_list_extra
    return extra if extra and os.path.basename(os.path.normpath(path)) == "applog" else ""


class EquipmentFS(AbstractedFS):
    """The equipment's files, with the extra listed entry of ftp_list_extra
    in applog (a name the client's file system may refuse, as a file system
    of the equipment's own may hold)."""

    def listdir(self, path):
        listing = super().listdir(path)
        extra = extra_name(self.cmd_channel, path)
        return listing + [extra] if extra else listing

    def format_list(self, basedir, listing, ignore_err=True):
        extra = extra_name(self.cmd_channel, basedir)
        yield from super().format_list(basedir, [n for n in listing if n != extra], ignore_err)
        if extra and extra in listing:
            line = "-rw-r--r--   1 owner    group    %8d Jan 01 00:00 %s\r\n" % (len(EXTRA_CONTENT), extra)
            yield line.encode("utf8", self.cmd_channel.unicode_errors)


class EndlessProducer:
    """What a download that never ends sends: block after block."""

    BLOCK = b"\0" * 65536

    def more(self):
        return self.BLOCK


class EquipmentHandler(FTPHandler):
    """Control connection of one equipment (subclassed per equipment with
    `member`, `tree` and `authorizer` set)."""

    dtp_handler = FaultyDTP
    abstracted_fs = EquipmentFS
    banner = "equipment FTP ready"
    permit_foreign_addresses = False
    member = None
    tree = None

    def on_connect(self):
        m = self.member
        if not m.running or m.equipment.faults.ftp_refuse:
            self.close()
        elif m.equipment.faults.ftp_busy:
            # What a server that takes one session at a time answers the
            # second one, in place of its greeting.
            self.respond("421 Too many connections. Service temporarily unavailable.")
            self.close_when_done()

    def on_login(self, username):
        self.tree.refresh()

    def _is_extra(self, path):
        return os.path.basename(path) == extra_name(self, os.path.dirname(path)) != ""

    def ftp_SIZE(self, path):
        size = self.member.equipment.faults.ftp_size
        if size >= 0:
            self.respond("213 %d" % size)
            return
        if self._is_extra(path):
            self.respond("213 %d" % len(EXTRA_CONTENT))
            return
        super().ftp_SIZE(path)

    def ftp_RETR(self, file):
        if self.member.equipment.faults.ftp_endless:
            # A stream that never ends; only the client's end of the data
            # connection stops it.
            self.push_dtp_data(EndlessProducer(), isproducer=True, cmd="RETR")
            return file
        if not self._is_extra(file):
            return super().ftp_RETR(file)
        fd = io.BytesIO(EXTRA_CONTENT)
        fd.name = file
        self.push_dtp_data(FileProducer(fd, self._current_type), isproducer=True, file=fd, cmd="RETR")
        return file

    def on_file_received(self, file):
        self._record(file, True)

    def on_incomplete_file_received(self, file):
        self._record(file, False)

    def _record(self, path, complete):
        try:
            with open(path, "rb") as f:
                data = f.read()
        except OSError:
            data = b""
        eq = self.member.equipment
        with eq.lock:
            eq.uploads.append({
                "name": os.path.relpath(path, self.tree.root),
                "size": len(data), "sha256": hashlib.sha256(data).hexdigest(),
                "complete": complete,
                "time": datetime.datetime.now().isoformat(timespec="milliseconds"),
            })


class FtpSide:
    def __init__(self, members, workdir):
        self.ioloop = IOLoop()
        self.servers = []
        self.thread = None
        for m in members:
            if not m.ftp_enabled:
                continue
            root = os.path.realpath(os.path.join(workdir, m.equipment.id))
            tree = Tree(m.equipment, root, m.log_days)
            auth = DummyAuthorizer()
            # Uploads (the update archive) go into the login folder only.
            auth.add_user(USER, m.ftp_password, root, perm="elrw")
            if m.equipment.kind in (INVERTER, IXO):
                for sub in ("applog", "hisram"):
                    os.makedirs(os.path.join(root, sub), exist_ok=True)
                    auth.override_perm(USER, os.path.join(root, sub), "elr", recursive=True)
            handler = type("Handler_" + m.equipment.id.replace("-", "_"), (EquipmentHandler,),
                           {"member": m, "tree": tree, "authorizer": auth})
            server = FTPServer((m.address, m.ftp_port), handler, ioloop=self.ioloop)
            m.ftp_port = server.socket.getsockname()[1]
            self.servers.append(server)

    def start(self):
        self.thread = threading.Thread(target=self._run, name="ftp", daemon=True)
        self.thread.start()

    def _run(self):
        try:
            self.ioloop.loop(timeout=0.2, blocking=True)
        except (OSError, ValueError):
            pass    # the loop was closed under us at shut-down

    def stop(self):
        for server in self.servers:
            server.ioloop.call_later(0, server.close_all)
        if self.thread is not None:
            self.thread.join(2.0)
