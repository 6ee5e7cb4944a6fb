#!/usr/bin/env python3
# FTP server for the transfer tests (Debian's python3-pyftpdlib), on 127.0.0.1
# only. Usage:
#   ftp_test_server.py <port file> <root folder> [<certificate> <key>]
# Anonymous users may read and write the root folder; the user "trader" with the
# password "secret" too. With a certificate the server offers TLS (AUTH TLS).
# Each login appends "<user>\n" to <root folder>/../logins.txt.
# Plain transfers are throttled to 256 KiB/s so that a test can watch the
# progress.
import logging
import os
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer


def main():
    logging.basicConfig(level=logging.ERROR)
    port_file, root = sys.argv[1], sys.argv[2]
    logins = os.path.join(os.path.dirname(os.path.abspath(root)), "logins.txt")
    authorizer = DummyAuthorizer()
    authorizer.add_anonymous(root, perm="elradfmwMT")
    authorizer.add_user("trader", "secret", root, perm="elradfmwMT")

    tls = len(sys.argv) > 4
    base = FTPHandler
    if tls:
        from pyftpdlib.handlers import TLS_DTPHandler, TLS_FTPHandler

        # Clients may start the data channel's TLS handshake before they send
        # the transfer command; the stock handler takes that early data for a
        # closed connection.
        class EarlyTlsDTPHandler(TLS_DTPHandler):
            def readable(self):
                if self._ssl_accepting or self._ssl_want_read:
                    return True
                if not self.receive and not self._initialized:
                    return False
                return super().readable()

        base = TLS_FTPHandler
        base.certfile = sys.argv[3]
        base.keyfile = sys.argv[4]
        base.dtp_handler = EarlyTlsDTPHandler

    class Handler(base):
        def on_login(self, username):
            with open(logins, "a") as f:
                f.write(username + "\n")

    if not tls:  # the TLS server keeps its own data channel handler
        dtp = ThrottledDTPHandler
        dtp.read_limit = 256 * 1024
        dtp.write_limit = 256 * 1024
        Handler.dtp_handler = dtp
    Handler.authorizer = authorizer
    Handler.passive_ports = None
    server = FTPServer(("127.0.0.1", 0), Handler)
    tmp = port_file + ".tmp"
    with open(tmp, "w") as f:
        f.write(str(server.address[1]))
    os.replace(tmp, port_file)
    server.serve_forever()


if __name__ == "__main__":
    main()
