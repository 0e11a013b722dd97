#!/usr/bin/env bash
# The Debian package, as a packager and a user of a Debian machine meet it:
#   1. builds the tool alone (no tests, tools or benchmark; no GoogleTest) and
#      the package with CPack (cpack -G DEB); checks what the package holds,
#      lintian's verdict on it (no error, no warning) and the hardening of the
#      binary (PIE, relro, immediate binding, stack protector, fortified
#      calls), and prints them;
#   2. installs it with apt (apt install ./tarnway_*.deb) and checks what
#      the package says of itself, `tarnway --version` and `man tarnway`;
#   3. has MultiMail, run by an ordinary user (nobody) in tmux, open the
#      sample packet of the BBS "DEMO" through the installed /usr/bin/tarnway
#      and show its areas; that user has no configuration file, so the
#      system's /etc/tarnway/tarnway.CFG is read, and no file is made;
#   4. has root run the installed tool (an import and a reply packet) and
#      checks that /usr/bin is left as it was and that an edit of the system's
#      file counts, and a user's own file more;
#   5. removes the package (apt remove, then apt purge): the removal leaves
#      only the configuration (the conffile in /etc and what an earlier
#      version left beside the tool), the purge nothing.
# Needs root (it installs a package), apt, dpkg-dev, lintian, man-db, tmux,
# MultiMail and libfaketime. Usage: scripts/test_package.sh [--build DIR]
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
for program in apt dpkg-deb dpkg-shlibdeps lintian readelf nm man tmux mm faketime setpriv; do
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
for option in TARNWAY_TESTS TARNWAY_TOOLS TARNWAY_BENCH; do
  grep -q "^$option:BOOL=OFF\$" "$build/CMakeCache.txt" || fail "$option is not off by default"
done
if grep -q '^GTest_DIR:PATH=' "$build/CMakeCache.txt" \
    && ! grep -q '^GTest_DIR:PATH=GTest_DIR-NOTFOUND$' "$build/CMakeCache.txt"; then
  fail "configuring for the package looked for GoogleTest"
fi
ninja -C "$build" >"$build/ninja.log" 2>&1 || { tail -20 "$build/ninja.log"; fail "building failed"; }
[ ! -e "$build/tools" ] && [ ! -e "$build/bench" ] || fail "more than the tool was built"
(cd "$build" && cpack -G DEB >/dev/null 2>&1) || fail "cpack -G DEB failed"
package=$(ls "$build"/tarnway_*.deb)
[ "$(basename "$package")" = "tarnway_1.1.0_amd64.deb" ] || fail "unexpected package name $package"
field() { dpkg-deb -f "$package" "$1"; }
depends=$(field Depends)
[[ "$depends" == "zip, unzip, "* ]] || fail "Depends is '$depends'"
for library in libdeflate0 libnettle8; do
  [[ "$depends" == *"$library"* ]] || fail "Depends has no $library: '$depends'"
done
[ "$(field Recommends)" = "arj, lhasa" ] || fail "Recommends is '$(field Recommends)'"
files=$(dpkg-deb -c "$package" | awk '{print $6}' | grep -v '/$')
expected="./etc/tarnway/tarnway.CFG
./usr/bin/tarnway
./usr/share/doc/tarnway/README.md
./usr/share/doc/tarnway/changelog.gz
./usr/share/doc/tarnway/copyright
./usr/share/doc/tarnway/multimail.mmailrc
./usr/share/man/man1/tarnway.1.gz"
[ "$(sort <<<"$files")" = "$expected" ] || fail "the package holds: $files"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tarnway-package-XXXXXX")
dpkg-deb --ctrl-tarfile "$package" | tar -xO ./conffiles >"$scratch/conffiles"
[ "$(cat "$scratch/conffiles")" = /etc/tarnway/tarnway.CFG ] \
  || fail "conffiles holds: $(cat "$scratch/conffiles")"
dpkg-deb --fsys-tarfile "$package" | tar -xO ./etc/tarnway/tarnway.CFG | cmp -s - config/tarnway.CFG \
  || fail "/etc/tarnway/tarnway.CFG is not config/tarnway.CFG"
step "Depends: $depends"

