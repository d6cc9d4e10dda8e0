#!/usr/bin/env bash
# Reading animations, each comparison between programs doing the same work, all on the same files in
# the same run, runs alternating:
#   - GIF to BMP, whole process: `zandrel /ay IN.gif OUT.bmp` against a giflib program that decodes the
#     first frame and writes the same 8-bit BMP (bench/giflib_tobmp.c); the two BMPs are compared byte
#     for byte first;
#   - every frame's pixels, in memory: our document reader against giflib's DGifSlurp (bench_decode),
#     which leaves process start-up and the file system out;
#   - start-up on a 1 x 1 GIF, whole process: the same two conversions, and `zgif info` (which reads the
#     structure and counts codes without storing pixels) beside giflib's DGifSlurp program
#     (bench/giflib_slurp.c), both only opening and reading a file.
# Files: the 380-frame emoticon shape (472 x 298, one full frame then small transparent deltas), 100
# full 480 x 360 frames, 15 frames of 30 x 20, and a 1 x 1 GIF. Prints medians of wall, user and system
# time and the peak resident size (what `/usr/bin/time -v` calls the maximum resident set size), and the
# ratios giflib / ours; then system time against the frame count (100, 380, 1000 delta frames).
# The peak size comes from `/usr/bin/time -f %M` (a child of this script's Python would report the
# Python's own size, which it shares until it starts the program).
# The files and the BMPs written live on /dev/shm when there is one: zandrel makes what it writes
# durable before it replaces the target, and on a disk that wait would be measured instead of zandrel.
# Usage: bench/anim_vs_giflib.sh [BIN_DIR]   (RUNS, default 15, runs of each command; HELPERS, the
#        folder of make_anim, bench_decode and the giflib programs when BIN_DIR is an older build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=$(cd "${1:-$root/build/native/bin}" && pwd)
helpers=$(cd "${HELPERS:-$bin}" && pwd)
if [[ -d /dev/shm && -w /dev/shm ]]; then work=$(mktemp -d /dev/shm/anim.XXXXXX); else work=$(mktemp -d); fi
trap 'rm -rf "$work"' EXIT
export ZANDREL_REGISTRY=$work/registry

"$helpers/make_anim" delta 380 "$work/delta380.gif"
"$helpers/make_anim" full 100 "$work/full100.gif"
"$helpers/make_anim" delta 100 "$work/delta100.gif"
"$helpers/make_anim" delta 1000 "$work/delta1000.gif"
"$helpers/make_anim" small 15 "$work/small15.gif"
# 1 x 1, one colour pair, the data a clear code, index 0 and the end code.
printf 'GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff,\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;' >"$work/one.gif"

/usr/bin/python3 - "$bin" "$helpers" "$work" "${RUNS:-15}" <<'PY'
import os, statistics, subprocess, sys, time
bin, helpers, work, runs = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
devnull = os.open(os.devnull, os.O_WRONLY)

def run(argv):
    t0 = time.perf_counter_ns()
    pid = os.posix_spawn(argv[0], argv, os.environ, file_actions=[(os.POSIX_SPAWN_DUP2, devnull, 1), (os.POSIX_SPAWN_DUP2, devnull, 2)])
    _, status, usage = os.wait4(pid, 0)
    wall = (time.perf_counter_ns() - t0) / 1e6
    if status != 0: sys.exit(f"failed ({status}): {' '.join(argv)}")
    return wall, usage.ru_utime * 1e3, usage.ru_stime * 1e3, usage.ru_minflt

def peak_kb(argv):
    result = subprocess.run(['/usr/bin/time', '-f', '%M', *argv], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, check=True)
    return int(result.stderr.split()[-1])

def measure(commands):
    """commands: name -> argv. Alternating runs after one warm-up each; medians per name."""
    samples = {name: [] for name in commands}
    for argv in commands.values(): run(argv)
    for _ in range(runs):
        for name, argv in commands.items(): samples[name].append(run(argv))
    return {name: [statistics.median(s[k] for s in rows) for k in range(4)] for name, rows in samples.items()}

def table(title, path, commands, peer):
    m = measure(commands)
    base = m[peer][0]
    print(f'{title} ({os.path.getsize(path)} bytes), whole process, medians of {runs} alternating runs:')
    for name, (wall, user, sys_, faults) in m.items():
        ratio = '' if name == peer else f'   {peer.split()[0].rstrip(",")} / ours {base / wall:5.2f}x'
        peak = peak_kb(commands[name]) / 1024
        print(f'  {name:34} {wall:7.2f} ms wall {user:6.2f} user {sys_:5.2f} sys {faults:6.0f} faults {peak:6.1f} MB peak{ratio}')
    return m

def to_bmp(path):
    return {
        'giflib_tobmp, frame 0 to BMP': [f'{helpers}/giflib_tobmp', path, f'{work}/giflib.bmp'],
        'zandrel /ay, frame 0 to BMP': [f'{bin}/zandrel', '/ay', path, f'{work}/out.bmp'],
    }

files = (('380 delta frames, 472 x 298', 'delta380'), ('100 full frames, 480 x 360', 'full100'),
         ('15 frames, 30 x 20', 'small15'), ('1 x 1 GIF (start-up)', 'one'))
for title, name in files:
    path = f'{work}/{name}.gif'
    commands = to_bmp(path)
    for argv in commands.values(): run(argv)
    with open(f'{work}/giflib.bmp', 'rb') as a, open(f'{work}/out.bmp', 'rb') as b:
        if a.read() != b.read(): sys.exit(f'{name}: the two BMPs differ')
    table(f'GIF to BMP, the same BMP written, {title}', path, commands, 'giflib_tobmp, frame 0 to BMP')

table('Opening and reading a 1 x 1 GIF (start-up)', f'{work}/one.gif',
      {'giflib DGifSlurp, every frame': [f'{helpers}/giflib_slurp', f'{work}/one.gif'],
       'zgif info, structure and codes': [f'{bin}/zgif', 'info', f'{work}/one.gif']},
      'giflib DGifSlurp, every frame')

sys.stdout.flush()
subprocess.run([f'{helpers}/bench_decode', '-n', str(max(runs, 15)), *(f'{work}/{name}.gif' for _, name in files)], check=True)

print('System time and page faults against frame count (delta frames, medians):')
counts = {n: f'{work}/delta{n}.gif' for n in (100, 380, 1000)}
for tool, argv in (('zgif info', lambda p: [f'{bin}/zgif', 'info', p]),
                   ('zandrel /ay', lambda p: [f'{bin}/zandrel', '/ay', p, f'{work}/out.bmp']),
                   ('giflib', lambda p: [f'{helpers}/giflib_slurp', p])):
    m = measure({n: argv(p) for n, p in counts.items()})
    print(f'  {tool:12} ' + '   '.join(f'{n:4} frames {m[n][2]:5.2f} ms sys {m[n][3]:5.0f} faults {peak_kb(argv(p)) / 1024:5.1f} MB' for n, p in counts.items()))
PY
