#!/usr/bin/env bash
# Whole-process conversion times of zandrel against ImageMagick and Pillow on the same 4000 x 3000
# picture: BMP to GIF, and GIF to BMP. Prints the median of RUNS runs (default 5) and the ratios.
# Usage: bench/convert_vs_peers.sh [path/to/zandrel]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
zandrel=${1:-$root/build/native/bin/zandrel}
runs=${RUNS:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ZANDREL_REGISTRY=$work/registry
py=/usr/bin/python3

# A photograph-like picture: smooth colour fields and fine noise.
$py - "$work/photo.bmp" <<'PY'
import random, sys
from PIL import Image
random.seed(1)
small = Image.new('RGB', (40, 30))
small.putdata([(random.randrange(256), random.randrange(256), random.randrange(256)) for _ in range(40 * 30)])
big = small.resize((4000, 3000), Image.BICUBIC)
noise = Image.effect_noise((4000, 3000), 24).convert('RGB')
Image.blend(big, noise, 0.15).save(sys.argv[1])
PY

median() {  # command... -> median seconds over $runs runs, after one warm-up
    "$@" >/dev/null 2>&1
    local times=()
    for ((i = 0; i < runs; i++)); do
        local t0=$(date +%s%N)
        "$@" >/dev/null 2>&1
        times+=($(( $(date +%s%N) - t0 )))
    done
    printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {printf "%.3f", a[int((NR+1)/2)]/1e9}'
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN {print a / b}'; }

cd "$work"
ours_gif=$(median "$zandrel" /ay photo.bmp ours.gif)
magick_gif=$(median convert photo.bmp magick.gif)
pillow_gif=$(median $py -c 'from PIL import Image; Image.open("photo.bmp").save("pillow.gif")')
ours_bmp=$(median "$zandrel" /ay ours.gif ours.bmp)
pillow_bmp=$(median $py -c 'from PIL import Image; Image.open("ours.gif").save("pillow.bmp")')

printf 'BMP to GIF, 4000 x 3000: zandrel %ss, ImageMagick %ss (%.1fx), Pillow %ss (%.1fx)\n' \
    "$ours_gif" "$magick_gif" "$(ratio "$magick_gif" "$ours_gif")" "$pillow_gif" "$(ratio "$pillow_gif" "$ours_gif")"
printf 'GIF to BMP, 4000 x 3000: zandrel %ss, Pillow %ss (%.1fx)\n' \
    "$ours_bmp" "$pillow_bmp" "$(ratio "$pillow_bmp" "$ours_bmp")"
printf 'GIF sizes: zandrel %s, ImageMagick %s, Pillow %s bytes\n' \
    "$(stat -c %s ours.gif)" "$(stat -c %s magick.gif)" "$(stat -c %s pillow.gif)"
