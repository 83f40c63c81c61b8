#!/usr/bin/env bash
# kestrova-cli profile write and profile apply on a copy of the sample roster.
set -u
cli=$1
sample=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export KESTROVA_USER_CONFIG_DIR=$work/user KESTROVA_MACHINE_CONFIG_DIR=$work/machine
# Nothing the commands write by default (the mail folder under Documents, say) may reach the
# real home.
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data
mkdir -p "$HOME"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
json() { /usr/bin/python3 -c "import json,sys; d=json.load(sys.stdin); print($1)"; }

cp "$sample" "$work/parish.ros"
id=$("$cli" info "$work/parish.ros" --json | json '[p["id"] for p in d["people"] if p["type"] == "Person"][0]')
[ -n "$id" ] || fail "no person in the sample"

"$cli" profile write "$work/parish.ros" "$work/p.kvp" 2>/dev/null
[ $? -eq 2 ] || fail "profile write without --person is not a usage error"
"$cli" profile write "$work/parish.ros" --person "$id" "$work/p.ros" 2>/dev/null
[ $? -eq 2 ] || fail "a profile name without .kvp is not a usage error"
"$cli" profile write "$work/parish.ros" --person 999999 "$work/p.kvp" 2>"$work/err"
[ $? -eq 1 ] && grep -q "no person with ID 999999" "$work/err" || fail "an unknown person"

"$cli" profile write "$work/parish.ros" --person "$id" "$work/p.kvp" || fail "profile write"
"$cli" decode "$work/p.kvp" "$work/p.txt" || fail "decode the profile"
grep -q "<Editing>T</Editing>" "$work/p.txt" || fail "the profile names no owner"
grep -q "<ProfileToken>[0-9a-f]\{32\}</ProfileToken>" "$work/p.txt" || fail "no return token"

# Returned unchanged: nothing to report, the roster untouched.
before=$(md5sum <"$work/parish.ros")
out=$("$cli" profile apply "$work/parish.ros" "$work/p.kvp") || fail "apply the unchanged profile"
[ -z "$out" ] || fail "an unchanged profile reported: $out"
[ "$(md5sum <"$work/parish.ros")" = "$before" ] || fail "an unchanged profile changed the roster"

# The person adds a note: --dry-run shows it and saves nothing; apply saves it once.
sed 's|^\(\s*\)<Editing>T</Editing>|&\n\1<Note>Back from leave in May</Note>|' "$work/p.txt" >"$work/q.txt"
"$cli" encode "$work/q.txt" "$work/q.kvp" || fail "encode the returned profile"
out=$("$cli" profile apply "$work/parish.ros" "$work/q.kvp" --dry-run) || fail "dry run"
echo "$out" | grep -q "^change: Notes: .* -> Back from leave in May$" || fail "dry run shows: $out"
[ "$(md5sum <"$work/parish.ros")" = "$before" ] || fail "--dry-run saved the roster"
"$cli" profile apply "$work/parish.ros" "$work/q.kvp" >/dev/null || fail "apply the note"
[ "$(md5sum <"$work/parish.ros")" != "$before" ] || fail "the note was not saved"
out=$("$cli" profile apply "$work/parish.ros" "$work/q.kvp") || fail "apply again"
[ -z "$out" ] || fail "applying twice changed more: $out"

# A profile whose return token was written nowhere here is refused and changes nothing.
after=$(md5sum <"$work/parish.ros")
sed 's|<ProfileToken>[0-9a-f]*</ProfileToken>|<ProfileToken>00000000000000000000000000000000</ProfileToken>|' \
    "$work/q.txt" >"$work/f.txt"
"$cli" encode "$work/f.txt" "$work/f.kvp" || fail "encode the forged profile"
"$cli" profile apply "$work/parish.ros" "$work/f.kvp" 2>"$work/err"
[ $? -eq 1 ] && grep -q "return token" "$work/err" || fail "a forged token was not refused"
[ "$(md5sum <"$work/parish.ros")" = "$after" ] || fail "a refused profile changed the roster"

[ $failures -eq 0 ] || exit 1
echo "profile commands: all passed"
