#!/bin/sh
# The real program as the report viewer on a virtual X display: started under the name
# "kvviewer" or with --viewer it shows the named preview file, and ends when the window closes.
# usage: tests/gui/viewer_check.sh BUILD_DIR MAKE_KVR
set -eu
build=${1:?usage: viewer_check.sh BUILD_DIR MAKE_KVR}
make_kvr=${2:?usage: viewer_check.sh BUILD_DIR MAKE_KVR}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/user" "$work/machine" "$work/home"
export KESTROVA_USER_CONFIG_DIR="$work/user" KESTROVA_MACHINE_CONFIG_DIR="$work/machine"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local"
export LANG=C.UTF-8
"$make_kvr" "$work/June report.kvr" 3
export QT_QPA_PLATFORM=xcb

xvfb-run -a sh -c '
    openbox >/dev/null 2>&1 &
    wm=$!
    sleep 1
    status=0
    check() {
        label=$1
        shift
        "$@" >/dev/null 2>&1 &
        app=$!
        id=""
        for _ in $(seq 100); do
            id=$(xdotool search --name "^Kestrova Viewer - .*June report.kvr\$" 2>/dev/null | head -n 1) || true
            [ -n "$id" ] && break
            sleep 0.2
        done
        if [ -z "$id" ]; then
            echo "FAIL: $label: no viewer window for the file"
            kill "$app" 2>/dev/null
            status=1
            return
        fi
        # A window the manager has only just taken over may miss the first request.
        for i in $(seq 50); do
            [ $((i % 10)) -eq 1 ] && wmctrl -i -c "$id" 2>/dev/null
            kill -0 "$app" 2>/dev/null || break
            sleep 0.2
        done
        if kill -0 "$app" 2>/dev/null; then
            echo "FAIL: $label: the viewer did not end when its window was closed"
            kill "$app" 2>/dev/null
            status=1
            return
        fi
        echo "OK: $label"
    }
    check kvviewer "$1/kvviewer" "$2"
    check --viewer "$1/kestrova" --viewer "$2"
    kill "$wm" 2>/dev/null
    exit $status
' check "$build/app" "$work/June report.kvr"
