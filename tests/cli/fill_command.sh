#!/usr/bin/env bash
# kestrova-cli fill: Auto Fill from the command line, repeatable by seed.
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
json() { /usr/bin/python3 -c "import json,sys; d=json.load(sys.stdin); print($1)"; }

"$cli" fabricate "$work/a.ros" --people 30 --roles 4 --weeks 6 --seed 2 --plain 2>/dev/null ||
    fail "fabricate"
grep -q '<Occupant>' "$work/a.ros" && fail "the fabricated roster already has a schedule"

# The same seed gives the same schedule; the statistics are one JSON object.
out=$("$cli" fill "$work/a.ros" --out "$work/one.ros" --seed 5 --iterations 4 --json) ||
    fail "fill one"
"$cli" fill "$work/a.ros" --out "$work/two.ros" --seed 5 --iterations 4 --json >/dev/null ||
    fail "fill two"
cmp -s "$work/one.ros" "$work/two.ros" || fail "one seed gave two schedules"
grep -q '<Occupant>' "$work/one.ros" || fail "no schedule was saved"
grep -q '^<Kestrova>' "$work/one.ros" || fail "a plain roster was saved compressed"
[ "$(echo "$out" | json 'd["passes"], d["end"], d["file"].endswith("one.ros")')" = \
  "4 iterations True" ] || fail "statistics: $out"
echo "$out" | json '[d[k] for k in ("vacancies", "associationScore", "usageError", "participants",
    "costs", "variation", "distinctSchedules", "elapsedSeconds", "shortestPassMs")]' >/dev/null ||
    fail "a statistic is missing: $out"
[ "$(echo "$out" | json '1 <= d["distinctSchedules"] <= 4 and d["improvements"] >= 1')" = True ] ||
    fail "distinct schedules and improvements: $out"

# Passes on several workers: the same seed and number of workers give the same schedule and
# statistics; the number comes from --threads, else from the AutoFillThreads setting.
for threads in 2 3; do
    a=$("$cli" fill "$work/a.ros" --out "$work/w$threads-a.ros" --seed 5 --iterations 5 \
        --threads $threads --json) || fail "fill --threads $threads"
    b=$("$cli" fill "$work/a.ros" --out "$work/w$threads-b.ros" --seed 5 --iterations 5 \
        --threads $threads --json) || fail "fill --threads $threads again"
    cmp -s "$work/w$threads-a.ros" "$work/w$threads-b.ros" ||
        fail "--threads $threads: one seed gave two schedules"
    strip='{k: v for k, v in d.items() if k not in ("file", "elapsedSeconds", "shortestPassMs")}'
    [ "$(echo "$a" | json "$strip")" = "$(echo "$b" | json "$strip")" ] ||
        fail "--threads $threads: one seed gave two sets of statistics: $a / $b"
    [ "$(echo "$a" | json 'd["threads"], d["passes"]')" = "$threads 5" ] ||
        fail "--threads $threads: $a"
done
mkdir -p "$work/user"
printf '[Options]\nAutoFillThreads=3\n' >"$work/user/Kestrova.ini"
[ "$("$cli" fill "$work/a.ros" --out "$work/s.ros" --seed 5 --iterations 5 --json |
    json 'd["threads"]')" = 3 ] || fail "the AutoFillThreads setting was not used"
cmp -s "$work/s.ros" "$work/w3-a.ros" || fail "the setting and --threads 3 differ"
rm "$work/user/Kestrova.ini"
for bad in 0 -1 65 99999999999 two 2.5 ""; do
    "$cli" fill "$work/a.ros" --iterations 2 --threads "$bad" 2>"$work/err"
    [ $? -eq 2 ] && grep -qF -- "--threads must be a whole number from 1 to 64, not \"$bad\"" \
        "$work/err" || fail "--threads '$bad' is not a usage error naming it: $(cat "$work/err")"
done

# The flags steer the run only: the file keeps its stop limits.
[ "$(grep -c '<IterationLimit>20</IterationLimit>' "$work/one.ros")" = 1 ] ||
    fail "the iteration limit of the file changed"

# Quick Fill is one pass; without --out the file itself is saved.
cp "$work/a.ros" "$work/q.ros"
[ "$("$cli" fill "$work/q.ros" --quick --seed 1 --json | json 'd["passes"], d["message"]')" = "1 " ] ||
    fail "quick fill"
grep -q '<Occupant>' "$work/q.ros" || fail "quick fill did not save into the file"

# Text output names each statistic.
text=$("$cli" fill "$work/a.ros" --out "$work/t.ros" --seed 3 --no-change 2) || fail "fill text"
for label in "vacancies: " "association score: " "usage error: " "participants: " "costs: " \
    "variation: " "passes: " "distinct schedules: " "elapsed: " "shortest pass: "; do
    echo "$text" | grep -q "^$label" || fail "text lacks $label"
