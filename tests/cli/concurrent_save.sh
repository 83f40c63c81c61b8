#!/usr/bin/env bash
# kestrova-cli remind while another program saves the same roster: the run holds the file in
# memory from its read to its write (here it waits at the password prompt in between), and must
# not overwrite what the other program saved.
set -u
cli=$1
sample=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export KESTROVA_USER_CONFIG_DIR=$work/user KESTROVA_MACHINE_CONFIG_DIR=$work/machine
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data
mkdir -p "$HOME" "$work/user"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

cat >"$work/user/Kestrova.ini" <<INI
[Options]
AccountName=Parish Office
EmailAddress=office@example.org
EmailFolder=$work/mail
INI

cp "$sample" "$work/filled.ros"
"$cli" fill "$work/filled.ros" --quick --seed 1 >/dev/null 2>"$work/err" ||
    { echo "FAIL: fill: $(cat "$work/err")"; exit 1; }
"$cli" resave "$work/filled.ros" "$work/base.kve" --new-password 'pw 1' 2>/dev/null ||
    { echo "FAIL: resave with a password"; exit 1; }
# What another program saves meanwhile: the same roster filled otherwise.
cp "$work/base.kve" "$work/other.kve"
"$cli" fill "$work/other.kve" --password 'pw 1' --quick --seed 2 >/dev/null 2>"$work/err" ||
    { echo "FAIL: fill the other copy: $(cat "$work/err")"; exit 1; }
cmp -s "$work/base.kve" "$work/other.kve" && { echo "FAIL: the other copy is the same"; exit 1; }

# Runs remind on roster.kve with the password typed at a terminal; before typing it, copies
# the file named by $1 (if any) over the roster. Prints the exit code, stderr follows.
remind_with_prompt() {
    /usr/bin/python3 - "$cli" "$work/roster.kve" "${1:-}" <<'PY'
import os, pty, shutil, subprocess, sys
cli, roster, replacement = sys.argv[1:4]
master, slave = pty.openpty()
p = subprocess.Popen([cli, "remind", roster, "--days", "7", "--today", "2027-01-02"],
                     stdin=slave, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
os.close(slave)
seen = b""
while b"assword" not in seen:
    chunk = os.read(p.stderr.fileno(), 1)
    if not chunk:
        break
    seen += chunk
if replacement:
    shutil.copyfile(replacement, roster)
os.write(master, b"pw 1\n")
err = p.stderr.read()
p.wait()
print(p.returncode)
sys.stderr.write((seen + err).decode(errors="replace"))
PY
}

# Left alone, the run marks the reminded turns and saves them.
cp "$work/base.kve" "$work/roster.kve"
code=$(remind_with_prompt 2>"$work/err")
[ "$code" = 0 ] || fail "remind on an untouched file: $code $(cat "$work/err")"
cmp -s "$work/roster.kve" "$work/base.kve" && fail "the reminded marks were not saved"
[ -n "$(ls "$work/mail/Outbox" 2>/dev/null)" ] || fail "nothing was queued"
rm -rf "$work/mail"

# Saved by another program in between: that save stays, the run fails naming the file and
# takes its messages back out of the Outbox, so a later run reminds the same people.
cp "$work/base.kve" "$work/roster.kve"
code=$(remind_with_prompt "$work/other.kve" 2>"$work/err")
[ "$code" = 1 ] || fail "remind over a changed file exited $code: $(cat "$work/err")"
grep -q "roster.kve: the file was changed by another program" "$work/err" ||
    fail "the message: $(cat "$work/err")"
cmp -s "$work/roster.kve" "$work/other.kve" || fail "the other program's save was overwritten"
[ -z "$(ls "$work/mail/Outbox" 2>/dev/null)" ] || fail "messages were left queued"

[ $failures -eq 0 ] || exit 1
echo "concurrent save: all passed"
