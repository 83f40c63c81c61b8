#!/bin/sh
# Starts the real program on a virtual X display with a window manager, as a person would, and
# checks what can only be seen there: a read-only start names itself in the title bar, and the
# program ends when its window is closed (no question, no backup reminder left hanging).
# usage: tests/gui/window_check.sh BUILD_DIR
set -eu
build=${1:?usage: window_check.sh BUILD_DIR}
exe="$build/app/kestrova"
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/user" "$work/machine" "$work/home"
cp "$source_dir/examples/Sample.ros" "$work/Club.ros"
printf '[Options]\nBackupReminder=F\nShowStartup=F\n' >"$work/user/Kestrova.ini"
export KESTROVA_USER_CONFIG_DIR="$work/user" KESTROVA_MACHINE_CONFIG_DIR="$work/machine"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local"
export LANG=C.UTF-8 QT_QPA_PLATFORM=xcb
before=$(md5sum "$work/Club.ros")

xvfb-run -a sh -c '
    openbox >/dev/null 2>&1 &
    wm=$!
    sleep 1
    "$1" /READONLY "$2" >/dev/null 2>&1 &
    app=$!
    id=""
    for _ in $(seq 100); do
        id=$(xdotool search --name "^Kestrova - Club.ros \*\*READONLY\*\*\$" 2>/dev/null | head -n 1) || true
        [ -n "$id" ] && break
        sleep 0.2
    done
    if [ -z "$id" ]; then
        echo "FAIL: no window titled \"Kestrova - Club.ros **READONLY**\""
        kill "$app" "$wm" 2>/dev/null
        exit 1
    fi
    wmctrl -i -c "$id"
    for _ in $(seq 50); do
        kill -0 "$app" 2>/dev/null || break
        sleep 0.2
    done
    if kill -0 "$app" 2>/dev/null; then
        echo "FAIL: the program did not end when its window was closed"
        kill "$app" "$wm" 2>/dev/null
        exit 1
    fi
    kill "$wm" 2>/dev/null
    echo "OK: read-only window shown and closed"
' check "$exe" "$work/Club.ros"

[ "$(md5sum "$work/Club.ros")" = "$before" ] || { echo "FAIL: the read-only file changed"; exit 1; }

# On a screen smaller than the window is made for, the whole window, frame included, opens on
# the screen.
xvfb-run -a -s "-screen 0 1024x600x24" sh -c '
    openbox >/dev/null 2>&1 &
    wm=$!
    sleep 1
    "$1" /READONLY "$2" >/dev/null 2>&1 &
    app=$!
    id=""
    for _ in $(seq 100); do
        id=$(xdotool search --name "Club.ros" 2>/dev/null | head -n 1) || true
        [ -n "$id" ] && break
        sleep 0.2
    done
    [ -n "$id" ] || { echo "FAIL: no window on the small screen"; kill "$app" "$wm"; exit 1; }
    sleep 1
    info=$(xwininfo -id "$id")
    X=$(echo "$info" | sed -n "s/.*Absolute upper-left X: *//p")
    Y=$(echo "$info" | sed -n "s/.*Absolute upper-left Y: *//p")
    WIDTH=$(echo "$info" | sed -n "s/^ *Width: *//p")
    HEIGHT=$(echo "$info" | sed -n "s/^ *Height: *//p")
    extents=$(xprop -id "$id" _NET_FRAME_EXTENTS | sed "s/.*= //; s/,//g")
    set -- $extents
    left=$1 right=$2 top=$3 bottom=$4
    wmctrl -i -c "$id"
    sleep 1
    kill "$app" "$wm" 2>/dev/null
    if [ $((X - left)) -lt 0 ] || [ $((Y - top)) -lt 0 ] || \
       [ $((X + WIDTH + right)) -gt 1024 ] || [ $((Y + HEIGHT + bottom)) -gt 600 ]; then
        echo "FAIL: window ${WIDTH}x${HEIGHT} at $X,$Y (frame $extents) is not inside 1024x600"
        exit 1
    fi
    echo "OK: the window fits the small screen"
' check "$exe" "$work/Club.ros"

# A personal profile given on the command line opens in the profile manager, titled after its
# owner, and the program ends when that window is closed.
"$build/app/kestrova-cli" profile write "$work/Club.ros" --person 52 "$work/Margaret.kvp" >/dev/null
xvfb-run -a sh -c '
    openbox >/dev/null 2>&1 &
    wm=$!
    sleep 1
    "$1" "$2" >/dev/null 2>&1 &
    app=$!
    id=""
    for _ in $(seq 100); do
        id=$(xdotool search --name "^Profile for: Margaret Baker - Kestrova\$" 2>/dev/null | head -n 1) || true
        [ -n "$id" ] && break
        sleep 0.2
    done
    if [ -z "$id" ]; then
        echo "FAIL: no profile manager titled \"Profile for: Margaret Baker - Kestrova\""
        kill "$app" "$wm" 2>/dev/null
        exit 1
    fi
    wmctrl -i -c "$id"
    for _ in $(seq 50); do
        kill -0 "$app" 2>/dev/null || break
        sleep 0.2
    done
    if kill -0 "$app" 2>/dev/null; then
        echo "FAIL: the profile manager did not end when its window was closed"
        kill "$app" "$wm" 2>/dev/null
        exit 1
    fi
    kill "$wm" 2>/dev/null
    echo "OK: the profile manager opened the profile and closed"
' check "$exe" "$work/Margaret.kvp"
