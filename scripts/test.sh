#!/usr/bin/env bash
# Builds everything (native Release, native sanitizers, libFuzzer targets, win32) and runs every test.
# Exits non-zero on the first failure. FUZZ_SECONDS sets each fuzzer's time (default 30).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/install-deps.sh

jobs=$(nproc)
fuzz_seconds=${FUZZ_SECONDS:-30}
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

step "libFuzzer targets (${fuzz_seconds}s each)"
cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZANDREL_FUZZ=ON -DZANDREL_BENCH=OFF \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build build/fuzz -j"$jobs"
for fuzzer in build/fuzz/bin/fuzz_*; do
  [ -x "$fuzzer" ] || continue
  name=$(basename "$fuzzer")
  corpus=build/fuzz/corpus/$name
  mkdir -p "$corpus"
  seeds=()
  [ -d "fuzz/seeds/$name" ] && seeds+=("fuzz/seeds/$name")
  echo "$name"
  "$fuzzer" -max_total_time="$fuzz_seconds" -max_len=65536 -timeout=10 -rss_limit_mb=512 \
    -print_final_stats=0 "$corpus" "${seeds[@]}" >"build/fuzz/$name.log" 2>&1 \
    || { tail -n 60 "build/fuzz/$name.log"; exit 1; }
done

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
