#!/usr/bin/env bash
# zgif optimize against gifsicle -O1 and -O2 on full-frame animations of at least 100 frames (every
# frame the whole screen, as simple encoders write them): bytes and time, as ratios.
#   bench/optimize_vs_gifsicle.sh [BUILD_DIR]      (default build/native)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/native}
zgif=$build/bin/zgif
gifsicle=/usr/bin/gifsicle
python=/usr/bin/python3
for tool in "$zgif" "$gifsicle" "$python"; do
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

# Three animations drawn with Pillow a frame at a time (one palette, not interlaced, as simple
# encoders write them), joined by gifsicle without optimisation, so every frame is the whole screen:
# a ball moving over stripes, a mostly still window with a line of text being typed, and a noisy
# picture with a moving block.
"$python" - "$work" <<'PY'
import os, random, sys
from PIL import Image, ImageDraw
out = sys.argv[1]
random.seed(7)

def save(name, frames):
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
save("ball", frames)

frames = []
text = "The quick brown fox jumps over the lazy dog. " * 4
for k in range(150):
    im, d = canvas((200, 150), [c for i in range(16) for c in (i * 16, i * 16, 255 - i * 8)])
    d.rectangle([0, 0, 199, 19], fill=3)
    d.rectangle([10, 30, 189, 139], fill=15)
    for r in range(5):
        d.line([20, 50 + 15 * r, 180, 50 + 15 * r], fill=8)
    typed = text[: k // 2 + 1][-28:]
    d.text((14, 34), typed, fill=0)
    d.text((150, 4), f"{k:03d}", fill=12)
    if k % 10 < 5:
        d.rectangle([14 + 6 * len(typed), 34, 15 + 6 * len(typed), 44], fill=0)
    frames.append(im)
save("typing", frames)

palette = [random.randrange(256) for _ in range(768)]
noise = [random.randrange(256) for _ in range(128 * 128)]
frames = []
for k in range(100):
    im, d = canvas((128, 128), palette)
    im.putdata(noise)
    d.rectangle([20 + k % 60, 40, 50 + k % 60, 80], fill=k % 256)
    frames.append(im)
save("noise", frames)
PY

# The best of five runs, in milliseconds (the machine is shared: fewer runs wander).
best_ms() {
  local best=
  for _ in 1 2 3 4 5; do
    local start end ms
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s%N)
    ms=$(( (end - start) / 1000000 ))
    if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
  done
  echo "$best"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b == 0) b = 1; printf "%.3f", a / b }'; }

printf "%-8s %7s %7s | %8s %8s %8s | %7s %7s | %6s %6s %6s | %6s %6s\n" \
  input frames full ours O1 O2 ours/O1 ours/O2 t_ours t_O1 t_O2 t/O1 t/O2
for name in ball typing noise; do
  full=$work/$name-full.gif
  "$gifsicle" --no-warnings -d 5 -l "$work/$name"/*.gif -o "$work/$name-joined.gif"
  "$gifsicle" -U "$work/$name-joined.gif" -o "$full"
  # awk reads to the end: leaving early would kill gifsicle with SIGPIPE, which pipefail makes fatal.
  frames=$("$gifsicle" -I "$full" | awk '/images/ && !seen { print $3; seen = 1 }')
  "$zgif" optimize "$full" "$work/$name-ours.gif" >/dev/null
  "$gifsicle" -O1 "$full" -o "$work/$name-O1.gif"
  "$gifsicle" -O2 "$full" -o "$work/$name-O2.gif"
  t_ours=$(best_ms "$zgif" optimize "$full" "$work/$name-ours.gif")
  t_o1=$(best_ms "$gifsicle" -O1 "$full" -o "$work/$name-O1.gif")
  t_o2=$(best_ms "$gifsicle" -O2 "$full" -o "$work/$name-O2.gif")
  size() { stat -c %s "$1"; }
  s_full=$(size "$full"); s_ours=$(size "$work/$name-ours.gif"); s_o1=$(size "$work/$name-O1.gif"); s_o2=$(size "$work/$name-O2.gif")
  printf "%-8s %7s %7s | %8s %8s %8s | %7s %7s | %6s %6s %6s | %6s %6s\n" \
    "$name" "$frames" "$s_full" "$s_ours" "$s_o1" "$s_o2" "$(ratio "$s_ours" "$s_o1")" "$(ratio "$s_ours" "$s_o2")" \
    "$t_ours" "$t_o1" "$t_o2" "$(ratio "$t_ours" "$t_o1")" "$(ratio "$t_ours" "$t_o2")"
done
echo "bytes in bytes, times in ms (best of 5); ratios are ours / gifsicle's"
