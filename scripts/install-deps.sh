#!/usr/bin/env bash
# Installs everything both builds and their tests need on Debian 12. Safe to run again.
set -euo pipefail
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive

packages=(
  cmake ninja-build g++ clang libclang-rt-14-dev
  # lld orders the command-line programs' start-up code (GNU ld links them unordered without it);
  # valgrind writes that order (scripts/start-up-order.sh).
  lld valgrind
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  g++-mingw-w64-i686 mingw-w64-i686-dev
  wine wine32:i386 xvfb xauth
  libgif-dev giflib-tools python3-pil imagemagick gifsicle
  desktop-file-utils xdg-utils clang-format doxygen pkg-config
  # Wine's own faces (the title bar's symbols, Tahoma, MS Sans Serif) and faces of the same metrics as
  # Arial, Times New Roman and Courier New: windows under Wine are laid out and lettered as on Windows.
  fonts-wine fonts-liberation fonts-freefont-ttf
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
fi
$SUDO apt-get update -qq >/dev/null
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
