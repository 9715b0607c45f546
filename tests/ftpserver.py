#!/usr/bin/python3
"""FTP server for the client tests: serves one folder on 127.0.0.1.

Prints "PORT <n>" once it listens on a free port, then serves until it is
killed or its lifetime runs out (it always stops by itself).

    ftpserver.py ROOT [--user ftpuser] [--password PW] [--rate BYTES_PER_S]
                 [--lifetime SECONDS] [--max-cons N]
"""
import argparse
import logging
import sys
import threading
import os

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("root")
    parser.add_argument("--user", default="ftpuser")
    parser.add_argument("--password", default="pelrang")
    parser.add_argument("--rate", type=int, default=0,
                        help="limit each data transfer to this many bytes per second")
    parser.add_argument("--lifetime", type=float, default=120.0)
    parser.add_argument("--max-cons", type=int, default=0,
                        help="refuse sessions beyond this many (421) instead of serving them")
    args = parser.parse_args()

    logging.basicConfig(level=logging.WARNING)
    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, args.root, perm="elradfmwMT")

    class Handler(FTPHandler):
        pass

    Handler.authorizer = authorizer
    Handler.banner = "Test server ready."
    if args.rate > 0:
        class Throttled(ThrottledDTPHandler):
            read_limit = args.rate
            write_limit = args.rate
        Handler.dtp_handler = Throttled

    server = FTPServer(("127.0.0.1", 0), Handler)
    if args.max_cons > 0:
        # The server counts its listening socket among its connections.
        server.max_cons = args.max_cons + 1
    print("PORT %d" % server.address[1], flush=True)

    timer = threading.Timer(args.lifetime, lambda: os._exit(0))
    timer.daemon = True
    timer.start()
    server.serve_forever(handle_exit=False)


if __name__ == "__main__":
    sys.exit(main())
