#!/usr/bin/env bash
# Whole-process conversion times of zandrel against ImageMagick, Pillow and giflib on the same 4000 x 3000
# picture, BMP to GIF and GIF to BMP. Each ratio compares the same work:
#   - BMP to GIF: zandrel reduces to 256 colours by octree without dithering; so do Pillow's
#     quantize(FASTOCTREE) without dither followed by a save, and ImageMagick's `+dither -colors 256`.
#     The peers' defaults (Pillow's save, which dithers to a web palette, and ImageMagick's
#     `-colors`-less conversion, which dithers) are printed beside them as a reference, not as a ratio
#     of like work;
#   - GIF to BMP: zandrel against giflib decoding the frame into the same 8-bit BMP (bench/giflib_tobmp.c,
#     the BMPs compared byte for byte), and Pillow's open and save beside it.
# The sides run in turn (ours, then each peer, RUNS rounds, default 7), so a machine that slows down
# for a while slows all of them alike; prints the medians, the ratios, and each side's peak resident
# memory (GNU time's maximum resident set size).
# Usage: bench/convert_vs_peers.sh [path/to/zandrel]   (GIFLIB_TOBMP: the giflib program, by default
#        beside zandrel)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
zandrel=${1:-$root/build/native/bin/zandrel}
giflib_tobmp=${GIFLIB_TOBMP:-$(dirname "$zandrel")/giflib_tobmp}
runs=${RUNS:-7}
# On /dev/shm when there is one: zandrel makes what it writes durable before it replaces the target,
# which the peers do not, and on a disk that wait would be measured instead of the conversion.
if [[ -d /dev/shm && -w /dev/shm ]]; then work=$(mktemp -d /dev/shm/convert.XXXXXX); else work=$(mktemp -d); fi
trap 'rm -rf "$work"' EXIT
export ZANDREL_REGISTRY=$work/registry
py=/usr/bin/python3

# A photograph-like picture: smooth colour fields and fine noise.
$py "$root/bench/make_photo.py" "$work/photo.bmp"

# Runs every named side once per round, after one warm-up round; each side is a shell command line.
# Leaves "name seconds peak-KB" per run in $work/times.
race() {
    local name
    for name in "$@"; do eval "${sides[$name]}" >/dev/null 2>&1; done
    : >"$work/times"
    for ((i = 0; i < runs; i++)); do
        for name in "$@"; do
            /usr/bin/time -f "$name %e %M" -a -o "$work/times" bash -c "${sides[$name]}" >/dev/null 2>&1
        done
    done
}
median_of() { awk -v n="$1" '$1 == n {print $2}' "$work/times" | sort -n | awk '{a[NR]=$1} END {printf "%.3f", a[int((NR+1)/2)]}'; }
peak_of() { awk -v n="$1" '$1 == n && $3 > m {m = $3} END {printf "%.1f", m / 1024}' "$work/times"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.1f", a / b}'; }
mb() { awk -v b="$(stat -c %s "$1")" 'BEGIN {printf "%.1f", b / 1048576}'; }

cd "$work"
declare -A sides=(
    [ours_gif]="'$zandrel' /ay photo.bmp ours.gif"
    [magick_gif]="/usr/bin/convert photo.bmp +dither -colors 256 magick.gif"
    [pillow_gif]="$py -c 'from PIL import Image; Image.open(\"photo.bmp\").quantize(256, Image.Quantize.FASTOCTREE, dither=Image.Dither.NONE).save(\"pillow.gif\")'"
    [magick_default]="/usr/bin/convert photo.bmp magick_default.gif"
    [pillow_default]="$py -c 'from PIL import Image; Image.open(\"photo.bmp\").save(\"pillow_default.gif\")'"
    [ours_bmp]="'$zandrel' /ay ours.gif ours.bmp"
    [giflib_bmp]="'$giflib_tobmp' ours.gif giflib.bmp"
    [pillow_bmp]="$py -c 'from PIL import Image; Image.open(\"ours.gif\").save(\"pillow.bmp\")'"
)
declare -A t m
race ours_gif magick_gif pillow_gif magick_default pillow_default
for n in ours_gif magick_gif pillow_gif magick_default pillow_default; do t[$n]=$(median_of $n); m[$n]=$(peak_of $n); done
race ours_bmp giflib_bmp pillow_bmp
for n in ours_bmp giflib_bmp pillow_bmp; do t[$n]=$(median_of $n); m[$n]=$(peak_of $n); done
cmp -s ours.bmp giflib.bmp || { echo "GIF to BMP: zandrel's and giflib's BMPs differ" >&2; exit 1; }

# The input's pixels are the 24-bit rows (the BMP file less its 54 header bytes); the output is the file written.
pixels_gif=$(awk -v b="$(stat -c %s photo.bmp)" 'BEGIN {printf "%.1f", (b - 54) / 1048576}')
pixels_bmp=$(awk 'BEGIN {printf "%.1f", 4000 * 3000 / 1048576}')
printf 'BMP to GIF, 4000 x 3000, octree without dither on every side, median of %d: zandrel %ss, ImageMagick +dither -colors 256 %ss (%sx), Pillow FASTOCTREE no dither %ss (%sx)\n' "$runs" \
    "${t[ours_gif]}" "${t[magick_gif]}" "$(ratio "${t[magick_gif]}" "${t[ours_gif]}")" \
    "${t[pillow_gif]}" "$(ratio "${t[pillow_gif]}" "${t[ours_gif]}")"
printf '  the peers'"'"' dithering defaults, other work (no ratio): ImageMagick %ss, Pillow %ss\n' \
    "${t[magick_default]}" "${t[pillow_default]}"
printf 'GIF to BMP, 4000 x 3000, the same 8-bit BMP, median of %d: zandrel %ss, giflib %ss (%sx); Pillow %ss (%sx)\n' "$runs" \
    "${t[ours_bmp]}" "${t[giflib_bmp]}" "$(ratio "${t[giflib_bmp]}" "${t[ours_bmp]}")" \
    "${t[pillow_bmp]}" "$(ratio "${t[pillow_bmp]}" "${t[ours_bmp]}")"
printf 'Peak memory, BMP to GIF: zandrel %s MB (input pixels %s MB, output %s MB: %.2f x pixels + output), ImageMagick %s MB, Pillow %s MB\n' \
    "${m[ours_gif]}" "$pixels_gif" "$(mb ours.gif)" \
    "$(awk -v p="${m[ours_gif]}" -v i="$pixels_gif" -v o="$(mb ours.gif)" 'BEGIN {print (p - o) / i}')" \
    "${m[magick_gif]}" "${m[pillow_gif]}"
printf 'Peak memory, GIF to BMP: zandrel %s MB (input pixels %s MB, output %s MB: %.2f x pixels + output), giflib %s MB, Pillow %s MB\n' \
    "${m[ours_bmp]}" "$pixels_bmp" "$(mb ours.bmp)" \
    "$(awk -v p="${m[ours_bmp]}" -v i="$pixels_bmp" -v o="$(mb ours.bmp)" 'BEGIN {print (p - o) / i}')" "${m[giflib_bmp]}" "${m[pillow_bmp]}"
printf 'GIF sizes: zandrel %s, ImageMagick %s, Pillow %s bytes\n' \
    "$(stat -c %s ours.gif)" "$(stat -c %s magick.gif)" "$(stat -c %s pillow.gif)"
