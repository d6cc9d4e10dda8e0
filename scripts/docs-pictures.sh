#!/usr/bin/env bash
# Makes the README's pictures in docs/ and its "Pictures" section: the windows as the win32 tests
# screenshot them under Xvfb, and one conversion before and after. Every picture is written as GIF by
# our own writer (zgif convert, or the converter itself), and the same tree gives the same bytes.
#
# The screenshots are taken in a Wine prefix made afresh for each run, so that state left by earlier
# test runs (settings, registered verbs, dialog history) cannot change what the windows show.
# Pictures whose screenshot no test took (plughost's window, until plughost is in the tree) are
# left out of docs/ and the README, and named at the end.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/install-deps.sh

jobs=${JOBS:-$(nproc)}
step() { printf '\n== %s\n' "$*"; }

step "native build (zgif, zandrel)"
cmake -S . -B build/native -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/native -j"$jobs" --target zgif zandrel
zgif=$root/build/native/bin/zgif
zandrel=$root/build/native/bin/zandrel

step "win32 build"
cmake -S . -B build/win32 -G Ninja -DCMAKE_BUILD_TYPE=Release --no-warn-unused-cli \
  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake >/dev/null
cmake --build build/win32 -j"$jobs"

step "screenshots under Wine and Xvfb"
prefix=build/win32/wineprefix-pictures
rm -rf "$prefix"
bash scripts/wine-prefix.sh "$prefix"
export WINEPREFIX="$root/$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
artifacts=build/win32/artifacts
rm -rf "$artifacts"
# One test at a time on a fixed screen: the windows are read back from it.
xvfb-run -a -s "-screen 0 1024x768x24" \
  ctest --test-dir build/win32 -R '^(test_win32|test_ctlbridge)$' --output-on-failure -j1
wineserver -w || true

step "pictures"
work=build/docs-pictures
rm -rf "$work"
mkdir -p "$work/docs"
made=() missing=()

# Screenshots keep their exact colours when they have at most 256; otherwise the converter's defaults.
screenshot() {
  local bmp=$artifacts/$1.bmp gif=$work/docs/$2.gif
  if [ ! -f "$bmp" ]; then
    missing+=("docs/$2.gif (no test saved $bmp)")
    return
  fi
  local error
  if ! error=$("$zgif" convert "$bmp" "$gif" --method KeepTrueColor 2>&1); then
    [[ $error == *"Color table overflow"* ]] || { echo "$error" >&2; exit 1; }
    echo "$bmp has more than 256 colours: reduced at the converter's defaults"
    "$zgif" convert "$bmp" "$gif"
  fi
  made+=("$2")
}
screenshot window-empty window-empty
screenshot window window-transparent
screenshot plughost-ctlbridge plughost-ctlbridge

# One conversion: a photo-like 24-bit picture and the GIF the converter makes of it at its defaults.
# A web page picture is a GIF too, so the original is shown reduced to 256 octree colours with
# Floyd-Steinberg dithering, the closest a single GIF frame comes to it.
/usr/bin/python3 scripts/docs-photo.py "$work/photo.bmp"
ZANDREL_REGISTRY="$root/$work/registry" "$zandrel" /ay "$root/$work/photo.bmp" "$root/$work/docs/photo-converted.gif" >/dev/null
"$zgif" convert "$work/photo.bmp" "$work/docs/photo-original.gif" --method OctreeColors --bits 8 --dither FloydSteinberg
made+=(photo-original photo-converted)
size() { stat -c %s "$1"; }
kb() { awk -v b="$1" 'BEGIN { printf "%.0f KB", b / 1024 }'; }
bmp_bytes=$(size "$work/photo.bmp")
gif_bytes=$(size "$work/docs/photo-converted.gif")
read -r width height < <("$zgif" info "$work/docs/photo-converted.gif" |
  /usr/bin/python3 -c 'import json, sys; f = json.load(sys.stdin)[0]; print(f["screen_width"], f["screen_height"])')
colours=$("$zgif" info "$work/docs/photo-converted.gif" |
  /usr/bin/python3 -c 'import json, sys; print(json.load(sys.stdin)[0]["global_color_table_size"])')

