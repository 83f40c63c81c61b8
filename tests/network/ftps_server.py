"""An FTP server for the web share tests, on 127.0.0.1 and a free port.

usage: ftps_server.py ROOT CERT KEY [--plain] [--no-mlsd] USER:PASSWORD ...

Each user's home is ROOT. With TLS (the default) a login without it is refused. The port is
printed as the first line; the server stops when its standard input closes, so it never
outlives the test that started it.
"""
import sys
import threading
import os

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, TLS_FTPHandler, TLS_DTPHandler
from pyftpdlib.servers import ThreadedFTPServer


class ReadableTLSDTPHandler(TLS_DTPHandler):
    # pyftpdlib 1.5.7 stops reading the data channel while its TLS handshake runs, and
    # libcurl then fails with "Bad PASV/EPSV response".
    def readable(self):
        return self._ssl_accepting or super().readable()


def main():
    args = sys.argv[1:]
    root, cert, key = args[0], args[1], args[2]
    plain = "--plain" in args
    no_mlsd = "--no-mlsd" in args
    users = [a for a in args[3:] if not a.startswith("--")]

    authorizer = DummyAuthorizer()
    for entry in users:
        name, _, password = entry.partition(":")
        authorizer.add_user(name, password, root, perm="elradfmwMT")

    base = FTPHandler if plain else TLS_FTPHandler
    attrs = {"authorizer": authorizer, "banner": "kestrova test server"}
    if not plain:
        attrs.update(certfile=cert, keyfile=key, tls_control_required=True,
                     tls_data_required=True, dtp_handler=ReadableTLSDTPHandler)
    if no_mlsd:
        attrs["proto_cmds"] = {k: v for k, v in base.proto_cmds.items()
                               if k not in ("MLSD", "MLST")}
    handler = type("Handler", (base,), attrs)

    server = ThreadedFTPServer(("127.0.0.1", 0), handler)
    print(server.address[1], flush=True)

    def watch_parent():
        sys.stdin.read()
        os._exit(0)

    threading.Thread(target=watch_parent, daemon=True).start()
    server.serve_forever()


if __name__ == "__main__":
    main()
