#!/usr/bin/env bash
# zgif optimize against gifsicle -O1, -O2 and -O3 on animations of different shapes, none of them
# written by our own writer: bytes and time, as ratios, and whether ours came out no larger than its
# input and than -O3's output.
#   bench/optimize_vs_gifsicle.sh [BUILD_DIR]      (default build/native; ROUNDS=N, default 7)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/native}
zgif=$build/bin/zgif
gifsicle=/usr/bin/gifsicle
python=/usr/bin/python3
convert=/usr/bin/convert
rounds=${ROUNDS:-7}
for tool in "$zgif" "$gifsicle" "$python" "$convert"; do
  [ -x "$tool" ] || { echo "missing $tool" >&2; exit 1; }
done
# KEEP=DIR keeps the inputs and outputs there for a closer look.
if [ -n "${KEEP:-}" ]; then
  work=$KEEP
  mkdir -p "$work"
else
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
fi

# Pictures from ImageMagick's built-in images, for the animations Pillow draws.
"$convert" rose: -resize 400% "$work/rose.png"
"$convert" wizard: -resize 50% "$work/wizard.png"
"$convert" logo: -resize 40% "$work/logo.png"
# ImageMagick's own animation: one plasma morphing into another, every frame the whole screen.
"$convert" -seed 11 -size 160x120 plasma:fractal -seed 12 plasma:fractal -seed 13 plasma:fractal \
  -morph 12 -set delay 6 -loop 0 "$work/plasma.gif"

# Animations written by Pillow:
#   ball      a ball over stripes, one palette, every frame the whole screen (joined by gifsicle)
#   typing    a mostly still window with a line of text being typed, as a screen recording shows it
#   noise     a noisy picture with a moving block
#   rose      a dithered photo panned, each frame with its own palette (local tables)
#   wizard    a cartoon walking over nothing: transparency, frames cleared to the background
"$python" - "$work" <<'PY'
import os, random, sys
from PIL import Image, ImageDraw
out = sys.argv[1]
random.seed(7)

def save_frames(name, frames):
    os.makedirs(f"{out}/{name}", exist_ok=True)
    for k, im in enumerate(frames):
        im.save(f"{out}/{name}/{k:04d}.gif", interlace=False)

def canvas(size, palette):
    im = Image.new("P", size)
    im.putpalette(palette)
    return im, ImageDraw.Draw(im)

