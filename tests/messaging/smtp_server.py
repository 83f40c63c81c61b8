"""SMTP test server on 127.0.0.1 for the messaging tests.

smtp_server.py MODE OUTDIR [CERT KEY] [USER PASS]
MODE: plain, starttls (STARTTLS offered and required), implicit (TLS from the first byte),
auth (plain connection, AUTH PLAIN/LOGIN required, allowed without TLS on loopback),
starttls-auth (STARTTLS required, then AUTH). Every accepted message is written to OUTDIR as
N.eml; a recipient whose address starts with "nobody@" is answered 550. Prints the port, then
serves until killed.
"""
import os
import socket
import ssl
import sys
import time

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword

mode, outdir = sys.argv[1], sys.argv[2]
rest = sys.argv[3:]
cert = key = None
if mode in ("starttls", "implicit", "starttls-auth"):
    cert, key, rest = rest[0], rest[1], rest[2:]
user, password = (rest + [None, None])[:2]


class Handler:
    def __init__(self):
        self.count = 0

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.startswith("nobody@"):
            return "550 5.1.1 No such user here"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        with open(os.path.join(outdir, "%d.eml" % self.count), "wb") as f:
            f.write(envelope.original_content)
        with open(os.path.join(outdir, "%d.env" % self.count), "w") as f:
            f.write(envelope.mail_from + "\n" + "\n".join(envelope.rcpt_tos) + "\n")
        return "250 Message accepted"


def authenticator(server, session, envelope, mechanism, auth_data):
    ok = (isinstance(auth_data, LoginPassword) and auth_data.login.decode() == user
          and auth_data.password.decode() == password)
    return AuthResult(success=ok)


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def tls_context():
    ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    ctx.load_cert_chain(cert, key)
    return ctx


kwargs = {}
if mode in ("starttls", "starttls-auth"):
    kwargs.update(tls_context=tls_context(), require_starttls=True)
if mode in ("auth", "starttls-auth"):
    kwargs.update(authenticator=authenticator, auth_required=True,
                  auth_require_tls=(mode == "starttls-auth"))

port = free_port()
if mode == "implicit":
    controller = Controller(Handler(), hostname="127.0.0.1", port=port,
                            ssl_context=tls_context(), server_hostname="localhost")
else:
    controller = Controller(Handler(), hostname="127.0.0.1", port=port, **kwargs)
controller.start()
print(port, flush=True)
try:
    while True:
        time.sleep(3600)
finally:
    controller.stop()
