#!/usr/bin/env bash
# Installs the native build into a temporary prefix and builds the example against that prefix only,
# once through the CMake package and once through pkg-config, then runs both on a file of the GIF
# suite and on a bitmap. The source tree's headers are out of reach of the example's builds: they see
# nothing but the installed tree.
#   bash scripts/check-install.sh [BUILD_DIR]     (default build/native, configured if needed)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/native}
testdata=${ZANDREL_TESTDATA:-$root/../shared/testdata}
work=$(mktemp -d "${TMPDIR:-/tmp}/zandrel-install.XXXXXX")
trap 'rm -rf "$work"' EXIT

[ -f "$build/CMakeCache.txt" ] || cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)" --target zgiflib zplatform zandrel zandrel_shared zgif
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null

for f in bin/zandrel bin/zgif include/zandrel/gif/GIFImage.h include/zandrel/platform/Bitmap.h \
         include/zandrel/zgif.h lib/libzandrel.so lib/pkgconfig/zgif.pc \
         lib/libzgiflib.a lib/cmake/Zandrel/ZandrelConfig.cmake lib/pkgconfig/zandrel.pc; do
  [ -e "$prefix/$f" ] || { echo "check-install: $f is not installed" >&2; exit 1; }
done
for f in converter platform/win32 platform/headless; do
  [ ! -e "$prefix/include/zandrel/$f" ] || { echo "check-install: $f must not be installed" >&2; exit 1; }
done

# A copy of the example outside the tree, so no relative path can lead back into the sources.
cp -r "$root/examples" "$work/src"
cmake -S "$work/src" -B "$work/cmake-build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF >/dev/null
cmake --build "$work/cmake-build" >/dev/null
PKG_CONFIG_PATH="$prefix/lib/pkgconfig" PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig" \
  sh -c 'g++ -O2 -o "$1" "$2" $(pkg-config --cflags --libs zandrel)' sh "$work/gifframes-pc" "$work/src/gifframes.cpp"

# The suite is an outside folder: without it the listing runs on the example's own GIF instead.
gif=$testdata/gif-suite/animated_loop.gif
frames=4
if [ ! -f "$gif" ]; then
  echo "check-install: skipped the GIF suite ($gif is missing)" >&2
  gif=$work/out.gif
  frames=1
fi
for program in "$work/cmake-build/gifframes" "$work/gifframes-pc"; do
  rm -f "$work/out.gif"
  "$program" "$root/samples/smiley.bmp" "$work/out.gif" >/dev/null
  "$prefix/bin/zgif" info "$work/out.gif" | grep -q '"frame_count": 1' \
    || { echo "check-install: the example's GIF does not read back" >&2; exit 1; }
  listing=$("$program" "$gif")
  echo "$listing" | grep -q ", $frames frame(s)$" \
    || { echo "check-install: unexpected listing:" >&2; echo "$listing" >&2; exit 1; }
done
echo "$listing"
echo "check-install: the example builds and runs against the installed tree"
