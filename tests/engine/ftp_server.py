#!/usr/bin/python3
"""A real FTP server for the EDI robot's tests (pyftpdlib).

Serves ROOT on a free loopback port for one user, prints "READY <port>"
when it listens and stops when its standard input closes. The options give
the faults a partner's server shows: the first N downloads dropped with the
connection, the first N deletes or renames refused. Every file stored is
written to the event log as "STOR <name>", so a test sees which names a
file ever had on the server, and every login as "LOGIN <user>", so a test
sees how many control connections a client opened.
"""
import argparse
import os
import sys
import threading

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("root")
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--drop-downloads", type=int, default=0)
    parser.add_argument("--refuse-deletes", type=int, default=0)
    parser.add_argument("--refuse-renames", type=int, default=0)
    parser.add_argument("--events", default=os.devnull)
    args = parser.parse_args()
    os.makedirs(args.root, exist_ok=True)

    faults = {"drop": args.drop_downloads, "dele": args.refuse_deletes, "rnto": args.refuse_renames}

    def event(text):
        with open(args.events, "a") as log:
            log.write(text + "\n")

    class Handler(FTPHandler):
        def ftp_RETR(self, file):
            if faults["drop"] > 0:
                faults["drop"] -= 1
                event("DROP " + os.path.basename(file))
                self.close()
                return
            return super().ftp_RETR(file)

        def ftp_DELE(self, path):
            if faults["dele"] > 0:
                faults["dele"] -= 1
                self.respond("550 Delete refused.")
                return
            event("DELE " + os.path.basename(path))
            return super().ftp_DELE(path)

        def ftp_RNTO(self, path):
            if faults["rnto"] > 0:
                faults["rnto"] -= 1
                self.respond("550 Rename refused.")
                return
            event("RNTO " + os.path.basename(path))
            return super().ftp_RNTO(path)

        def on_login(self, username):
            event("LOGIN " + username)

        def on_file_received(self, file):
            event("STOR " + os.path.basename(file))

    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, args.root, perm="elradfmwMT")
    Handler.authorizer = authorizer
    Handler.banner = "test server"
    server = FTPServer(("127.0.0.1", 0), Handler)
    port = server.socket.getsockname()[1]

    def watch_stdin():
        sys.stdin.read()
        server.close_all()
        os._exit(0)

    threading.Thread(target=watch_stdin, daemon=True).start()
    print("READY %d" % port, flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
