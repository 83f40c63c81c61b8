#!/usr/bin/env bash
# Runs the tolvar program on a virtual X display with a window manager: a signed script names
# open windows by part of their titles. Each is closed (only those without <NOWARN> announced)
# and its program ends, a program that refuses to close is terminated after the block's timeout,
# and windows with other titles stay open, also when a line names an empty title.
set -euo pipefail

usage="usage: tolvar_close_window.sh PATH_TO_TOLVAR PATH_TO_TEST_WINDOW"
tolvar_built=${1:?$usage}
test_window=${2:?$usage}

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

if [[ -z ${TOLVAR_CLOSE_WINDOW_DISPLAY:-} ]]; then
    for tool in xvfb-run openbox wmctrl xmessage; do
        command -v "$tool" >/dev/null || fail "$tool is missing (scripts/install-deps.sh installs it)"
    done
    export TOLVAR_CLOSE_WINDOW_DISPLAY=1
    exec xvfb-run -a -s "-screen 0 800x600x24" bash "$0" "$@"
fi

work=$(mktemp -d)
pids=()
cleanup() {
    local pid
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

report() {
    for f in "$work"/*.err "$work"/*.log "$work/client/tolvar.log"; do
        [[ -f $f ]] && { echo "--- $f" >&2; cat "$f" >&2; }
    done
    echo "--- windows" >&2
    wmctrl -l -p >&2 || true
    fail "$@"
}

# A zombie has ended too: only this shell has yet to collect it.
running() {
    local state
    state=$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -c1) || return 1
    [[ -n $state && $state != Z ]]
}

ended() { ! running "$1"; }

# Polls for up to ten seconds (WAIT_TENTHS tenths of a second if set).
wait_until() {
    for _ in $(seq "${WAIT_TENTHS:-100}"); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}

window_listed() { wmctrl -l 2>/dev/null | grep -qF "$1"; }
window_gone() { ! window_listed "$1"; }

export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
export KESTROVA_USER_CONFIG_DIR=$work/config TMPDIR=$work/tmp
export TOLVAR_ASSUME_YES=1 LANG=C.UTF-8 XDG_RUNTIME_DIR=$work/runtime
unset TOLVAR_ALLOW_REBOOT
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
mkdir -p "$HOME" "$KESTROVA_USER_CONFIG_DIR" "$TMPDIR" "$work/www" "$work/client" "$work/install"

cp "$tolvar_built" "$work/client/tolvar"
tolvar=$work/client/tolvar

# The client list that wmctrl reads is kept by the window manager.
openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids+=($!)
WAIT_TENTHS=600 wait_until wmctrl -m >/dev/null 2>&1 || report "openbox did not start"

# xmessage does not tell the window manager its process, the Qt windows do.
declare -A window_pid
open_window() {
    local title=$1
    shift
    "$@" >"$work/window.log" 2>&1 &
    window_pid[$title]=$!
    pids+=($!)
}
open_window "Kestrova Test Window" xmessage -title "Kestrova Test Window" hi
open_window "Unrelated Window" xmessage -title "Unrelated Window" hi
open_window "Kestrova Noisy Window" env QT_QPA_PLATFORM=xcb "$test_window" "Kestrova Noisy Window"
open_window "Kestrova Stubborn Window" \
    env QT_QPA_PLATFORM=xcb "$test_window" --refuse-close "Kestrova Stubborn Window"
open_window "Another Unrelated Window" \
    env QT_QPA_PLATFORM=xcb "$test_window" "Another Unrelated Window"
for title in "${!window_pid[@]}"; do
    wait_until window_listed "$title" || report "window '$title' did not appear"
done

printf 'version 2\n' >"$work/www/hello.txt"
hello_sha=$(sha256sum "$work/www/hello.txt" | cut -d' ' -f1)
openssl genpkey -algorithm ed25519 -out "$work/publisher.pem" 2>/dev/null
public_key=$(openssl pkey -in "$work/publisher.pem" -pubout -outform DER | tail -c 32 | base64)
printf '[Security]\r\nPublisherKey=%s\r\n' "$public_key" >"$KESTROVA_USER_CONFIG_DIR/tolvar.ini"
sed 's/$/\r/' >"$work/www/update.txt" <<TXT
[1]
WindowTitle=Test Window<NOWARN>
WindowTitle= <NOWARN>
WindowTitle=Kestrova Noisy
WindowTitle=Stubborn<NOWARN><Timeout=1000>
Filename=hello.txt
SHA256=$hello_sha
TargetFolder=$work/install
TXT
openssl pkeyutl -sign -inkey "$work/publisher.pem" -rawin -in "$work/www/update.txt" \
    -out "$work/www/update.txt.sig"

port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
/usr/bin/python3 -m http.server "$port" --bind 127.0.0.1 --directory "$work/www" \
    >"$work/server.log" 2>&1 &
pids+=($!)
server_up() {
    /usr/bin/python3 -c "import urllib.request; urllib.request.urlopen('http://127.0.0.1:$port/hello.txt')" \
        2>/dev/null
}
wait_until server_up || fail "the web server did not start"

# The program's own windows stay off the display; it closes the others through the X server.
QT_QPA_PLATFORM=offscreen "$tolvar" "http://127.0.0.1:$port/update.txt" 2>"$work/run.err" ||
    report "tolvar failed"

cmp -s "$work/install/hello.txt" "$work/www/hello.txt" || report "hello.txt not installed"
for title in "Kestrova Test Window" "Kestrova Noisy Window" "Kestrova Stubborn Window"; do
    wait_until window_gone "$title" || report "window '$title' is still open"
    wait_until ended "${window_pid[$title]}" || report "the program of '$title' runs on"
done
for title in "Unrelated Window" "Another Unrelated Window"; do
    window_listed "$title" || report "window '$title' was closed"
    running "${window_pid[$title]}" || report "the program of '$title' ended"
done

grep -qF "Application file 'Kestrova Noisy' is currently open." "$work/run.err" ||
    report "no warning for the window without <NOWARN>"
grep -qF "Application file 'Test Window'" "$work/run.err" &&
    report "a warning for the window with <NOWARN>"
stubborn="window 'Kestrova Stubborn Window' (process ${window_pid[Kestrova Stubborn Window]})"
grep -qF "$stubborn did not end within 1000 ms" "$work/client/tolvar.log" ||
    report "the stubborn window's program was not terminated"
[[ $(grep -c "did not end within" "$work/client/tolvar.log") == 1 ]] ||
    report "a program that closed its window was terminated as well"
grep -qF "Application file 'Stubborn'" "$work/run.err" &&
    report "a warning for the stubborn window with <NOWARN>"
grep -qF "a WindowTitle= line names no title" "$work/client/tolvar.log" ||
    report "no log line for the WindowTitle= line without a title"

echo "tolvar close-window: all checks passed"
