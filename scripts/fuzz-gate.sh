#!/usr/bin/env bash
# The test command's fuzz step: every libFuzzer target in build/fuzz/bin (fuzz_*) replays its committed
# corpus fuzz/corpus/NAME file by file, then searches FUZZ_RUNS inputs (default 20000) from it with
# seed 1. Nothing here depends on the clock or on chance, so a commit gives the same counts, and the
# same verdict, every time; the counts are printed. Open-ended fuzzing is scripts/fuzz.sh.
#   scripts/fuzz-gate.sh              (after build/fuzz is built)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
runs=${FUZZ_RUNS:-20000}
work=build/fuzz/gate
rm -rf "$work"
mkdir -p "$work"

# libFuzzer steers by coverage, and some of what it sees (called addresses, compared pointers) moves
# with where the program, its stack and its heap land. With address randomisation off, a fixed
# environment and relative paths, every run of the same binary lands in the same place.
symbolizer=$(command -v llvm-symbolizer || ls /usr/bin/llvm-symbolizer-* 2>/dev/null | head -n 1 || true)
calm=(env -i HOME=/ LANG=C PATH=/usr/bin:/bin ASAN_SYMBOLIZER_PATH="$symbolizer" ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 setarch "$(uname -m)" -R)
if ! "${calm[@]}" /bin/true; then
  echo "setarch cannot turn address randomisation off here; without that the fuzz step is not repeatable" >&2
  exit 1
fi

targets=()
for fuzzer in build/fuzz/bin/fuzz_*; do
  [ -x "$fuzzer" ] && targets+=("$(basename "$fuzzer")")
done
if [ ${#targets[@]} -eq 0 ]; then
  echo "no fuzz targets in build/fuzz/bin" >&2
  exit 1
fi
for name in "${targets[@]}"; do
  if ! compgen -G "fuzz/corpus/$name/*" >/dev/null; then
    echo "$name has no corpus: add a few small inputs to fuzz/corpus/$name/" >&2
    exit 1
  fi
done

# One target: the replay, then the bounded search; the summary line goes to $work/NAME.result.
gate_one() {
  local name=$1 log=$work/$1.log
  local files
  mapfile -t files < <(find "fuzz/corpus/$name" -type f | LC_ALL=C sort)
  if ! "${calm[@]}" "./build/fuzz/bin/$name" -timeout=10 -rss_limit_mb=2048 -artifact_prefix="$work/$name-" "${files[@]}" >"$log" 2>&1; then
    echo "$name: a committed corpus file fails" >"$work/$name.result"
    return 1
  fi
  local replayed
  replayed=$(grep -c '^Executed ' "$log" || true)
  mkdir -p "$work/$name"
  # The first folder is the one libFuzzer adds to: ours under build/, never the committed corpus.
  if ! "${calm[@]}" "./build/fuzz/bin/$name" -seed=1 -runs="$runs" -reload=0 -max_len=4096 -timeout=10 \
    -rss_limit_mb=2048 -artifact_prefix="$work/$name-" "$work/$name" "fuzz/corpus/$name" >>"$log" 2>&1; then
    echo "$name: the search from seed 1 found a fault" >"$work/$name.result"
    return 1
  fi
  local done
  done=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -n 1 | sed -E 's/^#([0-9]+)[[:space:]]+DONE +cov: ([0-9]+) ft: ([0-9]+) corp: ([0-9]+).*/\1 runs, coverage \2, features \3, corpus \4/')
  echo "$name: $replayed files replayed; $done" >"$work/$name.result"
}

pids=()
for name in "${targets[@]}"; do
  gate_one "$name" &
  pids+=($!)
done
failed=()
for i in "${!targets[@]}"; do
  wait "${pids[$i]}" || failed+=("${targets[$i]}")
done
for name in "${targets[@]}"; do
  cat "$work/$name.result"
done
if [ ${#failed[@]} -gt 0 ]; then
  for name in "${failed[@]}"; do
    printf '\n-- %s (%s)\n' "$name" "$work/$name.log"
    tail -n 60 "$work/$name.log"
  done
  echo "the input that fails is in $work/ (or the corpus file named above); see the README for turning it into a regression file" >&2
  exit 1
fi
