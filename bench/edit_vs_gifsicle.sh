#!/usr/bin/env bash
# zgif's edits of animations beside gifsicle's equivalents on animations of different kinds, in one run:
#   colors64    zgif convert --colors 64                  gifsicle --colors 64
#   colors64fs  zgif convert --colors 64 --dither 1       gifsicle --colors 64 --dither
#   half        zgif convert --resize W/2xH/2             gifsicle --resize W/2xH/2
#   lossy80     zgif optimize --lossy 80                  gifsicle --lossy=80, and gifsicle -O3 --lossy=80
# For each: bytes, median time of ROUNDS runs (default 5) and their ratio, and the error of the composed
# pictures against the original's (for half, the original's resampled by Pillow's box filter), as the
# mean absolute error of red, green and blue and the PSNR, both decoded by Pillow over white.
# "ok" says ours is no worse in any of the four (and, for lossy80, no larger).
#   bench/edit_vs_gifsicle.sh [BUILD_DIR]      (default build/native; KEEP=DIR keeps the files)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
zgif=${1:-$root/build/native}/bin/zgif gifsicle=/usr/bin/gifsicle python=/usr/bin/python3 convert=/usr/bin/convert
rounds=${ROUNDS:-5}
missing=$(for tool in "$zgif" $gifsicle $python $convert; do [ -x "$tool" ] || echo "$tool"; done)
[ -z "$missing" ] || { echo "missing:" $missing >&2; exit 1; }
work=${KEEP:-$(mktemp -d)}
mkdir -p "$work"
[ -n "${KEEP:-}" ] || trap 'rm -rf "$work"' EXIT

# The animations, none of them written by our own writer:
#   pan     a dithered photograph panned, a table of 128 colours per frame
#   morph   ImageMagick's morph of three plasmas, every frame the whole screen, thousands of colours
#   sprite  a cut-out cartoon walking over nothing: transparency, each frame cleared to the background
#   screen  a window where a line of text is typed, 64 colours, mostly still
#   bounce  a ball bouncing over stripes, one table
"$convert" -seed 21 -size 180x120 plasma:fractal -seed 22 plasma:fractal -seed 23 plasma:fractal \
  -morph 10 -set delay 5 -loop 0 "$work/morph.gif"
"$convert" rose: -resize 350% "$work/rose.png"
"$convert" wizard: -resize 45% "$work/wizard.png"
"$convert" logo: -resize 30% "$work/logo.png"
"$python" - "$work" <<'PY'
import math, sys
from PIL import Image, ImageDraw
out = sys.argv[1]
def save(name, frames, **options):
    frames[0].save(f"{out}/{name}.gif", save_all=True, append_images=frames[1:], loop=0, optimize=False, **options)

photo = Image.open(f"{out}/rose.png").convert("RGB")
save("pan", [photo.crop((x, 10, x + 180, 130)).quantize(128, dither=Image.Dither.FLOYDSTEINBERG)
             for x in range(0, photo.width - 180, 4)], duration=70)

figure = Image.open(f"{out}/wizard.png").convert("RGBA")
cut = figure.convert("L").point(lambda v: 0 if v > 235 else 255)
sprites = []
for k in range(40):
    picture = Image.new("RGBA", (260, 170), (0, 0, 0, 0))
    picture.paste(figure, ((k * 5) % (260 - figure.width), 5 + int(6 * abs(math.sin(k / 3)))), cut)
    p = picture.convert("RGB").quantize(255, dither=Image.Dither.NONE)
    p.paste(255, None, picture.getchannel("A").point(lambda v: 255 if v == 0 else 0))
    p.info["transparency"] = 255
    sprites.append(p)
save("sprite", sprites, duration=60, disposal=2, transparency=255)

