"""An S3 server for the web share tests: HTTPS on 127.0.0.1 and a free port.

usage: s3_server.py ROOT CERT KEY ACCESS_KEY SECRET_KEY REGION LOG [--page-size N]

Every request's AWS signature version 4 is checked with botocore's own signer (an
implementation independent of libcurl's), after putting the path and the query into their
canonical form the way S3 does; a request that does not verify is answered 403, as is a body
whose SHA-256 is not the one the request names. PUT and DELETE honour If-None-Match: * and
If-Match. Objects live in ROOT/<hex of bucket>/<hex of key>, so a test can lay out any key,
hostile ones included. Each request is appended to LOG as one JSON line. The port is printed as
the first line; the server stops when its standard input closes.
"""
import base64
import datetime
import hashlib
import json
import os
import ssl
import sys
import threading
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from xml.sax.saxutils import escape

from botocore.auth import S3SigV4Auth
from botocore.awsrequest import AWSRequest
from botocore.credentials import Credentials

ROOT, CERT, KEY, ACCESS, SECRET, REGION, LOG = sys.argv[1:8]
PAGE = 1000
if "--page-size" in sys.argv:
    PAGE = int(sys.argv[sys.argv.index("--page-size") + 1])
LOCK = threading.Lock()
NS = "http://s3.amazonaws.com/doc/2006-03-01/"
TOKEN_PREFIX = b"\xfb\xff\xfe"  # makes every token carry "+", "/" and usually "="


def hexname(text):
    return text.encode("utf-8").hex()


def bucket_dir(bucket):
    return os.path.join(ROOT, hexname(bucket))


def object_path(bucket, key):
    return os.path.join(bucket_dir(bucket), hexname(key))


def etag_of(data):
    return '"' + hashlib.md5(data).hexdigest() + '"'