# The README's section, between its two marker lines.
has() { [[ " ${made[*]} " == *" $1 "* ]]; }
section=$work/section.md
{
  echo "<!-- Made by scripts/docs-pictures.sh: edit the script, not this section. -->"
  echo "## Pictures"
  echo
  echo "Screenshots of the Windows programs under Wine, taken by the tests that drive them; every"
  echo "picture is a GIF written by this library. \`bash scripts/docs-pictures.sh\` makes them again"
  echo "(it builds both toolchains and runs the win32 window tests under Xvfb first). Wine draws with its"
  echo "own faces (Tahoma, Marlett for the title-bar buttons) and free faces of the same metrics in place of"
  echo "Arial, Times New Roman and Courier New; the files shown are in \`C:\\Pictures\`."
  if has window-empty; then
    echo
    echo "![The converter window as it starts: Load BMP, Load GIF, the disabled Save BMP and Save GIF, the GIF Options with Transparent and Interlaced, and the logo](docs/window-empty.gif)"
    echo
    echo "*The converter's window as it starts: nothing loaded, the save buttons disabled, the logo in the picture area.*"
  fi
  if has window-transparent; then
    echo
    echo "![The converter window with a transparent GIF loaded, Transparent ticked and the transparent colour shown](docs/window-transparent.gif)"
    echo
    echo "*A four-colour GIF whose transparent colour is green, loaded: Transparent is ticked, and the swatch beside \"Tr. color:\" shows that colour.*"
  fi
  if has plughost-ctlbridge; then
    echo
    echo "![The window plughost builds from samples/plughost/ctlbridge.txt with ctlbridge's controls](docs/plughost-ctlbridge.gif)"
    echo
    echo "*The window \`plughost\` builds with ctlbridge.dll from the sample script \`samples/plughost/ctlbridge.txt\`: one control of each kind the plug-in makes."
    echo "The web view, between the blue swatch and Close, stays empty under Wine: it hosts the browser control"
    echo "registered as \"Mozilla.Browser.1\", which Wine does not provide, and Wine's own browser engine (Gecko)"
    echo "is not among Debian's packages. On Windows with that control installed it shows its page.*"
  fi
  echo
  echo "| Before: a 24-bit BMP, $width x $height, $bmp_bytes bytes ($(kb "$bmp_bytes")) | After: \`zandrel /a\` at its defaults, $gif_bytes bytes ($(kb "$gif_bytes")) |"
  echo "|---|---|"
  echo "| ![A photo-like picture of a lake at sunset, before conversion](docs/photo-original.gif) | ![The same picture as the GIF the converter writes](docs/photo-converted.gif) |"
  echo
  echo "*One conversion. Left, a photo-like picture made by \`scripts/docs-photo.py\` (smooth ramps, grain,"
  echo "tens of thousands of colours); since this page can only show GIFs, it appears here reduced to 256"
  echo "colours with Floyd-Steinberg dithering. Right, byte for byte the GIF the converter writes from"
  echo "that BMP at its defaults (236 octree colours framed by the 20 system colours, no dithering), a $colours-entry colour table.*"
  echo "<!-- End of the section made by scripts/docs-pictures.sh. -->"
} >"$section"

/usr/bin/python3 - "$section" <<'PY'
import re, sys
section = open(sys.argv[1]).read()
text = open("README.md").read()
start = "<!-- Made by scripts/docs-pictures.sh"
end = "<!-- End of the section made by scripts/docs-pictures.sh. -->\n"
if start in text:
    before, rest = text.split(start, 1)
    after = rest.split(end, 1)[1]
    text = before + section + after
else:
    # First run: the section goes after the set-up instructions.
    anchor = "\n## Layout\n"
    text = text.replace(anchor, "\n" + section + anchor, 1)
open("README.md", "w").write(text)
PY

# docs/ holds exactly the pictures made now.
mkdir -p docs
rm -f docs/*.gif
cp "$work"/docs/*.gif docs/

step "made"
for name in "${made[@]}"; do
  printf '%s  %8d bytes  %s\n' "$(sha256sum "docs/$name.gif" | cut -c1-16)" "$(size "docs/$name.gif")" "docs/$name.gif"
done
if [ ${#missing[@]} -gt 0 ]; then
  step "not made"
  printf '%s\n' "${missing[@]}"
fi