done
echo "$text" | grep -q '^"Iterations since last change" limit reached$' || fail "closing message"

# The vacancy repair after the passes: on by default, reported in the statistics; it starts
# from the best schedule of the same passes a run without it makes, and never adds vacancies.
fixtures=$(cd "$(dirname "$0")/.." && pwd)/engine/fixtures
"$cli" fabricate "$work/v.ros" --people 40 --roles 6 --weeks 8 --events 2 --seed 4 --plain \
    2>/dev/null || fail "fabricate v"
on=$("$cli" fill "$work/v.ros" --out "$work/v-on.ros" --seed 5 --iterations 4 --json) ||
    fail "fill with the repair"
off=$("$cli" fill "$work/v.ros" --out "$work/v-off.ros" --seed 5 --iterations 4 --no-repair \
    --json) || fail "fill --no-repair"
[ "$(echo "$on" | json 'd["repair"], d["vacanciesAfterRepair"] == d["vacancies"],
    d["vacanciesBeforeRepair"] > d["vacanciesAfterRepair"], d["repairChains"] > 0,
    d["repairSeconds"] >= 0')" = "True True True True True" ] || fail "repair statistics: $on"
[ "$(echo "$off" | json 'd["repair"], d["vacanciesBeforeRepair"], d["vacanciesAfterRepair"],
    d["repairChains"]')" = "False -1 -1 0" ] || fail "--no-repair statistics: $off"
[ "$(echo "$on" | json 'd["vacanciesBeforeRepair"]')" = "$(echo "$off" | json 'd["vacancies"]')" ] ||
    fail "the repair did not start from the passes' best schedule: $on / $off"
cmp -s "$work/v-on.ros" "$work/v-off.ros" && fail "the repair changed nothing"
# The AutoFillRepair setting off is --no-repair.
mkdir -p "$work/user"
printf '[Options]\nAutoFillRepair=F\n' >"$work/user/Kestrova.ini"
[ "$("$cli" fill "$work/v.ros" --out "$work/v-set.ros" --seed 5 --iterations 4 --json |
    json 'd["repair"]')" = False ] || fail "the AutoFillRepair setting was not used"
cmp -s "$work/v-set.ros" "$work/v-off.ros" || fail "the setting off and --no-repair differ"
rm "$work/user/Kestrova.ini"
"$cli" fill "$work/v.ros" --out "$work/v-text.ros" --seed 5 --iterations 4 |
    grep -qE '^repair: [0-9]+ vacancies before, [0-9]+ after, [0-9]+ chains, [0-9.]+ s$' ||
    fail "text lacks the repair line"
# Without the repair, one worker makes the schedules of the engine from before it, byte for byte
# (the fixtures of the engine tests, written by that engine with these flags).
for name in small-roster role-order-roster; do
    "$cli" fill "$fixtures/$name.ros" --out "$work/$name.ros" --seed 42 --iterations 6 \
        --threads 1 --no-repair >/dev/null || fail "fill $name --no-repair"
    cmp -s "$work/$name.ros" "$fixtures/$name-filled.ros" ||
        fail "$name: --no-repair --threads 1 changed the schedule"
done

# Nothing to fill is a failure with the program's message; bad numbers are usage errors.
"$cli" new "$work/empty.ros" || fail "new"
"$cli" fill "$work/empty.ros" --iterations 2 2>"$work/err"
[ $? -eq 1 ] || fail "an empty roster did not fail"
grep -q "There are no active (ticked) events" "$work/err" || fail "message: $(cat "$work/err")"
# Numbers past an option's limits, or past 32 bits, are refused by name, never wrapped.
for bad in "--iterations 0" "--iterations 4294967297" "--iterations 2147483648" \
    "--iterations -1" "--time 99999999999999" "--time 1000000" "--no-change 4294967297" \
    "--seed 2147483648" "--seed -1" "--iterations 1e3"; do
    # shellcheck disable=SC2086
    "$cli" fill "$work/a.ros" $bad 2>"$work/err"
    [ $? -eq 2 ] && grep -q -- "${bad%% *} must be a whole number from" "$work/err" ||
        fail "$bad is not a usage error: $(cat "$work/err")"
done
"$cli" fill "$work/a.ros" --out "$work/edge.ros" --quick --seed 2147483647 >/dev/null ||
    fail "the largest seed is refused"
"$cli" fill 2>/dev/null
[ $? -eq 2 ] || fail "fill without a file is not a usage error"

[ "$failures" -eq 0 ] && echo "all fill command checks passed"
exit "$failures"
