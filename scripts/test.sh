#!/usr/bin/env bash
# Builds everything (native Release, native sanitizers, libFuzzer targets, win32) and runs every test.
# Exits non-zero on the first failure. The fuzz step is deterministic (scripts/fuzz-gate.sh; FUZZ_RUNS
# sets its search length); open-ended fuzzing is scripts/fuzz.sh.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/install-deps.sh

jobs=$(nproc)
step() { printf '\n== %s\n' "$*"; }

# Tests that skipped because an outside folder or tool is missing are listed at the very end, whether
# the run passed or not.
junit() { echo "$root/build/$1/ctest-junit.xml"; }
rm -f "$(junit native)" "$(junit native-asan)" "$(junit win32)"
trap '/usr/bin/python3 "$root/scripts/report-skips.py" "$(junit native)" "$(junit native-asan)" "$(junit win32)"' EXIT

step "source format"
bash scripts/check-format.sh

step "native Release"
cmake -S . -B build/native -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/native -j"$jobs"
ctest --test-dir build/native --output-on-failure -j"$jobs" --output-junit "$(junit native)" --test-output-size-passed 1048576
bash scripts/check-install.sh build/native  # the example against an installed prefix

step "native AddressSanitizer + UndefinedBehaviorSanitizer"
cmake -S . -B build/native-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZANDREL_SANITIZE=ON -DZANDREL_BENCH=OFF >/dev/null
cmake --build build/native-asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build/native-asan --output-on-failure -j"$jobs" --output-junit "$(junit native-asan)" --test-output-size-passed 1048576

step "libFuzzer targets: committed corpora, then ${FUZZ_RUNS:-20000} inputs from seed 1 each"
cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZANDREL_FUZZ=ON -DZANDREL_BENCH=OFF \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build build/fuzz -j"$jobs"
bash scripts/fuzz-gate.sh

step "win32 (MinGW) under Wine and Xvfb"
cmake -S . -B build/win32 -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake >/dev/null
cmake --build build/win32 -j"$jobs"
bash scripts/wine-prefix.sh build/win32/wineprefix
export WINEPREFIX="$root/build/win32/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
xvfb-run -a -s "-screen 0 1024x768x24" \
  ctest --test-dir build/win32 --output-on-failure -j2 --output-junit "$(junit win32)" --test-output-size-passed 1048576
wineserver -w || true

step "all tests passed"