lintian -I --tag-display-limit 0 "$package" >"$scratch/lintian.log" 2>&1 || true
step "lintian $(basename "$package"):"
if [ -s "$scratch/lintian.log" ]; then sed 's/^/    /' "$scratch/lintian.log"; else echo "    (nothing)"; fi
! grep -qE '^[EW]: ' "$scratch/lintian.log" || fail "lintian reports errors or warnings"

mkdir "$scratch/unpacked"
dpkg-deb -x "$package" "$scratch/unpacked"
binary=$scratch/unpacked/usr/bin/tarnway
# Each tool's output is read whole before it is searched: a grep -q that
# leaves a pipe early would fail the pipeline.
hardening=$(readelf -hlW "$binary"; readelf -dW "$binary"; nm -D "$binary")
has() { grep -qE -- "$1" <<<"$hardening"; }
has 'Type:.*DYN' || fail "the binary is not position-independent"
has 'GNU_RELRO' || fail "the binary has no relro segment"
has 'BIND_NOW' || fail "the binary does not bind now"
has 'FLAGS_1.*NOW.*PIE' || fail "the binary's FLAGS_1 lack NOW PIE"
has ' __stack_chk_fail' || fail "the binary has no stack protector"
has ' __[a-z]+_chk' || fail "the binary calls no fortified function"
step "hardening of usr/bin/tarnway:"
grep -E 'Type:|GNU_RELRO|BIND_NOW|FLAGS_1|__stack_chk_fail|__[a-z]+_chk' <<<"$hardening" \
  | sed 's/^ */    /'

# --- 2. Installed with apt ---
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
  rm -f "$planted"
  rm -rf "$scratch"
}
planted=""
trap cleanup EXIT
cp "$package" "$scratch/"
chmod 755 "$scratch"
step "apt install ./$(basename "$package")"
(cd "$scratch" && DEBIAN_FRONTEND=noninteractive \
  apt install -y -q -o DPkg::Lock::Timeout=300 "./$(basename "$package")" >"$scratch/apt.log" 2>&1) \
  || { cat "$scratch/apt.log"; fail "apt install failed"; }
[ "$(command -v tarnway)" = /usr/bin/tarnway ] || fail "tarnway is not /usr/bin/tarnway"
# Read whole first: grep -q leaving a pipe early would fail the pipeline.
libraries=$(ldd /usr/bin/tarnway)
step "ldd /usr/bin/tarnway:"
sed 's/^\s*/    /' <<<"$libraries"
grep -q 'libdeflate\.so' <<<"$libraries" || fail "the tool is not linked with libdeflate"
grep -q 'libnettle\.so' <<<"$libraries" || fail "the tool is not linked with Nettle"
version=$(tarnway --version)
[ "$version" = "tarnway 1.1.0" ] || fail "tarnway --version says '$version'"
step "tarnway --version: $version"
help=$(tarnway --help)
grep -q '^Usage: tarnway ' <<<"$help" || fail "tarnway --help shows no usage"
grep -q '/etc/tarnway/tarnway.CFG' <<<"$help" || fail "tarnway --help names no system file"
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
[ ! -e "$home/.config/tarnway" ] || fail "the tool made a file for a user who reads the system's"
step "the stored base DEMO.TWY was made with /etc/tarnway/tarnway.CFG; the user was given no file"

# --- 4. Root runs the installed tool; /usr/bin stays as it was ---
bin_before=$(ls -la --time-style=full-iso /usr/bin | grep -i ' tarnway')
root_home=$scratch/root
mkdir -p "$root_home" "$scratch/rootdown" "$scratch/rootwork" "$scratch/replywork"
cp samples/day1/DEMO.QWK samples/DEMO.SET "$scratch/rootdown/"
mkdir "$scratch/src"
(cd "$scratch/src" && echo "my reply" >DEMO.MSG && zip -q "$scratch/rootdown/DEMO.REP" DEMO.MSG)
as_root() { env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME="$root_home" "$@"; }
NO_FAKE_STAT=1 as_root faketime '1994-03-05 21:30:00' tarnway "$scratch/rootdown/DEMO.QWK" \
  "$scratch/rootwork/" </dev/null >/dev/null 2>"$scratch/root.err" \
  || fail "an import run by root failed: $(cat "$scratch/root.err")"
