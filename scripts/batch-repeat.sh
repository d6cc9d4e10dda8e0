#!/usr/bin/env bash
# Runs the batch conversion test (every file converted at 1, 3 and 16 jobs must give the bytes of a
# single conversion) COUNT times over in one process, and says how many runs passed. For a win32
# build folder it runs under Wine in Xvfb, in the build's Wine prefix; a crash ends the program at
# once, and the runs it did not reach count as failed.
#   bash scripts/batch-repeat.sh BUILD_DIR [COUNT [GTEST_FILTER]]
# e.g. bash scripts/batch-repeat.sh build/win32 200
set -uo pipefail
build=${1:?usage: batch-repeat.sh BUILD_DIR [COUNT [GTEST_FILTER]]}
count=${2:-200}
filter=${3:-ZgifBatchConvert.OutputsEqualSingleRunsAtAnyJobCount}
build=$(cd "$build" && pwd)
log=$(mktemp "${TMPDIR:-/tmp}/zandrel-batch-repeat.XXXXXX")
trap 'rm -f "$log"' EXIT
args=(--gtest_filter="$filter" --gtest_repeat="$count" --gtest_brief=1)
if [ -x "$build/bin/test_zgif.exe" ] || [ -f "$build/bin/test_zgif.exe" ]; then
  here=$(cd "$(dirname "$0")" && pwd)
  bash "$here/wine-prefix.sh" "$build/wineprefix"
  export WINEPREFIX="$build/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  xvfb-run -a -s "-screen 0 1024x768x24" wine "$build/bin/test_zgif.exe" "${args[@]}" >"$log" 2>&1 </dev/null
else
  "$build/bin/test_zgif" "${args[@]}" >"$log" 2>&1 </dev/null
fi
status=$?
# Each run ends with the line "[==========] ... ran."; a run with a failure also says "listed below".
reached=$(grep -c '^\[==========\] .* ran\.' "$log")
failing=$(grep -cE '^\[  FAILED  \] [0-9]+ tests?, listed below' "$log")
passed=$((reached - failing))
failed=$((count - passed))
grep -E '^crash:|Failure|FAILED  \]|^(WARNING|ERROR): [A-Za-z]+Sanitizer' "$log" | head -20
echo "batch-repeat: $filter, $count runs"
# A sanitizer's report found only at the program's end fails the last run.
[ "$status" -ne 0 ] && [ "$failed" -eq 0 ] && { passed=$((passed - 1)); failed=1; }
echo "$passed passed, $failed failed"
[ "$status" -eq 0 ] && [ "$failed" -eq 0 ]
