#!/usr/bin/env python3
# HTTP(S) server for the transfer tests, on 127.0.0.1 only. Usage:
#   http_test_server.py <port file> [<certificate> <key>]
# Binds a free port, writes it to the port file and serves until killed.
#   /echo...     answers with the request line, client port, headers and body
#   /big?n=N     answers N bytes: chr(33 + i % 90) for byte i
#   /code?c=N    answers status N with the body "code N"
#   /stall       sends the headers of a 100-byte answer, then waits 30 s
#   /empty       answers 200 with no body
#   /trickle?s=N sends the headers of a 2N-byte answer, then the answer 2
#                bytes a second (N = 30 when not given)
import http.server
import os
import ssl
import sys
import time
import urllib.parse


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, code, body, ctype="text/plain"):
        self.send_response(code)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def handle_any(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        url = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(url.query)
        if url.path == "/big":
            n = int(query["n"][0])
            pattern = bytes(33 + i % 90 for i in range(90))
            data = (pattern * (n // 90 + 1))[:n]
            self.answer(200, data)
        elif url.path == "/code":
            c = int(query["c"][0])
            self.answer(c, ("code %d" % c).encode())
        elif url.path == "/stall":
            self.send_response(200)
            self.send_header("Content-Length", "100")
            self.end_headers()
            self.wfile.flush()
            time.sleep(30)
        elif url.path == "/trickle":
            seconds = int(query.get("s", ["30"])[0])
            self.send_response(200)
            self.send_header("Content-Length", str(2 * seconds))
            self.end_headers()
            for _ in range(seconds):
                self.wfile.write(b"ab")
                self.wfile.flush()
                time.sleep(1)
        elif url.path == "/empty":
            self.answer(200, b"")
        else:
            lines = ["%s %s" % (self.command, self.path),
                     "port %d" % self.client_address[1]]
            for k, v in self.headers.items():
                lines.append("%s: %s" % (k, v))
            lines.append("body [%s]" % body.decode("latin-1"))
            self.answer(200, ("\n".join(lines) + "\n").encode("latin-1"))

    do_GET = do_POST = do_PUT = do_DELETE = do_PATCH = handle_any


def main():
    port_file = sys.argv[1]
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    if len(sys.argv) > 3:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(sys.argv[2], sys.argv[3])
        server.socket = context.wrap_socket(server.socket, server_side=True)
    tmp = port_file + ".tmp"
    with open(tmp, "w") as f:
        f.write(str(server.server_address[1]))
    os.replace(tmp, port_file)
    server.serve_forever()


if __name__ == "__main__":
    main()