def iso(ts):
    return datetime.datetime.utcfromtimestamp(ts).strftime("%Y-%m-%dT%H:%M:%S.000Z")


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    # --- plumbing

    def send(self, status, body=b"", headers=None, head=False):
        self.send_response(status)
        for k, v in (headers or {}).items():
            self.send_header(k, v)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if body and not head:
            self.wfile.write(body)
        self.record["status"] = status

    def error(self, status, code, message=""):
        body = ("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Error><Code>%s</Code>"
                "<Message>%s</Message></Error>" % (code, escape(message))).encode()
        self.send(status, body, {"Content-Type": "application/xml"}, self.command == "HEAD")

    def verify(self, body):
        auth = self.headers.get("Authorization", "")
        if not auth.startswith("AWS4-HMAC-SHA256 "):
            return "no signature version 4"
        fields = dict(p.strip().split("=", 1) for p in auth[len("AWS4-HMAC-SHA256 "):].split(","))
        credential = fields.get("Credential", "").split("/")
        if len(credential) != 5 or credential[0] != ACCESS or credential[2] != REGION \
                or credential[3] != "s3" or credential[4] != "aws4_request":
            return "wrong credential scope " + fields.get("Credential", "")
        amz_date = self.headers.get("X-Amz-Date", "")
        try:
            when = datetime.datetime.strptime(amz_date, "%Y%m%dT%H%M%SZ")
        except ValueError:
            return "no X-Amz-Date"
        if abs((datetime.datetime.utcnow() - when).total_seconds()) > 900:
            return "request time too skewed"
        if credential[1] != amz_date[:8]:
            return "credential date is not the request date"
        claimed = self.headers.get("x-amz-content-sha256", "")
        if claimed != hashlib.sha256(body).hexdigest():
            return "x-amz-content-sha256 is not the body's SHA-256"
        signed = fields.get("SignedHeaders", "").split(";")
        for required in ("host", "x-amz-date", "x-amz-content-sha256"):
            if required not in signed:
                return "header %s is not signed" % required
        # The canonical form S3 itself uses: the path and the query decoded and encoded again.
        path = urllib.parse.quote(urllib.parse.unquote(self.path.split("?", 1)[0]), safe="/~")
        query = self.path.split("?", 1)[1] if "?" in self.path else ""
        params = {}
        for pair in filter(None, query.split("&")):
            k, _, v = pair.partition("=")
            params[urllib.parse.unquote(k)] = urllib.parse.unquote(v)
        headers = {name: self.headers.get(name, "") for name in signed if name}
        request = AWSRequest(method=self.command, url="https://" + self.headers["Host"] + path,
                             headers=headers, data=body, params=params)
        request.context["payload_signing_enabled"] = True
        signer = S3SigV4Auth(Credentials(ACCESS, SECRET), "s3", REGION)
        request.context["timestamp"] = amz_date
        signer._modify_request_before_signing(request)
        canonical = signer.canonical_request(request)
        expected_headers = signer.signed_headers(signer.headers_to_sign(request))
        signature = signer.signature(signer.string_to_sign(request, canonical), request)
        if expected_headers != fields.get("SignedHeaders"):
            return "signed headers differ: %s" % expected_headers
        if signature != fields.get("Signature"):
            return "signature does not match; canonical request was:\n" + canonical
        return None

    def route(self):
        parsed = urllib.parse.urlsplit(self.path)
        host = self.headers.get("Host", "").rsplit(":", 1)[0]
        parts = urllib.parse.unquote(parsed.path).lstrip("/")
        if host.endswith(".localhost"):
            bucket, key = host[: -len(".localhost")], parts
        else:
            bucket, _, key = parts.partition("/")
        query = dict(urllib.parse.parse_qsl(parsed.query, keep_blank_values=True))
        return bucket, key, query

    def handle_any(self):
        length = int(self.headers.get("Content-Length", "0") or "0")
        body = self.rfile.read(length) if length else b""
        bucket, key, query = self.route()
        self.record = {"method": self.command, "path": self.path, "bucket": bucket, "key": key,
                       "if-match": self.headers.get("If-Match"),
                       "if-none-match": self.headers.get("If-None-Match"),
                       "signed": False}
        try:
            problem = self.verify(body)
            if problem:
                self.record["problem"] = problem
                self.error(403, "SignatureDoesNotMatch", problem)
                return
            self.record["signed"] = True
            with LOCK:
                self.dispatch(bucket, key, query, body)
        finally:
            with open(LOG, "a") as log:
                log.write(json.dumps(self.record) + "\n")

    do_GET = do_PUT = do_DELETE = do_HEAD = do_POST = handle_any

    # --- S3

    def dispatch(self, bucket, key, query, body):
        head = self.command == "HEAD"
        if not bucket:
            if self.command != "GET":
                return self.error(405, "MethodNotAllowed")
            items = "".join("<Bucket><Name>%s</Name><CreationDate>%s</CreationDate></Bucket>"
                            % (escape(bytes.fromhex(d).decode()), iso(os.path.getmtime(
                                os.path.join(ROOT, d)))) for d in sorted(os.listdir(ROOT)))
            xml = ('<?xml version="1.0" encoding="UTF-8"?><ListAllMyBucketsResult xmlns="%s">'
                   "<Owner><ID>1</ID><DisplayName>test</DisplayName></Owner><Buckets>%s"
                   "</Buckets></ListAllMyBucketsResult>" % (NS, items))
            return self.send(200, xml.encode(), {"Content-Type": "application/xml"})
        bdir = bucket_dir(bucket)
        if not key:
            if self.command == "PUT":
                os.makedirs(bdir, exist_ok=True)
                return self.send(200)
            if not os.path.isdir(bdir):
                return self.error(404, "NoSuchBucket", bucket)
            if head:
                return self.send(200, head=True)
            if self.command == "DELETE":
                if os.listdir(bdir):
                    return self.error(409, "BucketNotEmpty")
                os.rmdir(bdir)
                return self.send(204)
            if self.command == "GET" and query.get("list-type") == "2":
                return self.list_objects(bucket, bdir, query)
            return self.error(400, "InvalidRequest", "only ListObjectsV2 is served")
        if not os.path.isdir(bdir):
            return self.error(404, "NoSuchBucket", bucket)
        path = object_path(bucket, key)
        exists = os.path.isfile(path)
        current = None
        if exists:
            with open(path, "rb") as f:
                current = f.read()
        if self.command in ("GET", "HEAD"):
            if not exists:
                return self.error(404, "NoSuchKey", key)
            return self.send(200, current, {
                "ETag": etag_of(current), "Content-Type": "application/octet-stream",
                "Last-Modified": self.date_time_string(os.path.getmtime(path))}, head)
        if_match = self.headers.get("If-Match")
        if_none = self.headers.get("If-None-Match")
        if if_none == "*" and exists:
            return self.error(412, "PreconditionFailed", "If-None-Match")
        if if_match is not None and (not exists or if_match != etag_of(current)):
            return self.error(412 if exists or self.command == "PUT" else 404,
                              "PreconditionFailed", "If-Match")
        if self.command == "PUT":
            tmp = path + ".tmp"
            with open(tmp, "wb") as f:
                f.write(body)
            os.replace(tmp, path)
            return self.send(200, b"", {"ETag": etag_of(body)})
        if self.command == "DELETE":
            if exists:
                os.remove(path)
            return self.send(204)
        return self.error(405, "MethodNotAllowed")

    def list_objects(self, bucket, bdir, query):
        keys = sorted(bytes.fromhex(n).decode("utf-8") for n in os.listdir(bdir)
                      if not n.endswith(".tmp"))
        prefix = query.get("prefix", "")
        keys = [k for k in keys if k.startswith(prefix)]
        token = query.get("continuation-token")
        if token:
            after = base64.b64decode(token)[len(TOKEN_PREFIX):].decode("utf-8")
            keys = [k for k in keys if k > after]
        limit = min(int(query.get("max-keys", "1000")), PAGE)
        page, rest = keys[:limit], keys[limit:]
        contents = ""
        for k in page:
            p = object_path(bucket, k)
            with open(p, "rb") as f:
                data = f.read()
            contents += ("<Contents><Key>%s</Key><LastModified>%s</LastModified><ETag>%s</ETag>"
                         "<Size>%d</Size><StorageClass>STANDARD</StorageClass></Contents>"
                         % (escape(k, {"\r": "&#13;", "\n": "&#10;"}),
                            iso(os.path.getmtime(p)), escape(etag_of(data)), len(data)))
        next_token = ""
        if rest:
            next_token = "<NextContinuationToken>%s</NextContinuationToken>" % escape(
                base64.b64encode(TOKEN_PREFIX + page[-1].encode("utf-8")).decode())
        xml = ('<?xml version="1.0" encoding="UTF-8"?><ListBucketResult xmlns="%s">'
               "<Name>%s</Name><Prefix>%s</Prefix><KeyCount>%d</KeyCount><MaxKeys>%d</MaxKeys>"
               "<IsTruncated>%s</IsTruncated>%s%s</ListBucketResult>"
               % (NS, escape(bucket), escape(prefix), len(page), limit,
                  "true" if rest else "false", next_token, contents))
        self.send(200, xml.encode(), {"Content-Type": "application/xml"})


def main():
    os.makedirs(ROOT, exist_ok=True)
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(CERT, KEY)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)

    def watch_parent():
        sys.stdin.read()
        os._exit(0)

    threading.Thread(target=watch_parent, daemon=True).start()
    server.serve_forever()


if __name__ == "__main__":
    main()
