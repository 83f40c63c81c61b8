#!/usr/bin/env bash
# kestrova-cli remind on the sample roster: the next seven days' reminders composed, queued,
# and delivered by send-queue over STARTTLS with a login, each turn a calendar entry whose
# UTC time a parser that is not ours reads back.
set -u
cli=$1
sample=$2
server_script=$3
work=$(mktemp -d)
server=
cleanup() { [ -n "$server" ] && kill "$server" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
export KESTROVA_USER_CONFIG_DIR=$work/user KESTROVA_MACHINE_CONFIG_DIR=$work/machine
# Nothing the commands write by default (the mail folder under Documents, say) may reach the
# real home.
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data
mkdir -p "$HOME"
# Summer time in January: the calendar's UTC times are eleven hours before the turns.
export TZ=Australia/Sydney
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
json() { /usr/bin/python3 -c "import json,sys; d=json.load(sys.stdin); print($1)"; }

mkdir -p "$work/received" "$work/user"
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/key.pem" -out "$work/cert.pem" \
    -days 2 -subj /CN=localhost -addext subjectAltName=DNS:localhost,IP:127.0.0.1 \
    >/dev/null 2>&1 || { echo "FAIL: no test certificate"; exit 1; }
/usr/bin/python3 "$server_script" starttls-auth "$work/received" "$work/cert.pem" "$work/key.pem" \
    coord 's3cret pass' >"$work/port" 2>"$work/server.log" &
server=$!
for _ in $(seq 1 100); do [ -s "$work/port" ] && break; sleep 0.1; done
port=$(head -n1 "$work/port")
[ -n "$port" ] || { echo "FAIL: the SMTP server did not start"; exit 1; }

cat >"$work/user/Kestrova.ini" <<INI
[Options]
MailProtocol=1
Host=127.0.0.1
EmailPort=$port
SSL=2
Timeout=10
AuthMethod=2
AuthLogon=coord
AccountName=Parish Office
EmailAddress=office@example.org
EmailFolder=$work/mail
INI

cp "$sample" "$work/roster.ros"
"$cli" fill "$work/roster.ros" --quick --seed 1 >/dev/null 2>"$work/err" ||
    { echo "FAIL: fill: $(cat "$work/err")"; exit 1; }
"$cli" info "$work/roster.ros" --json >"$work/info.json" || fail "info"
cp "$work/roster.ros" "$work/filled.ros"
window=(--days 7 --today 2027-01-02)

# A dry run lists who is due and changes nothing.
"$cli" remind "$work/roster.ros" "${window[@]}" --dry-run --json >"$work/dry.json" 2>"$work/err" ||
    fail "dry run: $(cat "$work/err")"
[ "$(json 'd["from"], d["to"], d["queued"]' <"$work/dry.json")" = "2027-01-03 2027-01-09 0" ] ||
    fail "dry run window: $(cat "$work/dry.json")"
due=$(json 'sum(1 for p in d["people"] if p["email"])' <"$work/dry.json")
[ "$due" -gt 0 ] || fail "nobody with an address is due in the filled sample"
cmp -s "$work/roster.ros" "$work/filled.ros" || fail "the dry run changed the roster"
[ -z "$(ls "$work/mail/Outbox" 2>/dev/null)" ] || fail "the dry run queued messages"

# Without a day count in the file or on the line nobody is due.
out=$("$cli" remind "$work/roster.ros" --today 2027-01-02)
[ $? = 0 ] && [ "$out" = "No reminder window: the day count is 0" ] || fail "no day count: $out"

"$cli" remind "$work/roster.ros" "${window[@]}" --calendar --json >"$work/run.json" 2>"$work/err" ||
    fail "remind: $(cat "$work/err")"
[ "$(json 'd["queued"], d["failed"]' <"$work/run.json")" = "$due 0" ] ||
    fail "queued: $(cat "$work/run.json")"
[ "$(ls "$work/mail/Outbox" | wc -l)" = "$due" ] || fail "Outbox: $(ls "$work/mail/Outbox")"
grep -q '<Occupant>[^<]*;T;' "$work/roster.ros" || fail "no turn is marked reminded in the file"
cmp -s "$work/roster.ros" "$work/filled.ros" && fail "the marks were not saved"

# A second run lists nobody and queues nothing.
out=$("$cli" remind "$work/roster.ros" "${window[@]}" --json)
[ "$(echo "$out" | json 'len(d["people"]), d["queued"]')" = "0 0" ] || fail "second run: $out"
[ "$(ls "$work/mail/Outbox" | wc -l)" = "$due" ] || fail "the second run queued more"

out=$(KESTROVA_SMTP_PASSWORD='s3cret pass' "$cli" send-queue "$work/roster.ros" \
    --ca-file "$work/cert.pem" --json 2>"$work/err")
[ $? = 0 ] || fail "send-queue: $(cat "$work/err")"
[ "$(echo "$out" | json 'd["sent"], d["failed"]')" = "$due 0" ] || fail "sent: $out"
[ "$(ls "$work/received" | grep -c eml)" = "$due" ] || fail "received: $(ls "$work/received")"

# Each message: to the person due, with one calendar file per turn listed for that person, each
# at the turn's local time given in UTC.
/usr/bin/python3 - "$work/dry.json" "$work/info.json" "$work/received" <<'PY' || fail "the delivered reminders are wrong"
import glob, json, sys
from datetime import datetime, timezone
from email import policy
from email.parser import BytesParser
from zoneinfo import ZoneInfo
from icalendar import Calendar

dry, info, folder = json.load(open(sys.argv[1])), json.load(open(sys.argv[2])), sys.argv[3]
sydney = ZoneInfo("Australia/Sydney")
columns = {}
for c in info["columns"]:
    local = datetime.strptime(c["date"] + " " + c["time"], "%Y-%m-%d %H:%M").replace(tzinfo=sydney)
    columns.setdefault(c["event"], set()).add(local.astimezone(timezone.utc))
due = {p["address"]: p for p in dry["people"] if p["email"]}
seen = set()
problems = []
for path in sorted(glob.glob(folder + "/*.eml")):
    msg = BytesParser(policy=policy.default).parsebytes(open(path, "rb").read())
    to = msg["to"].addresses[0]
    person = due.get(to.addr_spec)
    if person is None:
        problems.append("%s: not due: %s" % (path, to.addr_spec)); continue
    seen.add(to.addr_spec)
    if person["name"] not in str(msg["subject"]) or "St Brendan" not in str(msg["subject"]):
        problems.append("%s: subject %s" % (path, msg["subject"]))
    turns = person["scheduled"].split(";")
    body = msg.get_body(preferencelist=("plain",)).get_content()
    for turn in turns:
        if turn not in body:
            problems.append("%s: body lacks %r" % (path, turn))
    calendars = [p for p in msg.iter_attachments() if p.get_filename().endswith(".ics")]
    if len(calendars) != len(turns):
        problems.append("%s: %d calendar files for %d turns" % (path, len(calendars), len(turns)))
    for part in calendars:
        cal = Calendar.from_ical(part.get_payload(decode=True))
        for ev in cal.walk("VEVENT"):
            start = ev.get("DTSTART").dt
            if start.utcoffset() is None or start.utcoffset().total_seconds() != 0:
                problems.append("%s: start not in UTC" % path); continue
            event = str(ev.get("SUMMARY")).split(" / ")[1]
            if start not in columns.get(event, set()):
                problems.append("%s: %s at %s is no turn of %s" % (path, event, start, event))
            if not (datetime(2027, 1, 3, tzinfo=sydney) <= start < datetime(2027, 1, 10, tzinfo=sydney)):
                problems.append("%s: %s outside the window" % (path, start))
if seen != set(due):
    problems.append("not mailed: %s" % sorted(set(due) - seen))
print("\n".join(problems))
sys.exit(1 if problems else 0)
PY

# A run that finds another one queueing (its lock held by a live process) leaves everything.
sleep 600 &
holder=$!
printf '%s\nsleep\n\n' "$holder" >"$work/mail/Outbox/.reminding.lock"
cp "$work/filled.ros" "$work/busy.ros"
before=$(ls "$work/mail/Outbox" | wc -l)
out=$("$cli" remind "$work/busy.ros" "${window[@]}" 2>&1)
[ $? = 1 ] && echo "$out" | grep -q "another remind is queueing" || fail "busy: $out"
[ "$(ls "$work/mail/Outbox" | wc -l)" = "$before" ] || fail "a busy run queued messages"
cmp -s "$work/busy.ros" "$work/filled.ros" || fail "a busy run changed the roster"
"$cli" remind "$work/busy.ros" "${window[@]}" --dry-run >/dev/null || fail "a dry run waits for no lock"
kill "$holder"
wait "$holder" 2>/dev/null
rm -f "$work/mail/Outbox/.reminding.lock"

# A roster whose folder takes no new file cannot be saved: the run's messages are taken back
# out of the Outbox, since the marks are lost and the next run would queue them again.
mkdir -p "$work/locked"
cp "$work/filled.ros" "$work/locked/roster.ros"
before=$(ls "$work/mail/Outbox" | wc -l)
copies=$(ls "$work/mail/Attachments" | wc -l)
chmod a-w "$work/locked"
chattr +i "$work/locked" 2>/dev/null
if touch "$work/locked/probe" 2>/dev/null; then
    echo "note: cannot make a folder unwritable here; the failed save is not checked"
    rm -f "$work/locked/probe"
else
    out=$("$cli" remind "$work/locked/roster.ros" "${window[@]}" --calendar --json 2>"$work/err")
    [ $? = 1 ] && grep -q "taken back out of the Outbox" "$work/err" || fail "failed save: $(cat "$work/err")"
    [ "$(ls "$work/mail/Outbox" | wc -l)" = "$before" ] || fail "a failed save left messages queued"
    [ "$(ls "$work/mail/Attachments" | wc -l)" = "$copies" ] || fail "a failed save left attachment copies"
    cmp -s "$work/locked/roster.ros" "$work/filled.ros" || fail "the failed save changed the roster"
fi
chattr -i "$work/locked" 2>/dev/null
chmod u+w "$work/locked"

# Nothing to mark in a file that cannot be saved, and no sender to mail from: refused, unchanged.
cp "$work/filled.ros" "$work/again.ros"
sed -i '/^EmailAddress=/d' "$work/user/Kestrova.ini"
out=$("$cli" remind "$work/again.ros" "${window[@]}" 2>&1)
[ $? = 1 ] && echo "$out" | grep -q "EmailAddress" || fail "no sender: $out"
cmp -s "$work/again.ros" "$work/filled.ros" || fail "a refused run changed the roster"

"$cli" remind "$work/again.ros" --days x >/dev/null 2>&1
[ $? = 2 ] || fail "a day count that is no number is wrong usage"
"$cli" remind "$work/again.ros" --today 2027-13-01 >/dev/null 2>&1
[ $? = 2 ] || fail "a date that does not exist is wrong usage"

[ "$failures" = 0 ] && echo "remind: all passed"
exit $((failures > 0))
