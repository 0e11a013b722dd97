#!/usr/bin/env bash
# Installs what building and testing Tarnway needs on Debian: the compiler and
# build tools, the libraries of the checksums (libdeflate, Nettle),
# GoogleTest, the archivers the tool drives, and the programs the tests use
# (libfaketime, strace, tmux, MultiMail, clang's sanitizer runtime, man and
# groff for the manual page) and dpkg-dev and lintian for the Debian package.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkgconf libdeflate-dev nettle-dev libgtest-dev
  zip unzip arj lhasa
  faketime strace tmux multimail
  man-db groff-base dpkg-dev lintian
  clang libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
# Another apt on the machine holds the package database for a while: wait
# for it rather than fail.
wait_lock=(-o DPkg::Lock::Timeout=600)
$sudo apt-get "${wait_lock[@]}" update -qq
$sudo apt-get "${wait_lock[@]}" install -y -qq --no-install-recommends "${missing[@]}"
