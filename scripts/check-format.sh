#!/usr/bin/env bash
# Checks that the C++ sources follow .clang-format; lists the files that do not and exits non-zero.
#   scripts/check-format.sh            check every source folder
#   scripts/check-format.sh --fix      rewrite the files in place instead
#   scripts/check-format.sh FILE...    check just these files
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
clang_format=${CLANG_FORMAT:-/usr/bin/clang-format}

fix=0
if [ "${1:-}" = "--fix" ]; then
  fix=1
  shift
fi
folders=(platform gif colour frames zandrel converter tools plugins launcher tests bench fuzz examples)
if [ $# -gt 0 ]; then
  files=("$@")
else
  mapfile -t files < <(git ls-files -- "${folders[@]/%//*.cpp}" "${folders[@]/%//*.h}")
fi

if [ "$fix" = 1 ]; then
  "$clang_format" -i "${files[@]}"
  exit 0
fi
bad=0
for file in "${files[@]}"; do
  changes=$("$clang_format" "$file" | diff "$file" - | grep -c '^>' || true)
  if [ "$changes" != 0 ]; then
    echo "$file: $changes lines differ from .clang-format"
    bad=$((bad + 1))
  fi
done
if [ "$bad" != 0 ]; then
  echo "$bad of ${#files[@]} files need formatting (scripts/check-format.sh --fix rewrites them)" >&2
  exit 1
fi
echo "all ${#files[@]} files are formatted"
