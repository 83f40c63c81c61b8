#!/usr/bin/env bash
# kestrova-cli encode then decode gives back the text exactly, for every stored form, and
# damaged input or a wrong password fails with one line naming the file and exit code 1.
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

round_trip() { # name, encode options..., then -- and decode options
    local name=$1; shift
    local enc=() dec=()
    while [ $# -gt 0 ] && [ "$1" != "--" ]; do enc+=("$1"); shift; done
    [ $# -gt 0 ] && shift
    dec=("$@")
    "$cli" encode "$sample" "$work/$name" "${enc[@]}" || { fail "encode $name"; return; }
    "$cli" decode "$work/$name" "$work/$name.txt" "${dec[@]}" || { fail "decode $name"; return; }
    cmp -s "$sample" "$work/$name.txt" || fail "$name does not restore the text"
}

round_trip packed.ros
round_trip plain.ros --plain
head -c 1 "$work/packed.ros" | od -An -tx1 | grep -q 78 || fail "packed.ros is not a zlib stream"
head -c 10 "$work/plain.ros" | grep -q '<Kestrova>' || fail "plain.ros is not plain text"
round_trip packed.kve --password 'Sécret pw' -- --password 'Sécret pw'
round_trip plain.kve --plain --password pw -- --password pw
round_trip profile.kvp
round_trip plain-profile.kvp --plain
# An enciphered save replaces the clear-text file of the same name.
[ ! -e "$work/packed.ros" ] || fail "packed.ros survived beside packed.kve"


expect_failure() { # expected exit code, file the message must name, command...
    local code=$1 name=$2; shift 2
    "$@" >"$work/out" 2>"$work/err"
    local rc=$?
    [ "$rc" -eq "$code" ] || fail "$* exited $rc, not $code"
    if [ "$code" -eq 1 ]; then
        [ "$(wc -l <"$work/err")" -eq 1 ] || fail "$* printed more than one line: $(cat "$work/err")"
        grep -qF "$name" "$work/err" || fail "$* does not name $name: $(cat "$work/err")"
    fi
}

expect_failure 1 packed.kve "$cli" decode "$work/packed.kve" "$work/x" --password wrong
expect_failure 1 packed.kve "$cli" decode "$work/packed.kve" "$work/x" </dev/null
head -c 100 "$work/packed.ros" >"$work/cut.ros"
expect_failure 1 cut.ros "$cli" decode "$work/cut.ros" "$work/x"
head -c 300 /dev/urandom >"$work/junk.ros"
expect_failure 1 junk.ros "$cli" decode "$work/junk.ros" "$work/x"
expect_failure 1 missing.ros "$cli" decode "$work/missing.ros" "$work/x"
expect_failure 2 - "$cli" decode only-one-argument
expect_failure 2 - "$cli" encode "$sample" "$work/needs-password.kve"
expect_failure 2 - "$cli" frobnicate

if [ "$failures" -eq 0 ]; then echo "kestrova-cli encode/decode: all checks passed"; fi
exit $((failures > 0))
