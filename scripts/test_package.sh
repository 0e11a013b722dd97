#!/usr/bin/env bash
# The Debian package, as a user of a Debian machine meets it:
#   1. builds the tool without the test suite (no GoogleTest) and the package
#      with CPack (cpack -G DEB);
#   2. installs it with apt (apt install ./tarnway_*.deb) and checks what
#      the package says of itself, `tarnway --version` and `man tarnway`;
#   3. has MultiMail, run by an ordinary user (nobody) in tmux, open the
#      sample packet of the BBS "DEMO" through the installed /usr/bin/tarnway
#      and show its areas; the user's configuration file is made in
#      ~/.config/tarnway, since /usr/bin is not the user's to write;
#   4. removes the package (apt remove, then apt purge) and checks that
#      nothing of it is left, not even the configuration file the tool made
#      beside itself when root ran it.
# Needs root (it installs a package), apt, dpkg-dev, man-db, tmux, MultiMail
# and libfaketime. Usage: scripts/test_package.sh [--build DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$(pwd)
build=build-package
while [ $# -gt 0 ]; do
  case $1 in
    --build) build=$2; shift 2 ;;
    *) echo "usage: $0 [--build DIR]" >&2; exit 2 ;;
  esac
done

fail() { echo "test_package: $*" >&2; exit 1; }
step() { echo "test_package: $*"; }

[ "$(id -u)" -eq 0 ] || fail "installing a package needs root"
for program in apt dpkg-deb dpkg-shlibdeps man tmux mm faketime setpriv; do
  command -v "$program" >/dev/null || fail "$program is needed"
done

# One run at a time on a machine: the package is installed system-wide.
exec 9>/var/lock/tarnway-package-test.lock
flock 9
if dpkg-query -W -f='${Status}' tarnway 2>/dev/null | grep -q 'installed'; then
  fail "a tarnway package is installed already; remove it first (apt remove tarnway)"
fi

# --- 1. The package ---
step "building the tool and the package in $build/"
rm -rf "$build"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
grep -q '^TARNWAY_TESTS:BOOL=OFF$' "$build/CMakeCache.txt" || fail "the tests are built unasked"
if grep -q '^GTest_DIR:PATH=' "$build/CMakeCache.txt" \
    && ! grep -q '^GTest_DIR:PATH=GTest_DIR-NOTFOUND$' "$build/CMakeCache.txt"; then
  fail "configuring for the package looked for GoogleTest"
fi
ninja -C "$build" tarnway tarnway_man_page >"$build/ninja.log" 2>&1 \
  || { tail -20 "$build/ninja.log"; fail "building the tool failed"; }
(cd "$build" && cpack -G DEB >/dev/null 2>&1) || fail "cpack -G DEB failed"
package=$(ls "$build"/tarnway_*.deb)
[ "$(basename "$package")" = "tarnway_1.0.0_amd64.deb" ] || fail "unexpected package name $package"
field() { dpkg-deb -f "$package" "$1"; }
[[ "$(field Depends)" == "zip, unzip, "* ]] || fail "Depends is '$(field Depends)'"
[ "$(field Recommends)" = "arj, lhasa" ] || fail "Recommends is '$(field Recommends)'"
files=$(dpkg-deb -c "$package" | awk '{print $6}' | grep -v '/$')
expected="./usr/bin/tarnway
./usr/share/doc/tarnway/README.md
./usr/share/doc/tarnway/performance.md
./usr/share/man/man1/tarnway.1.gz"
[ "$(sort <<<"$files")" = "$expected" ] || fail "the package holds: $files"

