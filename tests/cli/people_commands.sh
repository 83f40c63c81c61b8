#!/usr/bin/env bash
# kestrova-cli fabricate, people export and people import, and what info shows of people.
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

# The sample is what the fabricator makes of these options.
"$cli" fabricate "$work/parish.ros" --people 80 --roles 12 --weeks 13 --events 2 --seed 1 \
    --start 2027-01-03 --plain 2>/dev/null || fail "fabricate the parish"
cmp -s "$sample" "$work/parish.ros" || fail "the sample is not the fabricated parish"

# One seed, one roster; another seed, another.
"$cli" fabricate "$work/a.ros" --people 30 --roles 4 --seed 9 --plain 2>/dev/null || fail "fabricate a"
"$cli" fabricate "$work/b.ros" --people 30 --roles 4 --seed 9 --plain 2>/dev/null || fail "fabricate b"
"$cli" fabricate "$work/c.ros" --people 30 --roles 4 --seed 10 --plain 2>/dev/null || fail "fabricate c"
cmp -s "$work/a.ros" "$work/b.ros" || fail "the same seed gave two rosters"
cmp -s "$work/a.ros" "$work/c.ros" && fail "another seed gave the same roster"
[ "$("$cli" info "$work/a.ros" --json |
    json 'sum(p["type"] == "Person" for p in d["people"]), d["counts"]["roles"]')" = "30 4" ] ||
    fail "fabricated sizes"
"$cli" fabricate "$work/x.ros" --people lots 2>/dev/null
[ $? -eq 2 ] || fail "a bad --people is not a usage error"

# info lists the roles with their members and the people with their households.
info=$("$cli" info "$sample" --json) || fail "info sample"
[ "$(echo "$info" | json 'd["counts"]["roles"], all(r["members"] > 0 for r in d["roles"])')" = \
  "12 True" ] || fail "roles of the sample"
echo "$info" | json '[p for p in d["people"] if p.get("household")][0]["household"]' >/dev/null ||
    fail "no member of a household in the sample"
"$cli" info "$sample" | grep -q "^  Reader  [0-9]* members$" || fail "text info lacks the roles"

# Export: a title line, then every individual and household.
"$cli" people export "$sample" "$work/people.txt" || fail "export"
expected=$(echo "$info" | json 'sum(p["type"] in ("Person", "Household") for p in d["people"]) + 1')
[ "$(wc -l <"$work/people.txt")" -eq "$expected" ] || fail "export has $(wc -l <"$work/people.txt") lines, not $expected"
head -1 "$work/people.txt" | grep -q '^"ID"	"FamilyName"	"PreferredName"' || fail "export titles"

# Importing the export back with delete-old changes no one.
cp "$sample" "$work/again.ros"
"$cli" people import "$work/again.ros" "$work/people.txt" --delete-old || fail "import the export"
"$cli" people export "$work/again.ros" "$work/people2.txt" || fail "export again"
cmp -s "$work/people.txt" "$work/people2.txt" || fail "export, import and export differ"
grep -q '^<Kestrova>' "$work/again.ros" || fail "a plain roster was saved compressed"

# A small file into a new roster: two first names, a household, a bad row.
"$cli" new "$work/new.ros" || fail "new"
printf '%s\n' 'FamilyName,PreferredName,AddressLine1,HomePhone,Roles' \
    'Smith,John AND Mary,1 Church Street,01233 100,Reader|-Usher' \
    'Jones,Anne,2 Mill Lane,01233 200,Reader,extra' >"$work/in.csv"
"$cli" people import "$work/new.ros" "$work/in.csv" --households 2>"$work/err" || fail "import: $(cat "$work/err")"
grep -q "Line 3: it has 6 columns instead of 5" "$work/err" || fail "bad row not reported: $(cat "$work/err")"
[ "$("$cli" info "$work/new.ros" --json |
    json '" ".join(p["name"] + "@" + p.get("household", "-") for p in d["people"])')" = \
  "Smith@- Smith, John@Smith Smith, Mary@Smith" ] || fail "John AND Mary"
[ "$("$cli" info "$work/new.ros" --json | json '" ".join("%s=%d" % (r["name"], r["members"]) for r in d["roles"])')" = \
  "Reader=2 Usher=2" ] || fail "roles from the import"

# With delete-old, a file with a bad row is not applied at all.
cp "$work/new.ros" "$work/kept.ros"
"$cli" people import "$work/new.ros" "$work/in.csv" --delete-old 2>"$work/err"
[ $? -eq 1 ] && grep -q "Nothing was imported" "$work/err" || fail "delete-old with a bad row: $(cat "$work/err")"
cmp -s "$work/new.ros" "$work/kept.ros" || fail "the roster changed although nothing was imported"

# --delete-old is the answer: no question, and the command says who went.
printf '%s\n' 'FamilyName,PreferredName' 'Smith,John' >"$work/one.csv"
"$cli" people import "$work/kept.ros" "$work/one.csv" --delete-old 2>"$work/err" ||
    fail "delete-old: $(cat "$work/err")"
grep -q "Deleted 1 person and 1 household that the import file does not name" "$work/err" ||
    fail "deletions not reported: $(cat "$work/err")"
[ "$("$cli" info "$work/kept.ros" --json | json '" ".join(p["name"] for p in d["people"])')" = \
  "Smith, John" ] || fail "delete-old kept the wrong people"

if [ "$failures" -eq 0 ]; then echo "kestrova-cli people commands: all checks passed"; fi
exit $((failures > 0))
