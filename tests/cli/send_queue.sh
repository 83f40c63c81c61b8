#!/usr/bin/env bash
# kestrova-cli send-queue: the Outbox sent to a real SMTP server on 127.0.0.1, as from cron.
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
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
json() { /usr/bin/python3 -c "import json,sys; d=json.load(sys.stdin); print($1)"; }

mkdir -p "$work/received" "$work/user" "$work/mail/Outbox"
/usr/bin/python3 "$server_script" auth "$work/received" coord 's3cret pass' >"$work/port" \
    2>"$work/server.log" &
server=$!
for _ in $(seq 1 100); do [ -s "$work/port" ] && break; sleep 0.1; done
port=$(head -n1 "$work/port")
[ -n "$port" ] || { echo "FAIL: the SMTP server did not start"; exit 1; }

cat >"$work/user/Kestrova.ini" <<INI
[Options]
MailProtocol=1
Host=127.0.0.1
EmailPort=$port
SSL=0
Timeout=10
AuthMethod=2
AuthLogon=coord
EmailFolder=$work/mail
INI

message() { # FILE RECIPIENT-ENTRY
    printf '[Kestrova 4.009 email message]\r\nFromName=Coordinator\r\nFromAddr=coord@example.org\r\nSubject=Roster\r\nDateSent=0000-00-00\r\nLastError=0\r\nLastErrorMsg=\r\nRecipient=%s\r\nBody=Hello\r\n' \
        "$2" >"$work/mail/Outbox/$1"
}
# Person 52 of the sample is Margaret Baker: a send marks her in the roster.
message "a.txt" "52|Margaret Baker|margaret@example.net"
message "b.txt" "-1|Nobody|nobody@example.org"
message "c.txt" "-1|Carl|carl@example.org"
echo "not a message" >"$work/mail/Outbox/junk.txt"

# A wrong mail password: nothing goes, everything stays.
out=$(KESTROVA_SMTP_PASSWORD=wrong "$cli" send-queue --json 2>/dev/null)
[ $? = 1 ] || fail "a refused login must fail"
[ "$(echo "$out" | json 'd["sent"], d["failed"], d["skipped"]')" = "0 3 1" ] || fail "wrong password: $out"
[ "$(ls "$work/received" | grep -c eml)" = 0 ] || fail "something was delivered without a login"

cp "$sample" "$work/roster.ros"
out=$(KESTROVA_SMTP_PASSWORD='s3cret pass' "$cli" send-queue "$work/roster.ros" --json 2>"$work/err")
[ $? = 1 ] || fail "a refused recipient must fail the run"
[ "$(echo "$out" | json 'd["sent"], d["failed"], d["skipped"]')" = "2 1 1" ] || fail "run: $out"
grep -q "550" "$work/err" || fail "the refusal is not reported: $(cat "$work/err")"
[ "$(ls "$work/received" | grep -c eml)" = 2 ] || fail "two messages should have arrived"
[ "$(ls "$work/mail/Sent Items" | wc -l)" = 2 ] || fail "Sent Items: $(ls "$work/mail/Sent Items")"
grep -q '^LastError=550' "$work/mail/Outbox/"*.txt || fail "the failed message lost its error"
grep -q '<LastEmailAddress>margaret@example.net</LastEmailAddress>' "$work/roster.ros" ||
    fail "the person mailed is not marked in the roster"

# A second run sends nothing again.
out=$(KESTROVA_SMTP_PASSWORD='s3cret pass' "$cli" send-queue --json 2>/dev/null)
[ "$(echo "$out" | json 'd["sent"]')" = 0 ] || fail "second run: $out"
[ "$(ls "$work/received" | grep -c eml)" = 2 ] || fail "a message was sent twice"

"$cli" send-queue a b >/dev/null 2>&1
[ $? = 2 ] || fail "two files are wrong usage"

[ "$failures" = 0 ] && echo "send-queue: all passed"
exit $((failures > 0))