# --- 2. Installed with apt ---
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tarnway-package-XXXXXX")
user=65534
# Runs a command as the ordinary user, in a clean environment.
as_user() {
  setpriv --reuid=$user --regid=$user --clear-groups \
    env -i PATH=/usr/local/bin:/usr/bin:/bin HOME="$home" SHELL=/bin/sh TERM=xterm \
    LANG=C.UTF-8 "$@"
}
home=$scratch/home
tmux_socket=$home/tmux.sock
cleanup() {
  [ -S "$tmux_socket" ] && as_user tmux -S "$tmux_socket" kill-server 2>/dev/null || true
  if dpkg-query -W tarnway >/dev/null 2>&1; then
    DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq tarnway >/dev/null 2>&1 || true
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT
cp "$package" "$scratch/"
chmod 755 "$scratch"
step "apt install ./$(basename "$package")"
(cd "$scratch" && DEBIAN_FRONTEND=noninteractive \
  apt install -y -q -o DPkg::Lock::Timeout=300 "./$(basename "$package")" >"$scratch/apt.log" 2>&1) \
  || { cat "$scratch/apt.log"; fail "apt install failed"; }
[ "$(command -v tarnway)" = /usr/bin/tarnway ] || fail "tarnway is not /usr/bin/tarnway"
version=$(tarnway --version)
[ "$version" = "tarnway 1.0.0" ] || fail "tarnway --version says '$version'"
step "tarnway --version: $version"
tarnway --help | grep -q '^Usage: tarnway ' || fail "tarnway --help shows no usage"
[ "$(man -w tarnway)" = /usr/share/man/man1/tarnway.1.gz ] || fail "man -w tarnway: $(man -w tarnway)"
page=$(MANPAGER=cat MANWIDTH=80 man tarnway 2>"$scratch/man.err")
[ ! -s "$scratch/man.err" ] || { cat "$scratch/man.err"; fail "man tarnway warns"; }
for section in NAME SYNOPSIS DESCRIPTION MULTIMAIL "CONFIGURATION FILE" "SETTINGS FILE" FILES \
               "EXIT STATUS" EXAMPLES; do
  grep -qx "$section" <<<"$page" || fail "man tarnway shows no section $section"
done
step "man tarnway: $(sed -n 4p <<<"$page" | sed 's/^ *//')"

# --- 3. MultiMail opens a packet through the installed tool ---
mkdir -p "$home/down"
cp samples/day1/DEMO.QWK samples/DEMO.SET "$home/down/"
chown -R "$user:$user" "$home"
# MultiMail writes its default setup on its first start.
as_user mm -h </dev/null <<<"n" >/dev/null 2>&1 || true
[ -f "$home/.mmailrc" ] || fail "MultiMail wrote no .mmailrc"
# The lines the package ships for ~/.mmailrc, with the installed tool's path.
shipped=/usr/share/doc/tarnway/multimail.mmailrc
[ -f "$shipped" ] || fail "the package ships no $shipped"
while IFS= read -r line; do
  case "$line" in ''|'#'*) continue ;; esac
  key=${line%%: *} value=${line#*: }
  sed -i "s|^$key:.*|$key: /usr/bin/${value}|" "$home/.mmailrc"
done <"$shipped"
grep -qx "zipCompressCommand: /usr/bin/tarnway --compress 'zip -jkq'" "$home/.mmailrc" \
  || fail "the shipped lines did not reach $home/.mmailrc"
sed -i -e "s|^PacketDir:.*|PacketDir: $home/down|" \
       -e 's|^AreaMode:.*|AreaMode: All|' "$home/.mmailrc"
# The sample packet is of 03-05-1994; the reader runs on that evening.
as_user tmux -S "$tmux_socket" new-session -d -s reader -x 100 -y 50 \
  "NO_FAKE_STAT=1 faketime '1994-03-05 21:30:00' mm $home/down/DEMO.QWK"
screen=""
shows() { grep -q -- "$1" <<<"$screen"; }
for _ in $(seq 1 300); do
  screen=$(as_user tmux -S "$tmux_socket" capture-pane -p -t reader 2>/dev/null | tr -s ' ') \
    || break
  if shows "Could not uncompress" || shows "No files uncompres"; then
    fail "MultiMail could not open the packet: $screen"
  elif shows "Area# Description"; then
    break
  elif shows "View bulletins / new files?"; then
    as_user tmux -S "$tmux_socket" send-keys -t reader n
  elif shows "ANSI View:"; then
    as_user tmux -S "$tmux_socket" send-keys -t reader q
  fi
  sleep 0.1
done
shows "Area# Description" || fail "MultiMail shows no list of areas: $screen"
shows "O_REPLIES" || fail "MultiMail does not list O_REPLIES: $screen"
step "MultiMail lists the areas of DEMO.QWK through /usr/bin/tarnway:"
# Box lines drawn in the terminal's line characters show as x, q and h.
grep -A12 "Area# Description" <<<"$screen" | sed -e 's/^ *xhx *//' -e 's/ *xhx *$//' \
  | grep -v '^ *$' | sed 's/^/    /'
as_user tmux -S "$tmux_socket" kill-server 2>/dev/null || true
[ -f "$home/down/DEMO.TWY" ] || fail "no stored base DEMO.TWY beside the packet"
config=$home/.config/tarnway/tarnway.CFG
[ -f "$config" ] || fail "the user's configuration file $config was not made"
[ ! -e /usr/bin/tarnway.CFG ] || fail "the tool wrote /usr/bin/tarnway.CFG for an ordinary user"
step "the stored base DEMO.TWY and the user's $config were made"

# Run by root, the tool may keep its file beside itself; the removal takes it away.
mkdir "$scratch/work"
status=0
tarnway "$scratch/MISSING.REP" "$scratch/work/" >/dev/null 2>"$scratch/err" || status=$?
[ "$status" -eq 255 ] && grep -q "the archive does not exist" "$scratch/err" \
  || fail "a missing reply packet gave $status: $(cat "$scratch/err")"
[ -f /usr/bin/tarnway.CFG ] || fail "run by root, the tool made no /usr/bin/tarnway.CFG"

# --- 4. Removal ---
installed=$( (dpkg-query -L tarnway; echo /usr/bin/tarnway.CFG) | sort)
step "apt remove tarnway"
DEBIAN_FRONTEND=noninteractive apt remove -y -q -o DPkg::Lock::Timeout=300 tarnway \
  >"$scratch/apt.log" 2>&1 || { cat "$scratch/apt.log"; fail "apt remove failed"; }
! dpkg-query -W -f='${Status}' tarnway 2>/dev/null | grep -q 'ok installed' \
  || fail "the package is still installed"
while read -r path; do
  [ -d "$path" ] && continue
  [ ! -e "$path" ] || fail "$path is left after the removal"
done <<<"$installed"
[ ! -e /usr/share/doc/tarnway ] || fail "/usr/share/doc/tarnway is left"
hash -r
command -v tarnway >/dev/null && fail "tarnway is still on PATH"
man -w tarnway >/dev/null 2>&1 && fail "man tarnway still finds a page"
# Its maintainer script is all that dpkg keeps of it; purging ends that too.
DEBIAN_FRONTEND=noninteractive apt purge -y -q -o DPkg::Lock::Timeout=300 tarnway \
  >"$scratch/apt.log" 2>&1 || { cat "$scratch/apt.log"; fail "apt purge failed"; }
dpkg-query -W tarnway >/dev/null 2>&1 && fail "dpkg still knows tarnway after the purge"
step "removed and purged; nothing of the package is left"