logo = Image.open(f"{out}/logo.png").convert("RGB")
line = "Pack my box with five dozen liquor jugs; " * 3
screens = []
for k in range(120):
    window = Image.new("RGB", (300, 180), (232, 234, 238))
    draw = ImageDraw.Draw(window)
    draw.rectangle([0, 0, 299, 17], fill=(30, 70, 130))
    draw.rectangle([8, 26, 291, 171], fill=(255, 255, 255))
    window.paste(logo, (300 - logo.width - 12, 180 - logo.height - 12))
    shown = line[: k // 2 + 1][-34:]
    draw.text((12, 30), shown, fill=(10, 10, 10))
    if k % 8 < 4:
        draw.line([13 + 6 * len(shown), 30, 13 + 6 * len(shown), 40], fill=(0, 0, 0))
    screens.append(window.quantize(64, dither=Image.Dither.NONE))
save("screen", screens, duration=40)

palette = [c for i in range(32) for c in (255 - i * 8, 40 + i * 6, (i * 53) % 256)]
balls = []
for k in range(90):
    frame = Image.new("P", (150, 100))
    frame.putpalette(palette)
    draw = ImageDraw.Draw(frame)
    for y in range(0, 100, 10):
        draw.rectangle([0, y, 149, y + 9], fill=(y // 10) % 5)
    x, y = (k * 4) % 130, 70 - int(60 * abs(math.sin(k / 8)))
    draw.ellipse([x, y, x + 16, y + 16], fill=20 + k % 6)
    balls.append(frame)
save("bounce", balls, duration=50)
PY

# Writes into $work/errors/INPUT-OUTPUT the error of OUTPUT's composed pictures against INPUT's.
error_of() {
  "$python" - "$@" <<'PY'
import math, sys
from PIL import Image, ImageChops, ImageStat
def pictures(path, size=None):
    with Image.open(path) as gif:
        for k in range(gif.n_frames):
            gif.seek(k)
            rgba = gif.convert("RGBA")
            if size and rgba.size != size:
                rgba = rgba.resize(size, Image.Resampling.BOX)
            yield Image.alpha_composite(Image.new("RGBA", rgba.size, (255, 255, 255, 255)), rgba).convert("RGB")
original, edited = sys.argv[1], sys.argv[2]
ours = list(pictures(edited))
theirs = list(pictures(original, ours[0].size))
if len(ours) != len(theirs):
    print(f"frames:{len(theirs)}->{len(ours)} - - -")
    sys.exit()
sums, squares, count = [0.0] * 3, 0.0, 0
for a, b in zip(theirs, ours):
    stat = ImageStat.Stat(ImageChops.difference(a, b))
    sums = [s + t for s, t in zip(sums, stat.sum)]
    squares += sum(stat.sum2)
    count += a.width * a.height
mse = squares / (3 * count)
print(" ".join(f"{s / count:.2f}" for s in sums), f"{99.0 if mse == 0 else 10 * math.log10(255 * 255 / mse):.2f}")
PY
}

# The median of ROUNDS runs of a command, in milliseconds.
median_ms() {
  local times=() k start
  for ((k = 0; k < rounds; k++)); do
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1
    times+=($(( ($(date +%s%N) - start) / 1000000 )))
  done
  printf '%s\n' "${times[@]}" | sort -n | sed -n "$(( (rounds + 1) / 2 ))p"
}

# Whether the first error (4 figures: MAE r g b, PSNR) is no worse than the second in each.
no_worse() { awk -v a="$1" -v b="$2" 'BEGIN { n = split(a, x); split(b, y); if (n < 4) exit 1
  for (i = 1; i <= 3; i++) if (x[i] > y[i] + 1e-9) exit 1; exit !(x[4] >= y[4] - 1e-9) }'; }

printf "%-7s %-11s | %8s %8s %6s | %6s %6s %6s | %-25s | %-25s | %s\n" input operation ours gifsicle size \
  t_ms t_gs time "ours: MAE r g b, PSNR" "gifsicle: MAE r g b, PSNR" check
for input in pan morph sprite screen bounce; do
  in=$work/$input.gif
  read -r width height < <("$python" -c "from PIL import Image; print(*Image.open('$in').size)")
  half="$((width / 2))x$((height / 2))"
  while IFS='|' read -r operation ours theirs; do
    mine=$work/$input-$operation-ours.gif
    peer=$work/$input-$operation-gifsicle.gif
    # shellcheck disable=SC2086
    t_ours=$(median_ms "$zgif" $ours "$in" -o "$mine")
    # shellcheck disable=SC2086
    t_peer=$(median_ms "$gifsicle" --no-warnings $theirs "$in" -o "$peer")
    e_ours=$(error_of "$in" "$mine")
    e_peer=$(error_of "$in" "$peer")
    s_ours=$(stat -c %s "$mine")
    s_peer=$(stat -c %s "$peer")
    check=ok
    no_worse "$e_ours" "$e_peer" || check="worse error"
    if [[ $operation == lossy* ]] && (( s_ours > s_peer )); then check="$check, larger"; fi
    printf "%-7s %-11s | %8d %8d %6.3f | %6d %6d %6.2f | %-25s | %-25s | %s\n" "$input" "$operation" "$s_ours" \
      "$s_peer" "$(awk -v a="$s_ours" -v b="$s_peer" 'BEGIN { print a / b }')" "$t_ours" "$t_peer" \
      "$(awk -v a="$t_ours" -v b="$t_peer" 'BEGIN { if (b == 0) b = 1; print a / b }')" "$e_ours" "$e_peer" "$check"
  done <<OPS
colors64|convert --colors 64|--colors 64
colors64fs|convert --colors 64 --dither 1|--colors 64 --dither
half|convert --resize $half|--resize $half
lossy80|optimize --lossy 80|--lossy=80
lossy80-O3|optimize --lossy 80|-O3 --lossy=80
OPS
done
