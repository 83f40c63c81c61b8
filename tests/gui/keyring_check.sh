#!/bin/bash
# Runs the keyring tests of gui_tests against a real Secret Service: a private session bus with
# a gnome-keyring daemon whose login keyring lives in a temporary home. Exit 77 (skip) when the
# tools are missing. The daemon ends with its bus.
set -u
tests=${1:?usage: keyring_check.sh PATH/TO/gui_tests}
for tool in dbus-run-session gnome-keyring-daemon; do
    command -v "$tool" >/dev/null || { echo "keyring_check: $tool missing"; exit 77; }
done
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/.local/share/keyrings"
HOME=$home XDG_DATA_HOME= KESTROVA_KEYRING_TEST=1 dbus-run-session -- bash -c '
    eval "$(printf "test" | gnome-keyring-daemon --unlock --components=secrets 2>/dev/null |
            sed "s/^/export /")"
    exec "$0" --gtest_filter="SecretStoreWithKeyring.*"' "$tests"
