#!/usr/bin/env bash
# Checks Tervane as an installed program: the files `cmake --install` puts in place, the desktop
# entry, the AppStream data, the manual page and the package's changelog and copyright; then
# builds the Debian package, has lintian check it, installs it with apt, runs the installed
# program against a page served on 127.0.0.1, and removes it again.
# Safe to run again after an interrupted run; runs of several work trees take turns with apt.
set -euo pipefail
cd "$(dirname "$0")/.."

app_id=org.kestrio.Tervane
module_dir=usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/tervane
expected_files="usr/bin/tervane
$module_dir/tervane-alarm
$module_dir/tervane-window.so
usr/share/applications/$app_id.desktop
usr/share/doc/tervane/changelog.gz
usr/share/doc/tervane/copyright
usr/share/icons/hicolor/scalable/apps/$app_id.svg
usr/share/man/man1/tervane.1.gz
usr/share/metainfo/$app_id.metainfo.xml
usr/share/tervane/help.txt
usr/share/tervane/军号.mp3
usr/share/tervane/帮助.txt"

fail() { echo "check_package: $*" >&2; exit 1; }

deb=$(bash scripts/package.sh | tail -n 1)
[[ -f $deb ]] || fail "no package was built"
built=$PWD/build-pkg/tervane

work=$(mktemp -d)
server_pid=
installed=
cleanup() {
    if [[ -n $server_pid ]]; then kill "$server_pid" 2>/dev/null || true; fi
    if [[ -n $installed ]]; then apt-get purge -y -q tervane >/dev/null 2>&1 || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

# 1. The installed tree, file by file.
DESTDIR="$work/stage" cmake --install build-pkg --prefix /usr >/dev/null
actual=$(cd "$work/stage" && find . ! -type d -printf '%P\n' | LC_ALL=C sort)
diff -u <(LC_ALL=C sort <<<"$expected_files") <(echo "$actual") || fail "cmake --install put other files in place"

# The command line runs on the core alone: the executable links neither the window's libraries
# (they come with the module it loads to open the window) nor libcurl (loaded to send a mail).
needed=$(readelf -d "$work/stage/usr/bin/tervane" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
[[ $needed == *libQt6Core.so* ]] || fail "cannot read the executable's libraries: $needed"
for library in libQt6Gui libQt6Widgets libQt6Multimedia libQt6Svg libcurl; do
    [[ $needed != *$library* ]] || fail "the executable links $library: $needed"
done
readelf -d "$work/stage/$module_dir/tervane-window.so" | grep -q 'NEEDED.*libQt6Widgets' \
    || fail "the window module does not link Qt Widgets"
# The media framework stays out of the window's process: only the alarm's player links it.
! readelf -d "$work/stage/$module_dir/tervane-window.so" | grep -q 'NEEDED.*libQt6Multimedia' \
    || fail "the window module links Qt Multimedia"
readelf -d "$work/stage/$module_dir/tervane-alarm" | grep -q 'NEEDED.*libQt6Multimedia' \
    || fail "the alarm's player does not link Qt Multimedia"
# All three are built with Debian's hardening flags: relocations read-only and bound at start.
for binary in usr/bin/tervane "$module_dir/tervane-window.so" "$module_dir/tervane-alarm"; do
    readelf -d "$work/stage/$binary" | grep -q 'FLAGS.*BIND_NOW' || fail "$binary is not linked with -z now"
    readelf -lW "$work/stage/$binary" | grep -q 'GNU_RELRO' || fail "$binary has no read-only relocations"
done

# A moved install finds its window module from where its executable is: the staged tree is one.
moved=$work/moved
env -u XDG_DATA_HOME -u XDG_CONFIG_HOME HOME="$moved/home" QT_QPA_PLATFORM=offscreen \
    "$work/stage/usr/bin/tervane" --data-dir "$moved/data" >"$work/moved.log" 2>&1 &
window_pid=$!
for _ in $(seq 300); do
    [[ -f $moved/data/data.ini ]] && break
    kill -0 "$window_pid" 2>/dev/null || fail "the moved install's window ended early: $(cat "$work/moved.log")"
    sleep 0.1
done
kill -TERM "$window_pid"
wait "$window_pid" || fail "the moved install's window did not end cleanly on SIGTERM: $(cat "$work/moved.log")"
[[ -f $moved/data/set.ini ]] || fail "the moved install's window wrote no set.ini: $(cat "$work/moved.log")"

# 2. Desktop entry, AppStream data, manual page, changelog.
desktop-file-validate "$work/stage/usr/share/applications/$app_id.desktop" || fail "the desktop entry is not valid"
appstreamcli validate --no-net "$work/stage/usr/share/metainfo/$app_id.metainfo.xml" >/dev/null \
    || { appstreamcli validate --no-net "$work/stage/usr/share/metainfo/$app_id.metainfo.xml" >&2; fail "the AppStream data is not valid"; }
# The manual page and the changelog are compressed as Debian does it, gzip -9n: the same bytes
# from the same source, with neither a file name nor a time stamp in the header.
for pair in tervane.1:usr/share/man/man1/tervane.1.gz changelog:usr/share/doc/tervane/changelog.gz; do
    gzip -9n -c "packaging/${pair%%:*}" | cmp -s - "$work/stage/${pair#*:}" \
        || fail "${pair#*:} is not packaging/${pair%%:*} compressed with gzip -9n"
done
manpage=$work/stage/usr/share/man/man1/tervane.1.gz
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$manpage" 2>&1 >/dev/null)
[[ -z $warnings ]] || fail "the manual page has warnings: $warnings"
version=$("$built" --version)
[[ $version == "tervane "* ]] || fail "unexpected --version: $version"
grep -qF "<release version=\"${version#tervane }\"" "$work/stage/usr/share/metainfo/$app_id.metainfo.xml" \
    || fail "the AppStream data does not name release ${version#tervane }"
gzip -dc "$work/stage/usr/share/doc/tervane/changelog.gz" >"$work/changelog"
logged=$(dpkg-parsechangelog -l "$work/changelog" -S Version)
[[ $logged == "${version#tervane }" ]] || fail "the changelog's newest entry is for $logged, not ${version#tervane }"
# Every command word and every option that --help shows is in the manual page.
help=$("$built" --help)
manual=$(gzip -dc "$manpage")
for command in $(sed -n 's/^  tervane \([a-z]\+\).*/\1/p' <<<"$help"); do
    grep -qF ".SY \"tervane $command\"" <<<"$manual" || fail "the manual page lacks the command '$command'"
done
for option in $(grep -o -- '--[a-z][a-z-]*' <<<"$help" | sort -u); do
    grep -qF -- "${option//-/\\-}" <<<"$manual" || fail "the manual page lacks the option '$option'"
done

# 3. The package: its files, dependencies from the binary and those no link shows, no scripts,
# and nothing lintian calls an error or a warning.
listed=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\.\//, "", $6); print $6 }' | LC_ALL=C sort)
diff -u <(echo "$actual") <(echo "$listed") || fail "the package holds other files than the install"
depends=$(dpkg-deb -f "$deb" Depends)
for needed in libc6 libqt6core6 libqt6widgets6 libqt6multimedia6 libmodest0 libcurl4 fonts-wqy-microhei gstreamer1.0-plugins-good; do
    grep -qE "(^|, )$needed( |,|$)" <<<"$depends" || fail "Depends lacks $needed: $depends"
done
[[ $(dpkg-deb -f "$deb" Suggests) == *apprise* ]] || fail "Suggests lacks apprise: $(dpkg-deb -f "$deb" Suggests)"
control=$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | sed 's|^\./||;/^$/d' | LC_ALL=C sort | tr '\n' ' ')
[[ $control == "control md5sums " ]] || fail "unexpected control members: $control"
[[ $(dpkg-deb -f "$deb" Version) == "${version#tervane }" ]] || fail "the package's version is not ${version#tervane }"
lintian_out=$(lintian --fail-on error,warning "$deb" 2>&1) \
    || { echo "$lintian_out" >&2; fail "lintian finds errors or warnings in $(basename "$deb")"; }

if [[ $(id -u) != 0 ]]; then
    echo "check_package: not root, so the package was built and checked but not installed"
    exit 0
fi

# 4. Install with apt, use the installed program, remove it. One work tree at a time.
exec 9>/tmp/tervane-package-check.lock
flock 9
export DEBIAN_FRONTEND=noninteractive
apt_get() {
    apt-get -y -q -o DPkg::Lock::Timeout=300 "$@" >"$work/apt.log" 2>&1 \
        || { cat "$work/apt.log" >&2; fail "apt-get $* failed"; }
}
if dpkg-query -W -f='${Status}' tervane 2>/dev/null | grep -q 'ok installed'; then
    apt_get purge tervane # left behind by an interrupted run
fi
installed=1
apt_get install --no-install-recommends "$deb"
[[ $(command -v tervane) == /usr/bin/tervane ]] || fail "tervane is not on PATH after the install"
[[ $(/usr/bin/tervane --version) == "$version" ]] || fail "the installed program reports another version"
[[ $(man -w tervane) == /usr/share/man/man1/tervane.1* ]] || fail "man does not find the manual page"

mkdir -p "$work/site"
printf '<html><head><meta charset="utf-8"></head><body><p>最新公告：Tervane</p></body></html>' >"$work/site/page.html"
/usr/bin/python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$work/site" >"$work/server.log" 2>&1 &
server_pid=$!
port=
for _ in $(seq 100); do
    port=$(sed -n 's/.* port \([0-9]\+\).*/\1/p' "$work/server.log" | head -n 1)
    [[ -n $port ]] && break
    kill -0 "$server_pid" 2>/dev/null || fail "the test server did not start: $(cat "$work/server.log")"
    sleep 0.1
done
[[ -n $port ]] || fail "the test server did not say its port"
url="http://127.0.0.1:$port/page.html"
status=0; out=$(tervane check --timeout 5 "$url" 公告 缺席 Tervane) || status=$?
[[ $status == 0 && $out == "公告 Tervane " ]] || fail "check of a hit: status $status, output '$out'"
status=0; out=$(tervane check --timeout 5 "$url" 缺席) || status=$?
[[ $status == 1 && -z $out ]] || fail "check without a hit: status $status, output '$out'"

# The installed window, run by root, keeps its files in root's data folder, not in /usr/bin.
home=$work/home
mkdir -p "$home"
env -u XDG_DATA_HOME -u XDG_CONFIG_HOME HOME="$home" QT_QPA_PLATFORM=offscreen tervane >"$work/window.log" 2>&1 &
window_pid=$!
folder=$home/.local/share/tervane
for _ in $(seq 300); do
    [[ -f $folder/data.ini ]] && break
    kill -0 "$window_pid" 2>/dev/null || fail "the window ended early: $(cat "$work/window.log")"
    sleep 0.1
done
kill -TERM "$window_pid"
wait "$window_pid" || fail "the window did not end cleanly on SIGTERM: $(cat "$work/window.log")"
for name in set.ini data.ini 军号.mp3 帮助.txt help.txt; do
    [[ -f $folder/$name ]] || fail "$name is not in the per-user data folder"
done
iconv -f GBK -t UTF-8 "$folder/data.ini" | grep -q '^退出程序' || fail "data.ini does not begin with the exit entry"
[[ ! -e /usr/bin/set.ini && ! -e /usr/bin/data.ini ]] || fail "the installed program wrote beside its executable"

apt_get purge tervane
installed=
[[ ! -e /usr/bin/tervane && ! -e /$module_dir && ! -e /usr/share/applications/$app_id.desktop && ! -e /usr/share/tervane ]] \
    || fail "files are left after the package was removed"
echo "check_package: $(basename "$deb") installed, used and removed"
