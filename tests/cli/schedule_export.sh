#!/usr/bin/env bash
# kestrova-cli export (grid text and HTML, importable data, iCalendar, CSV) and import-schedule.
set -u
cli=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export KESTROVA_USER_CONFIG_DIR=$work/user KESTROVA_MACHINE_CONFIG_DIR=$work/machine
# Nothing the commands write by default (the mail folder under Documents, say) may reach the
# real home.
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data
mkdir -p "$HOME"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Runs kestrova-cli; expects exit status $1 and stderr matching $2.
expect() {
    local status=$1 pattern=$2
    shift 2
    "$@" >"$work/out" 2>"$work/err"
    local got=$?
    if [ "$got" -ne "$status" ]; then
        fail "$* exited $got, not $status: $(cat "$work/err")"
    elif [ -n "$pattern" ] && ! grep -q -- "$pattern" "$work/err"; then
        fail "$*: stderr lacks '$pattern': $(cat "$work/err")"
    fi
}

# The same options and seed give the same roster: an unfilled one is a fresh copy of the
# filled one before its fill.
make_roster() { # OUT SEED
    "$cli" fabricate "$1" --people 30 --roles 4 --weeks 3 --events 2 --seed "$2" \
        --start 2027-01-03 --plain 2>/dev/null || fail "fabricate $1"
}
make_roster "$work/full.ros" 5
make_roster "$work/fresh.ros" 5
make_roster "$work/other.ros" 6
expect 0 "" "$cli" fill "$work/full.ros" --seed 1 --iterations 3 --plain
cp "$work/fresh.ros" "$work/fresh-before.ros"
cp "$work/other.ros" "$work/other-before.ros"

# Data file: six tab-separated fields a line, CR LF, and back into the fresh copy gives the
# same turns and flags.
expect 0 "" "$cli" export "$work/full.ros" --kvd "$work/a.kvd"
[ -s "$work/a.kvd" ] || fail "the filled roster exported no turns"
awk -F'\t' 'NF != 6 || $0 !~ /\r$/ { bad = 1 } END { exit bad }' "$work/a.kvd" ||
    fail "a data line without six fields or CR LF"
expect 0 "" "$cli" import-schedule "$work/fresh.ros" "$work/a.kvd"
grep -q "Placed $(wc -l <"$work/a.kvd") turns" "$work/out" || fail "import summary: $(cat "$work/out")"
grep -q '^<Kestrova>' "$work/fresh.ros" || fail "a plain roster was saved compressed"
expect 0 "" "$cli" export "$work/fresh.ros" --kvd "$work/b.kvd"
cmp -s "$work/a.kvd" "$work/b.kvd" || fail "export, import into a fresh copy and export differ"

# Another roster's file, a truncated file and a missing one.
expect 1 "a.kvd: not a schedule file for this roster" \
    "$cli" import-schedule "$work/other.ros" "$work/a.kvd"
cmp -s "$work/other.ros" "$work/other-before.ros" || fail "a refused import changed the roster"
head -c $(($(wc -c <"$work/a.kvd") / 2)) "$work/a.kvd" >"$work/cut.kvd"
cp "$work/fresh-before.ros" "$work/fresh2.ros"
expect 0 "" "$cli" import-schedule "$work/fresh2.ros" "$work/cut.kvd"
grep -q "skipped 1 line: 1 short" "$work/out" || fail "the cut line was not counted: $(cat "$work/out")"
expect 1 "nothing.kvd: no such file" "$cli" import-schedule "$work/fresh2.ros" "$work/nothing.kvd"
expect 0 "" "$cli" import-schedule "$work/fresh-before.ros" "$work/a.kvd" --out "$work/elsewhere.ros"
[ -s "$work/elsewhere.ros" ] || fail "--out wrote nothing"

# Only the chosen roles: every line names one of them.
role=$(cut -f1 "$work/a.kvd" | head -1)
expect 0 "" "$cli" export "$work/full.ros" --kvd "$work/role.kvd" --roles "$role"
[ -s "$work/role.kvd" ] && ! cut -f1 "$work/role.kvd" | grep -vqx "$role" ||
    fail "--roles $role exported other roles"
expect 2 'no role is named "Nobody"' "$cli" export "$work/full.ros" --kvd - --roles Nobody
expect 2 "--dates takes all, period or horizon" "$cli" export "$work/full.ros" --kvd - --dates soon
expect 2 "belong to --kvd" "$cli" export "$work/full.ros" --csv - --roles "$role"

# Usage and output errors.
expect 2 "export needs FILE" "$cli" export "$work/full.ros" "$work/x.txt"
expect 2 "export needs FILE" "$cli" export "$work/full.ros" --text --html "$work/x.txt"
expect 1 "is a folder" "$cli" export "$work/full.ros" --text "$work"
expect 1 "" "$cli" export "$work/full.ros" --text "$work/no/such/folder/x.txt"
grep -q "no/such/folder/x.txt" "$work/err" || fail "the failed write does not name its file"

# Grid as text and HTML: one line per grid row plus the captions; UTF-8 declared.
expect 0 "" "$cli" export "$work/full.ros" --text "$work/grid.txt"
expect 0 "" "$cli" export "$work/full.ros" --html "$work/grid.htm"
[ "$(grep -c '<tr>' "$work/grid.htm")" -eq "$(wc -l <"$work/grid.txt")" ] ||
    fail "text and HTML have different rows"
grep -q 'charset=utf-8' "$work/grid.htm" || fail "the HTML does not declare UTF-8"

# Calendar and CSV: one entry per turn, UTC times, the same UIDs in two exports.
expect 0 "" "$cli" export "$work/full.ros" --ics "$work/one.ics"
expect 0 "" "$cli" export "$work/full.ros" --ics "$work/two.ics"
expect 0 "" "$cli" export "$work/full.ros" --csv "$work/turns.csv"
/usr/bin/python3 - "$work/one.ics" "$work/two.ics" "$work/turns.csv" <<'PY' || fail "calendar check"
import csv, datetime, sys
import icalendar

def events(path):
    with open(path, "rb") as f:
        cal = icalendar.Calendar.from_ical(f.read())
    return [c for c in cal.walk() if c.name == "VEVENT"]

one, two = events(sys.argv[1]), events(sys.argv[2])
with open(sys.argv[3], newline="", encoding="utf-8") as f:
    rows = list(csv.reader(f))
assert rows[0] == ["Date", "Time", "Event", "Role", "Person", "E-mail"], rows[0]
assert len(one) == len(rows) - 1 > 0, (len(one), len(rows))
uids = [str(e["UID"]) for e in one]
assert len(set(uids)) == len(uids), "UIDs repeat"
assert uids == [str(e["UID"]) for e in two], "UIDs differ between two exports"
for e in one:
    start, end = e.decoded("DTSTART"), e.decoded("DTEND")
    assert start.utcoffset() == datetime.timedelta(0), start
    assert end > start, (start, end)
dates = [r[0] + " " + r[1] for r in rows[1:]]
assert dates == sorted(dates), "CSV rows are not in date order"
PY

if [ "$failures" -eq 0 ]; then echo "kestrova-cli export and import-schedule: all checks passed"; fi
exit $((failures > 0))
