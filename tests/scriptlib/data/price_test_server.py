#!/usr/bin/env python3
# HTTP server of the download tests, on 127.0.0.1 only. Usage:
#   price_test_server.py <port file> <folder>
# Every request is appended to <folder>/requests.log as "<METHOD> <path>" (the
# path with its query, as sent). The answer to the n-th line of that log is
# the content of <folder>/reply<n>.txt, else of <folder>/reply.txt, else
# empty; its status is the number in <folder>/reply<n>.status, else in
# <folder>/reply.status, else 200.
import http.server
import os
import sys

FOLDER = sys.argv[2]


def read(name, default):
    path = os.path.join(FOLDER, name)
    if not os.path.exists(path):
        return None if default is None else default
    with open(path, "rb") as f:
        return f.read()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        log = os.path.join(FOLDER, "requests.log")
        with open(log, "a") as f:
            f.write("%s %s\n" % (self.command, self.path))
        with open(log) as f:
            count = len(f.readlines())
        body = read("reply%d.txt" % count, None)
        if body is None:
            body = read("reply.txt", b"")
        status = read("reply%d.status" % count, None)
        if status is None:
            status = read("reply.status", b"200")
        self.send_response(int(status))
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    do_POST = do_GET


def main():
    server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
    tmp = sys.argv[1] + ".tmp"
    with open(tmp, "w") as f:
        f.write(str(server.server_address[1]))
    os.replace(tmp, sys.argv[1])
    server.serve_forever()


if __name__ == "__main__":
    main()
