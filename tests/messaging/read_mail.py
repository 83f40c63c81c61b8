"""Reads the messages an SMTP test server stored with Python's email package and prints them
as JSON, so the tests check our MIME output with a parser that is not ours."""
import hashlib
import json
import sys
from email import policy
from email.header import decode_header, make_header
from email.parser import BytesParser
from email.utils import getaddresses


def mailboxes(raw_msg, name):
    """The display names decoded as RFC 2047 says: the blanks that fold a long name into several
    encoded words are no part of it (the default policy keeps them inside an address list)."""
    values = [str(v) for v in raw_msg.get_all(name, [])]
    return [str(make_header(decode_header(n))) + "|" + a for n, a in getaddresses(values)]


out = []
for path in sys.argv[1:]:
    with open(path, "rb") as f:
        raw = f.read()
    msg = BytesParser(policy=policy.default).parsebytes(raw)
    raw_msg = BytesParser(policy=policy.compat32).parsebytes(raw, headersonly=True)
    body = msg.get_body(preferencelist=("plain", "html"))
    attachments = []
    for part in msg.iter_attachments():
        if part.get_content_disposition() != "attachment":
            continue
        data = part.get_payload(decode=True)
        attachments.append({"filename": part.get_filename(),
                            "type": part.get_content_type(),
                            "sha256": hashlib.sha256(data).hexdigest()})
    out.append({
        "subject": str(msg["subject"]),
        "from": mailboxes(raw_msg, "from"),
        "to": mailboxes(raw_msg, "to"),
        "date": bool(msg["date"]) and msg["date"].datetime is not None,
        "message_id": str(msg["message-id"] or ""),
        "bcc": str(msg["bcc"] or ""),
        "body_type": body.get_content_type() if body else "",
        "body": body.get_content() if body else "",
        "attachments": attachments,
        "defects": len(msg.defects),
    })
print(json.dumps(out))
