#!/usr/bin/env bash
# Runs a Windows test program under Wine for ctest. The program's output goes through a file, not
# straight to ctest's pipe: the first Wine process of a session starts Wine's own background
# processes, which inherit its standard output and would keep ctest waiting until the last Wine
# program of the whole run has ended.
set -uo pipefail
out=$(mktemp "${TMPDIR:-/tmp}/zandrel-wine.XXXXXX")
trap 'rm -f "$out"' EXIT
wine "$@" >"$out" 2>&1 </dev/null
rc=$?
cat "$out"
exit "$rc"
