#!/usr/bin/env bash
# kestrova-cli new, info and resave work on real roster files through the document.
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

"$cli" new "$work/new.ros" || fail "new"
[ "$("$cli" info "$work/new.ros" --json | json 'd["counts"]["events"], len(d["columns"])')" = "0 0" ] ||
    fail "a new roster is not empty"

# The sample has settled: saving it again through the document gives the same bytes.
"$cli" resave "$sample" "$work/same.ros" --plain || fail "resave sample"
cmp -s "$sample" "$work/same.ros" || fail "resaving the sample changed it"

info=$("$cli" info "$sample" --json) || fail "info sample"
[ "$(echo "$info" | json 'd["orgTitle"], d["startDate"], d["endDate"]')" = \
  "St Brendan's Parish 2027-01-03 2027-03-28" ] || fail "sample header: $info"
[ "$(echo "$info" | json 'd["counts"]["events"], len(d["columns"])')" = "3 28" ] ||
    fail "sample counts"
[ "$(echo "$info" | json 'd["columns"][1]["date"], d["columns"][1]["time"], d["columns"][1]["event"]')" = \
  "2027-01-05 19:30 Parish Council" ] || fail "second column of the sample"

# A password turns the roster into a .kve file that needs it.
"$cli" resave "$sample" "$work/locked.ros" --new-password 'pw 1' 2>"$work/err" || fail "resave with password"
grep -q "saved as .*locked.kve" "$work/err" || fail "no note of the .kve name"
[ -e "$work/locked.kve" ] && [ ! -e "$work/locked.ros" ] || fail "password did not give locked.kve alone"
"$cli" info "$work/locked.kve" --password 'pw 1' >/dev/null || fail "info with the password"
"$cli" info "$work/locked.kve" </dev/null >/dev/null 2>"$work/err"
[ $? -eq 1 ] && grep -q "locked.kve" "$work/err" || fail "info without the password: $(cat "$work/err")"
"$cli" resave "$work/locked.kve" "$work/open.ros" --password 'pw 1' --new-password '' --plain ||
    fail "removing the password"
cmp -s "$sample" "$work/open.ros" || fail "removing the password changed the roster"

# A damaged roster keeps what could be read, and is never saved over.
head -c 1500 "$sample" >"$work/cut.ros"
cp "$work/cut.ros" "$work/cut-before.ros"
"$cli" resave "$work/cut.ros" "$work/cut.ros" 2>"$work/err"
[ $? -eq 1 ] && grep -q "damaged: reading stopped at line" "$work/err" || fail "damaged resave: $(cat "$work/err")"
cmp -s "$work/cut.ros" "$work/cut-before.ros" || fail "the damaged file was written over"
"$cli" resave "$work/cut.ros" "$work/rescued.ros" 2>/dev/null || fail "rescuing a damaged roster"

if [ "$failures" -eq 0 ]; then echo "kestrova-cli document commands: all checks passed"; fi
exit $((failures > 0))
