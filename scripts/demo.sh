#!/usr/bin/env bash
# Builds the converter and runs it on the bundled sample picture, printing the files it writes.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/install-deps.sh
cmake -S . -B build/native -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/native -j"$(nproc)" >/dev/null

out=build/demo
mkdir -p "$out"
# The demo keeps its settings beside its output, away from the user's own.
export ZANDREL_REGISTRY="$root/$out/registry"
zandrel=build/native/bin/zandrel

# BMP to GIF (octree colours, optimised table), then the GIF back to a BMP, then what the window would show.
"$zandrel" /ay "$root/samples/smiley.bmp" "$root/$out/smiley.gif"
"$zandrel" /ay "$root/$out/smiley.gif" "$root/$out/smiley-from-gif.bmp"
"$zandrel" "$root/$out/smiley.gif"
echo "Wrote $root/$out/smiley.gif and $root/$out/smiley-from-gif.bmp"
