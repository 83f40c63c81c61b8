#!/usr/bin/env bash
# Installs the Debian packages that building and testing Kestrova need.
# Safe to run again: it only calls apt-get when something is missing.
set -euo pipefail

packages=(
    cmake g++ ninja-build pkg-config
    qt6-base-dev qt6-qpa-plugins qt6-svg-dev
    libcurl4-openssl-dev libssl-dev zlib1g-dev libzip-dev
    googletest libgtest-dev libgmock-dev libbenchmark-dev
    clang-14 libclang-rt-14-dev
    fonts-dejavu-core fonts-liberation2 poppler-utils python3 openssl
    qtkeychain-qt6-dev libx11-dev dbus dbus-x11 gnome-keyring
    xvfb xauth openbox wmctrl xdotool x11-utils
    librsvg2-bin dpkg-dev file desktop-file-utils appstream shared-mime-info xdg-utils
    python3-icalendar python3-aiosmtpd
    libfile-mimeinfo-perl man-db
    python3-pyftpdlib python3-openssl python3-botocore nodejs
    libreoffice-writer-nogui
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

# Some Node.js builds bring npm along; Debian's own comes as a package of its own.
if ! command -v npm >/dev/null 2>&1; then
    missing+=(npm)
fi

if [ ${#missing[@]} -gt 0 ]; then
    if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get update -q
    $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The S3 test server, pinned by its lock file; installed here so that the tests run offline.
s3rver="$(dirname "$0")/../tests/network/s3rver"
if [ ! -f "$s3rver/node_modules/.package-lock.json" ] ||
    [ "$s3rver/package-lock.json" -nt "$s3rver/node_modules/.package-lock.json" ]; then
    echo "Installing the S3 test server (npm ci in tests/network/s3rver)"
    npm ci --prefix "$s3rver" --no-audit --no-fund
fi