frames = []
for k in range(120):
    im, d = canvas((160, 120), [c for i in range(64) for c in (i * 4, 255 - i * 4, (i * 37) % 256)])
    for y in range(0, 120, 8):
        d.rectangle([0, y, 159, y + 7], fill=(y // 8) % 6)
    x, y = (k * 3) % 140, 50 + int(30 * ((k % 40) / 40.0))
    d.ellipse([x, y, x + 18, y + 18], fill=40 + k % 8)
    frames.append(im)
save_frames("ball", frames)

frames = []
text = "The quick brown fox jumps over the lazy dog. " * 4
logo = Image.open(f"{out}/logo.png").convert("RGB")
for k in range(150):
    im = Image.new("RGB", (320, 200), (236, 236, 240))
    d = ImageDraw.Draw(im)
    d.rectangle([0, 0, 319, 19], fill=(40, 60, 120))
    d.rectangle([10, 30, 309, 189], fill=(255, 255, 255))
    im.paste(logo.resize((96, 72)), (210, 110))
    for r in range(5):
        d.line([20, 60 + 15 * r, 200, 60 + 15 * r], fill=(200, 200, 210))
    typed = text[: k // 2 + 1][-32:]
    d.text((14, 34), typed, fill=(0, 0, 0))
    d.text((270, 4), f"{k:03d}", fill=(255, 255, 255))
    if k % 10 < 5:
        d.rectangle([14 + 6 * len(typed), 34, 15 + 6 * len(typed), 44], fill=(0, 0, 0))
    frames.append(im.quantize(colors=64, dither=Image.Dither.NONE))
frames[0].save(f"{out}/typing.gif", save_all=True, append_images=frames[1:], duration=50, loop=0,
               optimize=False)

palette = [random.randrange(256) for _ in range(768)]
noise = [random.randrange(256) for _ in range(128 * 128)]
frames = []
for k in range(100):
    im, d = canvas((128, 128), palette)
    im.putdata(noise)
    d.rectangle([20 + k % 60, 40, 50 + k % 60, 80], fill=k % 256)
    frames.append(im)
save_frames("noise", frames)

rose = Image.open(f"{out}/rose.png").convert("RGB")
frames = []
for k in range(40):
    x = int((rose.width - 200) * k / 39)
    view = rose.crop((x, 20, x + 200, 150))
    frames.append(view.quantize(colors=128, dither=Image.Dither.FLOYDSTEINBERG))
frames[0].save(f"{out}/rose.gif", save_all=True, append_images=frames[1:], duration=80, loop=0)

wizard = Image.open(f"{out}/wizard.png").convert("RGBA")
wizard = wizard.resize((wizard.width // 2, wizard.height // 2))
frames = []
for k in range(48):
    im = Image.new("RGBA", (300, 180), (0, 0, 0, 0))
    x, y = (k * 6) % (300 - wizard.width), 10 + (k % 6) * 3
    # Everything near white around the figure is left out, as a cut-out cartoon shows it.
    im.paste(wizard, (x, y), wizard.convert("L").point(lambda v: 0 if v > 240 else 255))
    alpha = im.getchannel("A")
    p = im.convert("RGB").quantize(colors=255, dither=Image.Dither.NONE)
    p.paste(255, None, alpha.point(lambda v: 255 if v == 0 else 0))
    p.info["transparency"] = 255
    frames.append(p)
frames[0].save(f"{out}/wizard.gif", save_all=True, append_images=frames[1:], duration=60, loop=0,
               disposal=2, transparency=255)
PY
for name in ball noise; do
  "$gifsicle" --no-warnings -d 5 -l "$work/$name"/*.gif -o "$work/$name-joined.gif"
  "$gifsicle" -U "$work/$name-joined.gif" -o "$work/$name.gif"
done
# Already optimised by gifsicle at its best.
"$gifsicle" -O3 "$work/typing.gif" -o "$work/typing-O3.gif"
inputs="ball typing noise rose wizard plasma typing-O3"

ms_of() {
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s%N)
  echo $(( (end - start) / 1000000 ))
}
median() { tr ' ' '\n' | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b == 0) b = 1; printf "%.3f", a / b }'; }
size() { stat -c %s "$1"; }

printf "%-9s %6s %8s | %8s %8s %8s %8s | %6s %6s %6s | %5s %5s %5s %5s | %5s %5s %5s | %s\n" \
  input frames bytes ours O1 O2 O3 /O1 /O2 /O3 t_us t_O1 t_O2 t_O3 t/O1 t/O2 t/O3 checks
fail=0
for name in $inputs; do
  in=$work/$name.gif
  # awk reads to the end: leaving early would kill gifsicle with SIGPIPE, which pipefail makes fatal.
  frames=$("$gifsicle" -I "$in" | awk '/images/ && !seen { print $3; seen = 1 }')
  declare -A times=()
  for _ in $(seq "$rounds"); do
    times[ours]+="$(ms_of "$zgif" optimize "$in" "$work/$name-ours.gif") "
    for level in 1 2 3; do
      times[O$level]+="$(ms_of "$gifsicle" -O$level "$in" -o "$work/$name-O$level.gif") "
    done
  done
  t_ours=$(echo ${times[ours]} | median); t1=$(echo ${times[O1]} | median)
  t2=$(echo ${times[O2]} | median); t3=$(echo ${times[O3]} | median)
  s_in=$(size "$in"); s_ours=$(size "$work/$name-ours.gif")
  s1=$(size "$work/$name-O1.gif"); s2=$(size "$work/$name-O2.gif"); s3=$(size "$work/$name-O3.gif")
  checks=""
  [ "$s_ours" -le "$s_in" ] || checks+=" LARGER-THAN-INPUT"
  [ "$s_ours" -le "$s3" ] || checks+=" larger-than-O3"
  [ "$t_ours" -le "$t2" ] || checks+=" slower-than-O2"
  [ -z "$checks" ] && checks=" ok"
  [ "$s_ours" -le "$s_in" ] || fail=1
  printf "%-9s %6s %8s | %8s %8s %8s %8s | %6s %6s %6s | %5s %5s %5s %5s | %5s %5s %5s |%s\n" \
    "$name" "$frames" "$s_in" "$s_ours" "$s1" "$s2" "$s3" \
    "$(ratio "$s_ours" "$s1")" "$(ratio "$s_ours" "$s2")" "$(ratio "$s_ours" "$s3")" \
    "$t_ours" "$t1" "$t2" "$t3" "$(ratio "$t_ours" "$t1")" "$(ratio "$t_ours" "$t2")" "$(ratio "$t_ours" "$t3")" \
    "$checks"
  unset times
done
echo "bytes in bytes; times in ms, medians of $rounds interleaved runs; ratios are ours / gifsicle's"
exit $fail
