#!/usr/bin/env python3
"""A stand-in for the fiscal-document robot, for tests.

Listens on a loopback port (a thread per connection) (0: any free one, printed as "READY <port>"),
answers each POST with an XML body, and appends every request it read to
<folder>/requests.jsonl (connection number, path, headers, form fields).
While <folder>/cut holds a number above zero, a request is read, recorded
and its connection closed without an answer, and the number goes down by one.
"""
import argparse
import itertools
import json
import os
import socket
import sys
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

connections = itertools.count(1)


class Robot(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def setup(self):
        super().setup()
        # The headers and the body go out in two writes: without this the
        # body waits for the client's delayed acknowledgement (40 ms).
        self.connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.connection_number = next(connections)

    def log_message(self, *args):
        pass

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length).decode("utf-8")
        fields = {k: v[0] for k, v in urllib.parse.parse_qs(body, keep_blank_values=True).items()}
        record = {"connection": self.connection_number, "path": self.path,
                  "headers": {k: v for k, v in self.headers.items()}, "fields": fields}
        with open(os.path.join(self.server.folder, "requests.jsonl"), "a", encoding="utf-8") as out:
            out.write(json.dumps(record) + "\n")
        cut_file = os.path.join(self.server.folder, "cut")
        if os.path.exists(cut_file):
            with open(cut_file) as f:
                cuts = int(f.read().strip() or "0")
            if cuts > 0:
                with open(cut_file, "w") as f:
                    f.write(str(cuts - 1))
                self.close_connection = True
                self.connection.shutdown(2)
                return
        answer = ("<retorno><registro>%s</registro></retorno>" % fields.get("REGISTRO", "")).encode("utf-8")
        self.send_response(200)
        self.send_header("Content-Type", "text/xml")
        self.send_header("Content-Length", str(len(answer)))
        self.end_headers()
        self.wfile.write(answer)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--folder", required=True)
    parser.add_argument("--port", type=int, default=0)
    args = parser.parse_args()
    ThreadingHTTPServer.allow_reuse_address = True
    server = ThreadingHTTPServer(("127.0.0.1", args.port), Robot)
    server.folder = args.folder
    server.daemon_threads = True
    print("READY %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
