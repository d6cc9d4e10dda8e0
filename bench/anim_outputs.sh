#!/usr/bin/env bash
# Pins what the reader hands on: `zgif info` (output, errors, exit status), the BMP `zandrel /ay`
# writes and the frames `zgif frames` writes, for the benchmark's animations, the GIF suite and the
# regression files. Any change to the reader must leave every checksum as it is.
# Usage: bench/anim_outputs.sh [BIN_DIR]            compare with bench/anim_outputs.sha256
#        bench/anim_outputs.sh --record [BIN_DIR]   write that file afresh (from code known good)
# HELPERS names the folder of make_anim when BIN_DIR is an older build without it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
record=0
if [[ ${1:-} == --record ]]; then record=1; shift; fi
bin=$(cd "${1:-$root/build/native/bin}" && pwd)
helpers=$(cd "${HELPERS:-$bin}" && pwd)
pins=$root/bench/anim_outputs.sha256
suite=$root/../shared/testdata/gif-suite
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ZANDREL_REGISTRY=$work/registry

mkdir "$work/in"
"$helpers/make_anim" delta 380 "$work/in/delta380.gif"
"$helpers/make_anim" full 100 "$work/in/full100.gif"
"$helpers/make_anim" delta 3 "$work/in/delta3.gif"
cp "$root"/tests/regression/*.gif "$work/in/"
if [[ -d $suite ]]; then
    cp "$suite"/*.gif "$work/in/"
else
    echo "note: $suite is absent; its files are not checked" >&2
fi

cd "$work/in"
for f in *.gif; do
    name=${f%.gif}
    { "$bin/zgif" info "$f" 2>&1 || echo "exit $?"; } | sha256sum | sed "s|-\$|$name.info|"
    if "$bin/zandrel" /ay "$f" "$work/$name.bmp" >/dev/null 2>&1; then
        sha256sum "$work/$name.bmp" | sed "s|$work/||"
    else
        echo "failed $name.bmp"
    fi
    mkdir "$work/$name.frames"
    "$bin/zgif" frames "$f" "$work/$name.frames" >/dev/null 2>&1 || echo "exit $? $name.frames"
    (cd "$work/$name.frames" && ls | sort -V | tr '\n' '\0' | xargs -0r cat 2>/dev/null) | sha256sum | sed "s|-\$|$name.frames|"
done >"$work/now"

if ((record)); then
    cp "$work/now" "$pins"
    echo "recorded $(wc -l <"$pins") checksums in $pins"
elif diff <(awk 'NR == FNR { now[$NF]; next } $NF in now' "$work/now" "$pins") "$work/now" >"$work/diff"; then
    echo "all $(wc -l <"$work/now") checksums as pinned"
else
    echo "outputs differ from the pinned ones:"
    cat "$work/diff"
    exit 1
fi
