#!/usr/bin/env bash
# Writes cmake/StartUpOrder.txt: the functions zandrel and zgif run when they convert or read a small
# file, which the linker then places side by side at the front of each program. A run on a small file
# otherwise touches every 64 KB stretch of the program's code, and the kernel maps each stretch page by
# page as it is first used; packed together, the start-up code is a few stretches. The list only
# orders: a name that no longer exists is passed over, a function missing from it keeps its place.
# Run it again after large changes to what the programs do at start (it needs valgrind):
#   bash scripts/start-up-order.sh [BUILD_DIR]     (default build/native)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=$(cd "${1:-$root/build/native}/bin" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/zandrel-order.XXXXXX")
trap 'rm -rf "$work"' EXIT

# 1 x 1, one colour pair, the data a clear code, index 0 and the end code.
printf 'GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff,\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;' >"$work/one.gif"
export ZANDREL_REGISTRY=$work/registry
run() {
    valgrind --quiet --demangle=no --tool=callgrind --callgrind-out-file="$work/calls.$1" "${@:2}" >/dev/null
}
run 1 "$bin/zandrel" /ay "$work/one.gif" "$work/one.bmp"
run 2 "$bin/zandrel" /ay "$work/one.gif" "$work/one.bmp"  # the settings file now exists
run 3 "$bin/zandrel" /ay "$work/one.bmp" "$work/one2.gif"
run 4 "$bin/zgif" info "$work/one.gif"

# Every function called or calling, by its symbol; the C library's string functions in each processor's
# variant, as valgrind's processor picks only one of them.
# (callgrind marks a function's deeper recursion levels with 'N).
sed -nE "s/^c?fn=\([0-9]+\) (.+)$/\1/p" "$work"/calls.* | sed -E "s/'[0-9]+$//" |
    grep -vE '^(0x[0-9a-f]+|\(below main\))$' | sort -u >"$work/called"
variants=$(sed -nE 's/^(__[a-z0-9]+)_(sse2|ssse3|sse4_[12]|avx2|avx|evex|avx512)[a-z0-9_]*$/\1/p' "$work/called" | sort -u)
{
    cat "$work/called"
    for program in "$bin/zandrel" "$bin/zgif"; do
        nm "$program" | awk '{print $3}' | grep -E "^($(echo $variants | tr ' ' '|'))_(evex|avx512|avx2)" || true
    done
} | sort -u >"$root/cmake/StartUpOrder.txt"
echo "cmake/StartUpOrder.txt: $(wc -l <"$root/cmake/StartUpOrder.txt") functions"