as_root tarnway "$scratch/rootdown/DEMO.REP" "$scratch/replywork/" </dev/null >/dev/null \
  2>"$scratch/root.err" || fail "a reply packet unpacked by root failed: $(cat "$scratch/root.err")"
[ -f "$scratch/rootdown/DEMO.TWY" ] && [ -f "$scratch/replywork/DEMO.MSG" ] \
  || fail "root's runs did not do their work"
bin_after=$(ls -la --time-style=full-iso /usr/bin | grep -i ' tarnway')
[ "$bin_after" = "$bin_before" ] || fail "/usr/bin changed: $bin_before -> $bin_after"
[ ! -e "$root_home/.config" ] || fail "a run by root made a file in its home"
step "root imported DEMO.QWK and unpacked DEMO.REP; /usr/bin holds, before and after:"
sed 's/^/    /' <<<"$bin_after"

# The administrator's edit of the system's file counts for a user without a
# file of their own; the user's own file more.
run_day2() {
  rm -rf "$home/work" && mkdir "$home/work" && chown "$user:$user" "$home/work"
  cp samples/day2/DEMO.QWK "$home/down/DEMO.QWK" && chown "$user:$user" "$home/down/DEMO.QWK"
  as_user env NO_FAKE_STAT=1 faketime '1994-03-06 21:30:00' tarnway "$home/down/DEMO.QWK" \
    "$home/work/" </dev/null >/dev/null 2>"$scratch/user.err" \
    || fail "the user's run failed: $(cat "$scratch/user.err")"
}
sed -i 's/^\.TWY\r$/.TWX\r/' /etc/tarnway/tarnway.CFG
run_day2
[ -f "$home/down/DEMO.TWX" ] || fail "the edited system file was not read"
mkdir -p "$home/.config/tarnway"
sed 's/^\.TWY\r$/.TWZ\r/' config/tarnway.CFG >"$home/.config/tarnway/tarnway.CFG"
chown -R "$user:$user" "$home/.config"
run_day2
[ -f "$home/down/DEMO.TWZ" ] || fail "the user's own file was not read"
step "the edited /etc/tarnway/tarnway.CFG counts for a user without a file, the user's own more"

# --- 5. Removal ---
# A configuration file that an earlier version wrote beside itself when root
# ran it is configuration too: it goes with the purge.
planted=/usr/bin/tarnway.CFG
[ -e "$planted" ] || cp config/tarnway.CFG "$planted"
installed=$(dpkg-query -L tarnway | sort)
step "apt remove tarnway"
DEBIAN_FRONTEND=noninteractive apt remove -y -q -o DPkg::Lock::Timeout=300 tarnway \
  >"$scratch/apt.log" 2>&1 || { cat "$scratch/apt.log"; fail "apt remove failed"; }
! dpkg-query -W -f='${Status}' tarnway 2>/dev/null | grep -q 'ok installed' \
  || fail "the package is still installed"
while read -r path; do
  [ -d "$path" ] && continue
  [ "$path" = /etc/tarnway/tarnway.CFG ] && continue
  [ ! -e "$path" ] || fail "$path is left after the removal"
done <<<"$installed"
[ ! -e /usr/share/doc/tarnway ] || fail "/usr/share/doc/tarnway is left"
[ -f /etc/tarnway/tarnway.CFG ] || fail "the removal took the configuration in /etc"
[ -f "$planted" ] || fail "the removal took the configuration an earlier version left"
hash -r
command -v tarnway >/dev/null && fail "tarnway is still on PATH"
man -w tarnway >/dev/null 2>&1 && fail "man tarnway still finds a page"
step "removed; the configuration stays until the purge"
DEBIAN_FRONTEND=noninteractive apt purge -y -q -o DPkg::Lock::Timeout=300 tarnway \
  >"$scratch/apt.log" 2>&1 || { cat "$scratch/apt.log"; fail "apt purge failed"; }
dpkg-query -W tarnway >/dev/null 2>&1 && fail "dpkg still knows tarnway after the purge"
[ ! -e /etc/tarnway ] || fail "/etc/tarnway is left after the purge"
[ ! -e "$planted" ] || fail "$planted is left after the purge"
[ -f "$home/.config/tarnway/tarnway.CFG" ] || fail "the purge took a user's own file"
planted=""
step "purged; nothing of the package is left, and the user's own file stays"
