#!/usr/bin/env bash
# Runs the tolvar program headless against a local web server: a signed script installs a file
# and an archive and runs a command; a second run changes nothing; unsigned, wrongly signed and
# wrongly digested updates install nothing.
set -euo pipefail

tolvar_built=${1:?usage: tolvar_end_to_end.sh PATH_TO_TOLVAR}
work=$(mktemp -d)
server_pid=
proxy_pid=
cleanup() {
    for pid in $server_pid $proxy_pid; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    for f in "$work"/*.err; do
        [[ -f $f ]] && { echo "--- $f" >&2; cat "$f" >&2; }
    done
    [[ -f $work/client/tolvar.log ]] && { echo "--- run log" >&2; cat "$work/client/tolvar.log" >&2; }
    exit 1
}

export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
export KESTROVA_USER_CONFIG_DIR=$work/config TMPDIR=$work/tmp
export QT_QPA_PLATFORM=offscreen TOLVAR_ASSUME_YES=1 LANG=C.UTF-8 XDG_RUNTIME_DIR=$work/runtime
unset TOLVAR_ALLOW_REBOOT
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
mkdir -p "$HOME" "$KESTROVA_USER_CONFIG_DIR" "$TMPDIR" "$work/www" "$work/client" "$work/install"

# The client folder is the program's own folder, so the run log lands in the test's folder.
cp "$tolvar_built" "$work/client/tolvar"
tolvar=$work/client/tolvar

# Wrong invocations show the usage text and do nothing else.
for args in "" "ftp://127.0.0.1/update.txt" "http://a/x http://b/y"; do
    # shellcheck disable=SC2086
    if "$tolvar" $args 2>"$work/usage.err"; then fail "tolvar '$args' succeeded"; fi
    grep -q "Usage: tolvar ADDRESS" "$work/usage.err" || fail "no usage text for '$args'"
done
rm -f "$work/usage.err"

# Payloads.
printf 'version 2\n' >"$work/www/hello.txt"
/usr/bin/python3 - "$work/www/pack.zip" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as z:
    z.writestr("docs/readme.txt", "read me\n", compress_type=zipfile.ZIP_DEFLATED)
    z.writestr("data.bin", bytes(range(256)) * 4, compress_type=zipfile.ZIP_STORED)
PY
hello_sha=$(sha256sum "$work/www/hello.txt" | cut -d' ' -f1)
pack_sha=$(sha256sum "$work/www/pack.zip" | cut -d' ' -f1)

# The publisher's key, made for this run only.
openssl genpkey -algorithm ed25519 -out "$work/publisher.pem" 2>/dev/null
public_key=$(openssl pkey -in "$work/publisher.pem" -pubout -outform DER | tail -c 32 | base64)
printf '[Security]\r\nPublisherKey=%s\r\n' "$public_key" >"$KESTROVA_USER_CONFIG_DIR/tolvar.ini"
sign() { openssl pkeyutl -sign -inkey "$work/publisher.pem" -rawin -in "$1" -out "$1.sig"; }

crlf() { sed 's/$/\r/' >"$1"; }
crlf "$work/www/update.txt" <<TXT
[1]
Message=Installing the test update for <USERNAME>
Filename=hello.txt
SHA256=$hello_sha
TargetFolder=$work/install
Backup=Yes

[2]
Zipfile=pack.zip
SHA256=$pack_sha
TargetFolder=<CLIENTFOLDER>/pack
ExecAfter=/usr/bin/touch "$work/install/command ran" <Wait=Yes>
TXT
sign "$work/www/update.txt"

port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
/usr/bin/python3 -m http.server "$port" --bind 127.0.0.1 --directory "$work/www" \
    >"$work/server.log" 2>&1 &
server_pid=$!
for _ in $(seq 100); do
    /usr/bin/python3 -c "import urllib.request; urllib.request.urlopen('http://127.0.0.1:$port/hello.txt')" \
        2>/dev/null && break
    sleep 0.1
done
base=http://127.0.0.1:$port

# First run: everything arrives.
printf 'version 1\n' >"$work/install/hello.txt"
"$tolvar" "$base/update.txt" 2>"$work/run1.err" || fail "first run failed"
cmp -s "$work/install/hello.txt" "$work/www/hello.txt" || fail "hello.txt not installed"
[[ $(cat "$work/install/hello.bak") == "version 1" ]] || fail "no backup of hello.txt"
[[ $(cat "$work/client/pack/docs/readme.txt") == "read me" ]] || fail "archive entry missing"
[[ $(stat -c %s "$work/client/pack/data.bin") == 1024 ]] || fail "stored archive entry wrong"
[[ -f "$work/install/command ran" ]] || fail "ExecAfter command did not run"
grep -q "2 files out of 2" "$work/run1.err" || fail "no archive success message"
grep -q "not recognised" "$work/run1.err" && fail "SHA256= lines reported as unknown"
grep -q "Counter<[^>]*>=2" "$KESTROVA_USER_CONFIG_DIR/tolvar.ini" || fail "run counter not at 2"

# Second run: the counters skip both blocks, so nothing is fetched or touched again.
printf 'edited here\n' >"$work/install/hello.txt"
rm "$work/install/command ran"
cp "$KESTROVA_USER_CONFIG_DIR/tolvar.ini" "$work/ini.before"
"$tolvar" "$base/update.txt" 2>"$work/run2.err" || fail "second run failed"
[[ $(cat "$work/install/hello.txt") == "edited here" ]] || fail "second run replaced hello.txt"
[[ ! -e "$work/install/command ran" ]] || fail "second run ran the command again"
cmp -s "$KESTROVA_USER_CONFIG_DIR/tolvar.ini" "$work/ini.before" || fail "counters changed"
[[ $(grep -c "Skipping block" "$work/client/tolvar.log") == 2 ]] || fail "blocks not skipped"

# Scripts that must not be used: unsigned over http, and signed by someone else's content.
for name in unsigned tampered; do
    crlf "$work/www/$name.txt" <<TXT
[1]
Filename=hello.txt
SHA256=$hello_sha
TargetFolder=$work/$name
ExecBefore=/usr/bin/touch "$work/$name-ran"
TXT
done
cp "$work/www/update.txt.sig" "$work/www/tampered.txt.sig"
for name in unsigned tampered; do
    if "$tolvar" "$base/$name.txt" 2>"$work/$name.err"; then fail "$name script accepted"; fi
    [[ ! -e "$work/$name" && ! -e "$work/$name-ran" ]] || fail "$name script installed or ran"
done
grep -q "carries no signature" "$work/unsigned.err" || fail "no refusal for the unsigned script"
grep -q "signature of the update script" "$work/tampered.err" || fail "no refusal for tampering"

# A signed script whose file does not match its digest installs nothing.
crlf "$work/www/digest.txt" <<TXT
[1]
Filename=hello.txt
SHA256=$pack_sha
TargetFolder=$work/digest
TXT
sign "$work/www/digest.txt"
"$tolvar" "$base/digest.txt" 2>"$work/digest.err" || fail "digest run failed to start"
grep -q "does not match the SHA256= digest" "$work/digest.err" || fail "no digest refusal"
[[ ! -e "$work/digest/hello.txt" ]] || fail "file with a wrong digest installed"

# Behind a proxy that wants credentials they come from the environment; without them, or with
# wrong ones, the download fails. The password never reaches the run log.
/usr/bin/python3 "$(dirname "$0")/auth_proxy.py" pat 's3 cret' $'[1]\r\nMessage=through the proxy\r\n' \
    >"$work/proxy.port" 2>/dev/null &
proxy_pid=$!
for _ in $(seq 100); do [[ -s $work/proxy.port ]] && break; sleep 0.05; done
proxied() {
    http_proxy=http://127.0.0.1:$(head -1 "$work/proxy.port") no_proxy='' NO_PROXY='' \
        "$tolvar" http://updates.example.invalid/update.txt
}
if proxied 2>"$work/proxy-none.err"; then fail "proxy let the script through without credentials"; fi
if TOLVAR_PROXY_USER=pat TOLVAR_PROXY_PASSWORD=wrong proxied 2>"$work/proxy-wrong.err"; then
    fail "proxy let the script through with the wrong password"
fi
for name in none wrong; do
    grep -q "Failed to receive a valid HTTP response" "$work/proxy-$name.err" ||
        fail "no refusal text for proxy credentials: $name"
done
TOLVAR_PROXY_USER=pat TOLVAR_PROXY_PASSWORD='s3 cret' proxied 2>"$work/proxy.err" ||
    fail "proxied run failed"
grep -q "Tolvar information: through the proxy" "$work/proxy.err" || fail "proxied script not run"
! grep -q "s3 cret" "$work/client/tolvar.log" "$work"/proxy*.err || fail "proxy password shown"
rm -f "$work"/proxy*.err

echo "tolvar end-to-end: all checks passed"
