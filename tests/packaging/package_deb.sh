#!/usr/bin/env bash
# Makes the Debian package from this build with scripts/package.sh and checks it without
# installing it: its name, version and computed dependencies, that apt would accept it here,
# and that the unpacked programs find their shared files and open the unpacked sample.
# usage: package_deb.sh BUILD_DIR SOURCE_DIR VERSION
set -u
build=$(cd "${1:?usage: package_deb.sh BUILD_DIR SOURCE_DIR VERSION}" && pwd)
source_dir=$(cd "${2:?}" && pwd)
version=${3:?}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
export KESTROVA_USER_CONFIG_DIR=$work/user KESTROVA_MACHINE_CONFIG_DIR=$work/machine
export HOME=$work/home

bash "$source_dir/scripts/package.sh" "$build" "$work/out" >/dev/null || { echo "FAIL: package.sh"; exit 1; }
debs=("$work"/out/kestrova_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "FAIL: no single package: ${debs[*]}"; exit 1; }
deb=${debs[0]}
[ "$(basename "$deb")" = "kestrova_${version}_$(dpkg --print-architecture).deb" ] ||
    fail "package named $(basename "$deb")"

info=$(dpkg-deb --info "$deb") || fail "dpkg-deb --info"
echo "$info" | grep -q "^ Package: kestrova$" || fail "package name: $info"
echo "$info" | grep -q "^ Version: $version$" || fail "package version: $info"
depends=$(echo "$info" | sed -n 's/^ Depends: //p')
for library in libc6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6keychain1 libcurl4 libssl3 \
    libzip4 zlib1g; do
    echo ", $depends," | grep -q ", $library[ ,]" || fail "Depends lacks $library: $depends"
done
apt-get -s install "$deb" >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "apt would not install it"; }

root=$work/root
dpkg -x "$deb" "$root" || fail "dpkg -x"
for program in kestrova kestrova-cli tolvar; do
    file -b "$root/usr/bin/$program" | grep -q ", stripped" || fail "$program is not stripped"
done
[ "$("$root/usr/bin/kestrova-cli" paths | sed -n 's/^Resource folder: //p')" = "$root/usr/share/kestrova/" ] ||
    fail "the unpacked program looks for its files elsewhere"
"$root/usr/bin/kestrova-cli" info "$root/usr/share/kestrova/Sample.ros" >"$work/unpacked.txt" ||
    fail "the unpacked kestrova-cli cannot open the unpacked sample"
"$build/app/kestrova-cli" info "$source_dir/examples/Sample.ros" >"$work/built.txt"
diff <(grep -v "^File: " "$work/built.txt") <(grep -v "^File: " "$work/unpacked.txt") ||
    fail "the unpacked sample reads differently"

[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "OK: $(basename "$deb")"
