#!/usr/bin/python3
"""A stand-in for a proxy server that demands Basic credentials.

Usage: auth_proxy.py USER PASSWORD BODY

Listens on a free loopback port and prints it as the first line of standard output. Every
request without the right Proxy-Authorization header is answered 407; a GET with it is answered
with BODY whatever address it names. Nothing is forwarded.
"""

import base64
import http.server
import sys


def main():
    user, password, body = sys.argv[1], sys.argv[2], sys.argv[3].encode()
    expected = "Basic " + base64.b64encode(f"{user}:{password}".encode()).decode()

    class Handler(http.server.BaseHTTPRequestHandler):
        def authorised(self):
            if self.headers.get("Proxy-Authorization") == expected:
                return True
            refusal = b"proxy credentials required\n"
            self.send_response(407)
            self.send_header("Proxy-Authenticate", 'Basic realm="x"')
            self.send_header("Content-Length", str(len(refusal)))
            self.end_headers()
            self.wfile.write(refusal)
            return False

        def do_GET(self):
            if not self.authorised():
                return
            # Only a request in proxy form names a whole address.
            if not self.path.startswith("http://"):
                self.send_error(400)
                return
            self.send_response(200)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def do_CONNECT(self):
            if self.authorised():
                self.send_error(502)

        def log_message(self, *args):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
