#!/usr/bin/env bash
# Installs this build into a temporary prefix and checks the installation as a desktop sees it:
# where everything lands, that the installed programs find their shared files (also after the
# installation is moved) while the build folder's find theirs beside them, --help and --version
# without a display, the validators, the file types and their program, double-clicking a roster,
# the manual pages and the shell completion. Nothing is installed into the machine itself.
# usage: install_tree.sh BUILD_DIR SOURCE_DIR VERSION
set -u
build=$(cd "${1:?usage: install_tree.sh BUILD_DIR SOURCE_DIR VERSION}" && pwd)
source_dir=$(cd "${2:?}" && pwd)
version=${3:?}
work=$(mktemp -d)
app_pid=
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

mkdir -p "$work/user" "$work/machine" "$work/home" "$work/files"
export KESTROVA_USER_CONFIG_DIR=$work/user KESTROVA_MACHINE_CONFIG_DIR=$work/machine
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_CACHE_HOME=$work/home/.cache
unset XDG_CURRENT_DESKTOP DESKTOP_SESSION KDE_FULL_SESSION GNOME_DESKTOP_SESSION_ID XDG_MENU_PREFIX

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
    { cat "$work/install.log"; echo "FAIL: cmake --install"; exit 1; }

# Where things land.
icons="kestrova:apps application-x-kestrova-roster:mimetypes
       application-x-kestrova-roster-encrypted:mimetypes application-x-kestrova-profile:mimetypes
       application-x-kestrova-schedule:mimetypes"
for f in bin/kestrova bin/kestrova-cli bin/tolvar share/kestrova/Sample.ros \
    share/kestrova/help/index.html share/kestrova/help/140.html \
    share/applications/kestrova.desktop share/metainfo/org.kestrova.Kestrova.metainfo.xml \
    share/mime/packages/kestrova.xml share/bash-completion/completions/kestrova-cli \
    share/man/man1/kestrova.1.gz share/man/man1/kestrova-cli.1.gz share/man/man1/tolvar.1.gz; do
    [ -f "$prefix/$f" ] || fail "not installed: $f"
done
for entry in $icons; do
    name=${entry%%:*} context=${entry#*:}
    grep -q "<svg" "$prefix/share/icons/hicolor/scalable/$context/$name.svg" 2>/dev/null ||
        fail "no scalable icon $context/$name"
    for size in 16 24 32 48 64 128 256; do
        png=$prefix/share/icons/hicolor/${size}x$size/$context/$name.png
        file -b "$png" 2>/dev/null | grep -q "^PNG image data, $size x $size," ||
            fail "icon $png: $(file -b "$png" 2>&1)"
    done
done
cmp -s "$source_dir/examples/Sample.ros" "$prefix/share/kestrova/Sample.ros" ||
    fail "the installed sample differs from examples/Sample.ros"

# One rule finds the shared files: share/kestrova of an installation, beside the program in
# the build folder; a moved installation takes its files along.
folder_of() { "$1" paths | sed -n "s/^$2: //p"; }
mv "$prefix" "$work/moved"
for layout in "$work/moved/bin $work/moved/share/kestrova" "$build/app $build/app"; do
    set -- $layout
    [ "$(folder_of "$1/kestrova-cli" "Program folder")" = "$1/" ] || fail "program folder of $1"
    resources=$(folder_of "$1/kestrova-cli" "Resource folder")
    [ "$resources" = "$2/" ] || fail "resource folder of $1 is '$resources', not '$2/'"
    [ -f "$resources/Sample.ros" ] && [ -f "$resources/help/index.html" ] ||
        fail "no sample or help pages in $resources"
    [ -x "$1/tolvar" ] || fail "no tolvar beside $1/kestrova"
done
mv "$work/moved" "$prefix"

# --help and --version: text on standard output, exit 0, also without a display.
for program in kestrova kestrova-cli tolvar; do
    for option in --help --version; do
        env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$prefix/bin/$program" $option \
            >"$work/out" 2>"$work/err"
        status=$?
        [ $status -eq 0 ] || fail "$program $option exits with $status: $(cat "$work/err")"
        [ ! -s "$work/err" ] || fail "$program $option writes to standard error: $(cat "$work/err")"
        case $option in
        --help) grep -qi "^usage: $program " "$work/out" || fail "$program --help: $(cat "$work/out")" ;;
        --version) [ "$(cat "$work/out")" = "$program (Kestrova) $version" ] ||
            fail "$program --version: $(cat "$work/out")" ;;
        esac
    done
done

# The validators.
desktop-file-validate "$prefix/share/applications/kestrova.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$prefix/share/metainfo/org.kestrova.Kestrova.metainfo.xml" \
    >"$work/appstream.log" 2>&1 || { cat "$work/appstream.log"; fail "appstreamcli validate"; }

# File types and the program that opens them. The installed types join the system's base
# types in one database, as a package installs them (the base types also claim .ros, for Lisp);
# the installation's share folder provides the desktop entry.
mkdir -p "$work/system/mime/packages"
cp /usr/share/mime/packages/freedesktop.org.xml "$prefix/share/mime/packages/kestrova.xml" \
    "$work/system/mime/packages/"
