#!/usr/bin/env bash
# kestrova-cli on a roster with security on: the window's login, and only what the user may do.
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

# The sample with security on: Margaret Baker may read everything, Adam Brown may edit the
# Reader role on every event, Catherine Brown is the System Administrator. Passwords are
# salted PBKDF2 hashes made here, independently of the program.
secure() { # OUT [admins]
    /usr/bin/python3 - "$sample" "$1" "${2:-1}" <<'PY'
import base64, hashlib, re, sys
src, out, admins = sys.argv[1], sys.argv[2], sys.argv[3] == "1"
text = open(src, encoding="utf-8", newline="").read()

def hashed(password, salt):
    digest = hashlib.pbkdf2_hmac("sha256", password.encode(), salt, 1000)
    return "pbkdf2-sha256$1000$%s$%s" % (base64.b64encode(salt).decode(),
                                          base64.b64encode(digest).decode())

def credentials(admin, readonly, password, salt, edit_roles="", view_roles="", events=""):
    lines = ["<Credentials ID=\"0\">", "\t<Enabled>T</Enabled>",
             "\t<SysAdmin>%s</SysAdmin>" % "TF"[not admin],
             "\t<Readonly>%s</Readonly>" % "TF"[not readonly],
             "\t<Password>%s</Password>" % hashed(password, salt)]
    if edit_roles:
        lines.append("\t<EditRoles>%s</EditRoles>" % edit_roles)
    if view_roles:
        lines.append("\t<ViewRoles>%s</ViewRoles>" % view_roles)
    if events:
        if not readonly:
            lines.append("\t<EditEvents>%s</EditEvents>" % events)
        lines.append("\t<ViewEvents>%s</ViewEvents>" % events)
    lines.append("</Credentials>")
    return "".join("\t\t\t" + l + "\r\n" for l in lines)

users = {
    "52": credentials(False, True, "read me", b"salt-for-margaret",
                      view_roles="".join("%d," % i for i in range(1, 13)), events="1,2,3,"),
    "86": credentials(False, False, "edit me", b"salt-for-adam", edit_roles="1,",
                      view_roles="1,", events="1,2,3,"),
    "83": credentials(admins, False, "run it all", b"salt-for-catherine"),
}
for pid, block in users.items():
    text, n = re.subn(r'(\t\t<Person ID="%s">\r\n.*?)(\t\t</Person>\r\n)' % pid,
                      lambda m: m.group(1) + block + m.group(2), text, count=1, flags=re.S)
    assert n == 1, pid
text, n = re.subn(r"(\t<EndDate>.*?</EndDate>\r\n)", r"\1\t<SecurityEnabled>T</SecurityEnabled>\r\n",
                  text, count=1)
assert n == 1
open(out, "w", encoding="utf-8", newline="").write(text)
PY
}
secure "$work/secure.ros" || fail "could not make the secured fixture"
cp "$work/secure.ros" "$work/before.ros"
"$cli" people export "$sample" "$work/people.txt" || fail "people export of the open sample"

# Runs kestrova-cli; expects exit status $1 and, on failure, stderr matching $2.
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
ann=(--user "Margaret Baker" --user-password "read me")
adam=(--user "Adam Brown" --user-password "edit me")
cat_=(--user "catherine brown" --user-password "run it all")

# No login, or a login that does not pass, opens nothing.
expect 1 "secure.ros: security is enabled; give --user NAME --user-password P" \
    "$cli" info "$work/secure.ros"
expect 1 "secure.ros: the password of Adam Brown is not correct" \
    "$cli" info "$work/secure.ros" --user "Adam Brown" --user-password "Edit me"
expect 1 "secure.ros: the password of Adam Brown is not correct" \
    "$cli" info "$work/secure.ros" --user "Adam Brown"
expect 1 "secure.ros: no enabled user is named Nobody" \
    "$cli" info "$work/secure.ros" --user Nobody --user-password x
expect 1 "secure.ros: security is enabled" "$cli" people export "$work/secure.ros" -
expect 1 "secure.ros: security is enabled" "$cli" fill "$work/secure.ros" --quick
expect 1 "secure.ros: security is enabled" "$cli" send-queue "$work/secure.ros"
expect 1 "secure.ros: security is enabled" "$cli" remind "$work/secure.ros" --dry-run
expect 1 "secure.ros: security is enabled" "$cli" export "$work/secure.ros" --kvd -
expect 1 "secure.ros: security is enabled" "$cli" import-schedule "$work/secure.ros" "$work/people.txt"
cmp -s "$work/secure.ros" "$work/before.ros" || fail "a refused command changed the file"

# A read-only user may look but not write.
expect 0 "" "$cli" info "$work/secure.ros" "${ann[@]}"
grep -q "^roles:" "$work/out" || fail "info for the read-only user printed nothing"
expect 0 "" "$cli" export "$work/secure.ros" --kvd "$work/secure.kvd" "${ann[@]}"
for cmd in "resave $work/secure.ros $work/copy.ros" "fill $work/secure.ros --quick" \
    "people import $work/secure.ros $work/people.txt" "send-queue $work/secure.ros" \
    "remind $work/secure.ros --days 7" "import-schedule $work/secure.ros $work/secure.kvd"; do
    # shellcheck disable=SC2086
    expect 1 "Margaret Baker may only read this file; ${cmd%% /*} is refused" \
        "$cli" $cmd "${ann[@]}"
