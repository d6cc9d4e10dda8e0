#!/usr/bin/env bash
# Open-ended fuzzing, apart from the test command: scripts/fuzz.sh [SECONDS] [TARGET...]
# Builds the libFuzzer targets (build/fuzz) and runs each named target (all fuzz_* by default) for
# SECONDS (default 600), FUZZ_JOBS at a time (default 4). Each starts from its committed corpus
# fuzz/corpus/NAME, which it only reads; what it learns and what it finds stay under
# build/fuzz-findings/NAME/: corpus/ (the growing corpus, kept for the next run), crash-*, leak-*,
# timeout-*, oom-* (the findings) and log. A finding becomes a regression file: see the README.
# Extra libFuzzer flags can be passed in FUZZ_ARGS.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

seconds=${1:-600}
shift || true
case $seconds in '' | *[!0-9]*)
  echo "usage: scripts/fuzz.sh [SECONDS] [TARGET...]" >&2
  exit 2
  ;;
esac
jobs=${FUZZ_JOBS:-4}

cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZANDREL_FUZZ=ON -DZANDREL_BENCH=OFF \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build build/fuzz -j6

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for fuzzer in build/fuzz/bin/fuzz_*; do
    [ -x "$fuzzer" ] && targets+=("$(basename "$fuzzer")")
  done
fi
for name in "${targets[@]}"; do
  [ -x "build/fuzz/bin/$name" ] || {
    echo "no fuzz target $name in build/fuzz/bin" >&2
    exit 2
  }
done

findings=$root/build/fuzz-findings
run_one() {
  local name=$1 out=$findings/$1
  mkdir -p "$out/corpus"
  local seeds=()
  [ -d "fuzz/corpus/$name" ] && seeds+=("fuzz/corpus/$name")
  # The first folder is the one libFuzzer writes to: ours under build/, never the committed one.
  "build/fuzz/bin/$name" -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=1024 \
    -print_final_stats=1 -artifact_prefix="$out/" ${FUZZ_ARGS:-} "$out/corpus" "${seeds[@]}" \
    >"$out/log" 2>&1 || true
}

echo "fuzzing ${targets[*]} for ${seconds}s each, $jobs at a time; findings under build/fuzz-findings/"
running=0
for name in "${targets[@]}"; do
  run_one "$name" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
done
wait

status=0
printf '%-20s %12s %8s %8s  %s\n' target executions corpus findings "first finding"
for name in "${targets[@]}"; do
  out=$findings/$name
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$out/log" | tail -n 1)
  if [ -z "$runs" ]; then # stopped by a finding: the last status line says how far it got
    runs=$(grep -o '^#[0-9]*' "$out/log" | tail -n 1 | tr -d '#')
  fi
  found=()
  for f in "$out"/crash-* "$out"/leak-* "$out"/timeout-* "$out"/oom-* "$out"/slow-unit-*; do
    [ -e "$f" ] && found+=("$f")
  done
  corpus=$(find "$out/corpus" -type f | wc -l)
  printf '%-20s %12s %8s %8s  %s\n' "$name" "${runs:-?}" "$corpus" "${#found[@]}" "${found[0]:-}"
  [ ${#found[@]} -eq 0 ] || status=1
done
exit "$status"