export XDG_DATA_HOME=$prefix/share XDG_DATA_DIRS=$work/system
update-mime-database "$work/system/mime" || fail "update-mime-database"
update-desktop-database "$prefix/share/applications" || fail "update-desktop-database"
cli=$prefix/bin/kestrova-cli
cp "$source_dir/examples/Sample.ros" "$work/files/Club.ros"
cp "$source_dir/examples/Sample.ros" "$work/files/CLUB.ROS"
cp "$source_dir/examples/Sample.ros" "$work/files/roster-without-extension"
"$cli" resave "$work/files/Club.ros" "$work/files/Packed.ros" >/dev/null 2>&1 || fail "resave packed"
"$cli" resave "$work/files/Club.ros" "$work/files/Locked.ros" --new-password pw >/dev/null 2>&1 ||
    fail "resave with a password"
"$cli" encode "$work/files/Club.ros" "$work/files/Profile.kvp" >/dev/null 2>&1 || fail "encode profile"
printf '2027-01-05 19:30\tReader\tSmith, Anne\t\t\t\r\n' >"$work/files/Week.kvd"
while read -r name type; do
    got=$(xdg-mime query filetype "$work/files/$name" 2>&1)
    [ "$got" = "$type" ] || fail "$name is '$got', not $type"
done <<TYPES
Club.ros application/x-kestrova-roster
CLUB.ROS application/x-kestrova-roster
Packed.ros application/x-kestrova-roster
roster-without-extension application/x-kestrova-roster
Locked.kve application/x-kestrova-roster-encrypted
Profile.kvp application/x-kestrova-profile
Week.kvd application/x-kestrova-schedule
TYPES
for type in application/x-kestrova-roster application/x-kestrova-roster-encrypted \
    application/x-kestrova-profile; do
    got=$(xdg-mime query default "$type" 2>&1)
    [ "$got" = kestrova.desktop ] || fail "$type opens with '$got', not kestrova.desktop"
done

# Double-clicking a roster: xdg-open runs the desktop entry's command with the file, and the
# installed program shows it.
printf '[Options]\nBackupReminder=F\nShowStartup=F\n' >"$work/user/Kestrova.ini"
cp "$work/files/Club.ros" "$work/files/My Club.ros"
PATH=$prefix/bin:$PATH LANG=C.UTF-8 QT_QPA_PLATFORM=xcb xvfb-run -a sh -c '
    xdg-open "$1" >/dev/null 2>&1 &
    for _ in $(seq 300); do
        id=$(xdotool search --name "^Kestrova - My Club.ros\$" 2>/dev/null | head -n 1) || true
        if [ -n "$id" ]; then
            pid=$(xdotool getwindowpid "$id")
            kill "$pid"
            exit 0
        fi
        sleep 0.2
    done
    exit 1
' open "$work/files/My Club.ros" || fail "xdg-open did not show the roster in kestrova"

# Manual pages: found under the installation's man folder and free of formatting warnings.
for page in kestrova kestrova-cli tolvar; do
    [ "$(man --manpath="$prefix/share/man" -w "$page" 2>&1)" = "$prefix/share/man/man1/$page.1.gz" ] ||
        fail "man does not find $page"
    text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$prefix/share/man/man1/$page.1.gz" 2>"$work/err")
    [ ! -s "$work/err" ] || fail "man page $page: $(cat "$work/err")"
    echo "$text" | grep -q "^NAME" && echo "$text" | grep -q "$version" || fail "man page $page text"
done

# Completion: commands, options, and files by what each argument takes.
mkdir -p "$work/comp/sub dir"
touch "$work/comp/a.ros" "$work/comp/b.KVE" "$work/comp/c.txt" "$work/comp/d.kvp" "$work/comp/e.kvd"
complete_line() {
    (cd "$work/comp" && bash -c '
        source "$1"
        shift
        COMP_WORDS=("$@")
        COMP_CWORD=$(($# - 1))
        _kestrova_cli
        [ ${#COMPREPLY[@]} -eq 0 ] || printf "%s\n" "${COMPREPLY[@]}" | sort | tr "\n" " "
    ' complete "$prefix/share/bash-completion/completions/kestrova-cli" kestrova-cli "$@")
}
while IFS='|' read -r words expected; do
    eval "args=($words)"
    got=$(complete_line "${args[@]}")
    [ "$got" = "$expected" ] || fail "completion of '$words': '$got', not '$expected'"
done <<CASES
de|decode 
people i|import 
fill x.ros --it|--iterations 
fill x.ros --no-r|--no-repair 
remind a.ros --d|--days --dry-run 
remind a.ros --today ''|
info ''|a.ros b.KVE d.kvp sub dir 
encode ''|a.ros b.KVE c.txt d.kvp e.kvd sub dir 
encode in.txt ''|a.ros b.KVE d.kvp sub dir 
people export a.ros ''|a.ros b.KVE c.txt d.kvp e.kvd sub dir 
info --password ''|
resave a.ros --new-password x ''|a.ros b.KVE d.kvp sub dir 
paths ''|
export a.ros --kvd ''|a.ros b.KVE c.txt d.kvp e.kvd sub dir 
import-schedule a.ros ''|e.kvd sub dir 
export --dates p|period 
report a.ros --pdf-dir ''|sub dir 
CASES

[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "OK: installed tree"