done
[ -e "$work/copy.ros" ] && fail "the read-only user's resave wrote a file"
# Listing who is due changes nothing, so a read-only user may.
expect 0 "" "$cli" remind "$work/secure.ros" --days 7 --dry-run "${ann[@]}"
cmp -s "$work/secure.ros" "$work/before.ros" || fail "a read-only user's command changed the file"

# An editor fills the roles given to them, in place, and nothing else; people and other
# names are an administrator's.
expect 0 "" "$cli" fill "$work/secure.ros" --quick --seed 3 "${adam[@]}"
/usr/bin/python3 - "$work/secure.ros" <<'PY' || fail "the editor's fill touched roles beyond Reader"
import re, sys
text = open(sys.argv[1], encoding="utf-8").read()
roles = dict(re.findall(r'\t\t<Role ID="(\d+)">(.*?)\n\t\t</Role>', text, re.S))
assert "<Occupant" in roles["1"], "Reader was not filled"
assert not any("<Occupant" in body for rid, body in roles.items() if rid != "1")
PY
# Reports need the login too, and show each user only the roles that user may view: a row of
# the master copy is its date and one cell per role.
expect 1 "secure.ros: security is enabled" \
    "$cli" report "$work/secure.ros" --name "Master Schedule" --transcript "$work/none.txt"
expect 0 "" "$cli" report "$work/secure.ros" --name "Master Schedule" \
    --transcript "$work/adam.txt" "${adam[@]}"
expect 0 "" "$cli" report "$work/secure.ros" --name "Master Schedule" \
    --transcript "$work/cat.txt" "${cat_[@]}"
cells() { head -1 "$1" | awk -F'\t' '{print NF - 2}'; }
[ "$(cells "$work/adam.txt")" = 1 ] || fail "the editor's report shows $(cells "$work/adam.txt") roles"
[ "$(cells "$work/cat.txt")" = 12 ] || fail "the administrator's report shows $(cells "$work/cat.txt") roles"
[ -e "$work/none.txt" ] && fail "a refused report wrote its text"

# Reminders too list only the turns of roles the user may view: with every role filled, the
# editor sees the Reader turns alone, each of which the administrator sees as well.
cp "$work/secure.ros" "$work/remind.ros"
expect 0 "" "$cli" fill "$work/remind.ros" --quick --seed 3 "${cat_[@]}"
expect 0 "" "$cli" remind "$work/remind.ros" --days 7 --today 2027-01-02 --dry-run --json \
    "${adam[@]}"
cp "$work/out" "$work/remind-adam.json"
expect 0 "" "$cli" remind "$work/remind.ros" --days 7 --today 2027-01-02 --dry-run --json \
    "${cat_[@]}"
cp "$work/out" "$work/remind-cat_.json"
/usr/bin/python3 - "$work/remind-adam.json" "$work/remind-cat_.json" <<'PY' ||
import json, sys
adam, admin = (json.load(open(f)) for f in sys.argv[1:])
turns = lambda d: {(p["id"], t) for p in d["people"] for t in p["scheduled"].split(";")}
roles = {t.split(" / ")[2].split("  <<")[0] for _, t in turns(adam)}
assert roles == {"Reader"}, roles
assert turns(adam) < turns(admin), "the editor's turns are not a part of the administrator's"
PY
    fail "remind listed turns beyond the roles the editor may view"

expect 1 "only a System Administrator may save under another name; Adam Brown is not one" \
    "$cli" resave "$work/secure.ros" "$work/copy.ros" "${adam[@]}"
expect 1 "only a System Administrator may change the password; Adam Brown is not one" \
    "$cli" resave "$work/secure.ros" "$work/secure.ros" --new-password x "${adam[@]}"
expect 1 "only a System Administrator may change people, so people import is refused" \
    "$cli" people import "$work/secure.ros" "$work/people.txt" "${adam[@]}"
expect 0 "" "$cli" resave "$work/secure.ros" "$work/secure.ros" --plain "${adam[@]}"

# The administrator may do all of it.
expect 0 "" "$cli" people import "$work/secure.ros" "$work/people.txt" --plain "${cat_[@]}"
expect 0 "" "$cli" resave "$work/secure.ros" "$work/copy.ros" --plain "${cat_[@]}"
expect 0 "" "$cli" info "$work/copy.ros" "${cat_[@]}"

# With no administrator among the users, security is ignored after a warning, as in the window.
secure "$work/open.ros" 0 || fail "could not make the fixture without an administrator"
expect 0 "Security will be ignored" "$cli" resave "$work/open.ros" "$work/open2.ros" --plain

if [ "$failures" -eq 0 ]; then echo "kestrova-cli logins: all checks passed"; fi
exit $((failures > 0))
