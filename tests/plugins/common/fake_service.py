"""What the fake REST services of the plug-in tests share: their common
command line and the bounded HTTPS serving on 127.0.0.1.

A fake (fake_exchange_server.py, fake_forex_server.py) imports this module
from tests/plugins/common/, adds its own arguments to service_arguments(),
makes its server with https_server(), gives the server what its handler
needs, and hands it to serve_bounded(). What a fake answers, how it counts
its requests against --max-requests and what it logs stay its own.
"""
import argparse
import os
import ssl
import threading
from http.server import ThreadingHTTPServer


def service_arguments():
    """A parser with the arguments of every fake: the port file it writes,
    its certificate and key, the bounds --max-requests and --max-seconds,
    --slow-seconds for its slow answers and --log for its request log."""
    parser = argparse.ArgumentParser()
    parser.add_argument("port_file")
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--max-requests", type=int, default=100)
    parser.add_argument("--max-seconds", type=float, default=60)
    parser.add_argument("--slow-seconds", type=float, default=3)
    parser.add_argument("--log")
    return parser


def https_server(handler, cert, key):
    """A threading HTTPS server of handler on 127.0.0.1, on a port the
    system picks, with the certificate and key; server.lock guards what the
    handlers share."""
    server = ThreadingHTTPServer(("127.0.0.1", 0), handler)
    server.daemon_threads = True
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    server.lock = threading.Lock()
    return server


def serve_bounded(server, port_file, max_seconds):
    """Serves until the process ends: by itself after max_seconds (a timer),
    or as the handler decides. The port goes to port_file whole (written
    beside it, then renamed) once the server listens."""
    timer = threading.Timer(max_seconds, lambda: os._exit(0))
    timer.daemon = True
    timer.start()
    with open(port_file + ".part", "w") as f:
        f.write(str(server.server_address[1]))
    os.replace(port_file + ".part", port_file)
    server.serve_forever(poll_interval=0.1)
