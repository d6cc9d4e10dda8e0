#!/usr/bin/env bash
# Times `zgif convert --out-dir` on 64 pictures of 2 Mpx (1600 x 1250, 24-bit, far more than 256
# colours) at 1, 2, 4 and N jobs: whole-process wall time, the median of RUNS runs (default 5).
#   bash bench/batch_convert.sh [ZGIF]        (default build/native/bin/zgif)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
zgif=${1:-$root/build/native/bin/zgif}
runs=${RUNS:-5}
work=$(mktemp -d "${TMPDIR:-/tmp}/zandrel-batch.XXXXXX")
trap 'rm -rf "$work"' EXIT

/usr/bin/python3 - "$work" <<'PY'
import sys
from PIL import Image
folder = sys.argv[1]
w, h = 1600, 1250
gradient = Image.linear_gradient('L').resize((w, h))
for i in range(64):
    r = Image.effect_noise((w, h), 40 + i)
    g = gradient.rotate(i * 5.625, expand=False)
    b = Image.radial_gradient('L').resize((w, h))
    Image.merge('RGB', (r, g, b)).save(f"{folder}/in{i:02d}.bmp")
PY

/usr/bin/python3 - "$zgif" "$work" "$runs" "$(nproc)" <<'PY'
import glob, shutil, statistics, subprocess, sys, time
zgif, folder, runs, cores = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
inputs = sorted(glob.glob(f"{folder}/in*.bmp"))
print(f"{'jobs':<6} {'seconds':>8} {'speed-up':>9}")
base = None
for jobs in ["1", "2", "4", cores]:
    times = []
    for _ in range(runs):
        shutil.rmtree(f"{folder}/out", ignore_errors=True)
        start = time.monotonic()
        subprocess.run([zgif, "convert", "--out-dir", f"{folder}/out", "--jobs", jobs, *inputs], check=True)
        times.append(time.monotonic() - start)
    median = statistics.median(times)
    base = base or median
    print(f"{jobs:<6} {median:8.2f} {base / median:8.2f}x")
PY
