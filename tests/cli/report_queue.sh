#!/usr/bin/env bash
# kestrova-cli report --queue on the filled sample roster: every recipient of the individual
# schedules gets one message in the Outbox carrying the very copy made for them.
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

mkdir -p "$work/user" "$work/copies"
cat >"$work/user/Kestrova.ini" <<INI
[Options]
MailProtocol=1
AccountName=Parish Office
EmailAddress=office@example.org
EmailFolder=$work/mail
INI
cp "$sample" "$work/roster.ros"
"$cli" fill "$work/roster.ros" --quick --seed 1 >/dev/null 2>"$work/err" ||
    { echo "FAIL: fill: $(cat "$work/err")"; exit 1; }
name=$("$cli" reports "$work/roster.ros" | awk -F'\t' '$2 == "Individual Schedule" {print $1; exit}')
[ -n "$name" ] || { echo "FAIL: the sample has no individual schedule definition"; exit 1; }

"$cli" report "$work/roster.ros" --name "$name" --pdf-dir "$work/copies" --queue \
    >/dev/null 2>"$work/err" || fail "report --queue: $(cat "$work/err")"
copies=$(ls "$work/copies" | wc -l)
queued=$(ls "$work/mail/Outbox" 2>/dev/null | wc -l)
[ "$copies" -gt 1 ] || fail "no recipient copies were written"
[ "$queued" = "$copies" ] || fail "$queued messages for $copies copies: $(cat "$work/err")"
grep -q "$queued messages queued" "$work/err" || fail "no summary: $(cat "$work/err")"
grep -q " $copies recipient files in $work/copies\$" "$work/err" ||
    fail "the summary does not count the files written: $(cat "$work/err")"

# Without --pdf-dir no recipient file is kept, and the summary must not claim any.
"$cli" report "$work/roster.ros" --name "$name" --transcript "$work/report.txt" \
    >/dev/null 2>"$work/err" || fail "report --transcript: $(cat "$work/err")"
grep -q "recipient files" "$work/err" && fail "files claimed that were not written: $(cat "$work/err")"
grep -q ": [0-9]* pages\$" "$work/err" || fail "no page count: $(cat "$work/err")"

# Each message: one recipient, one attachment, byte-equal to the copy named after that
# recipient; no two messages carry the same copy, also for people of the same name.
seen=
for msg in "$work/mail/Outbox"/*; do
    recipients=$(grep -c '^Recipient=' "$msg")
    [ "$recipients" = 1 ] || fail "$msg: $recipients recipients"
    who=$(grep '^Recipient=' "$msg" | cut -d'|' -f2 | tr -d '\r')
    attachment=$(grep '^Attachment=' "$msg" | cut -d= -f2- | tr -d '\r')
    [ -f "$attachment" ] || { fail "$msg: no attachment"; continue; }
    # Two people of the same name (the sample has such pairs) get "Name.pdf" and "Name (2).pdf".
    copy=$(basename "$attachment")
    case "$copy" in
    "$who".pdf | "$who ("[0-9]*").pdf") ;;
    *) fail "$who received $copy" ;;
    esac
    cmp -s "$attachment" "$work/copies/$copy" || fail "$who: $copy is not the copy the run wrote"
    case "$seen" in *"|$attachment|"*) fail "$attachment sent twice" ;; esac
    seen="$seen|$attachment|"
    grep -q '^Subject=.*\[' "$msg" && fail "$who: a field code was left in the subject"
done

# A role inventory goes to each role's contact with the page of that role: every message
# carries one role's copy, named in its header after the very contact it is sent to, and no
# copy goes out twice. Roles without a contact are named on stderr.
inventory=$("$cli" reports "$work/roster.ros" | awk -F'\t' '$2 == "Role Inventory" {print $1; exit}')
if [ -z "$inventory" ]; then
    fail "the sample has no role inventory definition"
else
    rm -rf "$work/mail"
    "$cli" report "$work/roster.ros" --name "$inventory" --pdf-dir "$work/roles" --queue \
        >/dev/null 2>"$work/err"
    grep -q "messages queued" "$work/err" || fail "role inventory: $(cat "$work/err")"
    queued=$(ls "$work/mail/Outbox" 2>/dev/null | wc -l)
    [ "$queued" -gt 1 ] || fail "role inventory: $queued messages: $(cat "$work/err")"
    seen=
    for msg in "$work/mail/Outbox"/*; do
        [ -f "$msg" ] || continue
        who=$(grep '^Recipient=' "$msg" | cut -d'|' -f2 | tr -d '\r')
        attachment=$(grep '^Attachment=' "$msg" | cut -d= -f2- | tr -d '\r')
        [ "$(grep -c '^Attachment=' "$msg")" = 1 ] || { fail "$who: not one attachment"; continue; }
        copy=$(basename "$attachment")
        cmp -s "$attachment" "$work/roles/$copy" || fail "$who: $copy is not a page the run wrote"
        pdftotext "$attachment" - 2>/dev/null | grep -qF "$who" ||
            fail "$who received $copy, the page of another role's contact"
        case "$seen" in *"|$copy|"*) fail "$copy sent twice" ;; esac
        seen="$seen|$copy|"
    done
fi

# An unknown name, or no output at all, is an error.
"$cli" report "$work/roster.ros" --name "no such report" --queue >/dev/null 2>&1 &&
    fail "an unknown definition was accepted"
"$cli" report "$work/roster.ros" --name "$name" >/dev/null 2>&1 && fail "no output was accepted"

[ "$failures" = 0 ] && echo "report --queue: all checks passed"
exit "$failures"
