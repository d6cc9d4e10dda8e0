#!/usr/bin/env bash
# LZW encoding and decoding against giflib on real photo frames, in one run of bench_lzw: the benchmark
# photograph at 4000 x 3000 reduced by zandrel's octree (no dithering) and by ImageMagick with its
# dithering, and the photograph at 1200 x 900 reduced by the octree. bench_lzw checks that both
# encoders write the same bytes and prints the ratios. Pinned to one processor where taskset exists,
# so a busy machine moves both sides alike.
# Usage: bench/lzw_vs_giflib.sh [build/native/bin]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=${1:-$root/build/native/bin}
py=/usr/bin/python3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ZANDREL_REGISTRY=$work/registry

$py "$root/bench/make_photo.py" "$work/photo.bmp"
$py "$root/bench/make_photo.py" "$work/photo1m.bmp" 1200 900
"$bin/zandrel" /ay "$work/photo.bmp" "$work/octree-12mpx.gif" >/dev/null
/usr/bin/convert "$work/photo.bmp" -colors 256 "$work/dithered-12mpx.gif"
"$bin/zandrel" /ay "$work/photo1m.bmp" "$work/octree-1mpx.gif" >/dev/null

pin=()
if command -v taskset >/dev/null; then pin=(taskset -c "$(($(nproc) - 1))"); fi
"${pin[@]}" "$bin/bench_lzw" "$work/octree-12mpx.gif" "$work/dithered-12mpx.gif" "$work/octree-1mpx.gif"
