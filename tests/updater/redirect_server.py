#!/usr/bin/python3
"""Serves one folder over https and over plain http, with redirects between the two.

Usage: redirect_server.py CERT KEY FOLDER

Listens on two free loopback ports and prints them as the first line of standard output:
"HTTPS_PORT HTTP_PORT". On either server a path beginning /to-http/ is answered 302 with the rest
of the path on the plain http server, /to-https/ likewise on the https server, and /loop with
itself; any other path is a file of FOLDER.
"""

import functools
import http.server
import ssl
import sys
import threading


def main():
    cert, key, folder = sys.argv[1], sys.argv[2], sys.argv[3]
    ports = {}

    class Handler(http.server.SimpleHTTPRequestHandler):
        def do_GET(self):
            for prefix, scheme in (("/to-http/", "http"), ("/to-https/", "https")):
                if self.path.startswith(prefix):
                    rest = self.path[len(prefix) - 1:]
                    return self.redirect(f"{scheme}://127.0.0.1:{ports[scheme]}{rest}")
            if self.path == "/loop":
                return self.redirect("/loop")
            return super().do_GET()

        def redirect(self, location):
            self.send_response(302)
            self.send_header("Location", location)
            self.send_header("Content-Length", "0")
            self.end_headers()

        def log_message(self, *args):
            pass

    handler = functools.partial(Handler, directory=folder)
    secure = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    secure.socket = context.wrap_socket(secure.socket, server_side=True)
    plain = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    ports["https"] = secure.server_address[1]
    ports["http"] = plain.server_address[1]
    threading.Thread(target=secure.serve_forever, daemon=True).start()
    print(ports["https"], ports["http"], flush=True)
    plain.serve_forever()


if __name__ == "__main__":
    main()
