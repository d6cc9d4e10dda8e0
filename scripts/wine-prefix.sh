#!/usr/bin/env bash
# Prepares the Wine prefix the win32 tests run in (inside the build folder). Safe to run again.
set -euo pipefail
prefix=${1:?usage: wine-prefix.sh PREFIX_DIR}
mkdir -p "$(dirname "$prefix")"
prefix=$(cd "$(dirname "$prefix")" && pwd)/$(basename "$prefix")
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win32
if [ ! -f "$prefix/system.reg" ]; then
  wineboot -i >/dev/null 2>&1 || true
  wineserver -w
fi
[ -f "$prefix/system.reg" ] || { echo "wine-prefix.sh: could not create $prefix" >&2; exit 1; }
# A program that crashes ends at once instead of starting winedbg, which can sit until the test's time
# limit: no debugger starts, and no crash dialog waits for a click.
if ! grep -q '^"Debugger"="false"' "$prefix/system.reg"; then
  wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /d false /f >/dev/null 2>&1
  wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
  wineserver -w
fi
grep -q '^"Debugger"="false"' "$prefix/system.reg" || { echo "wine-prefix.sh: could not turn the debugger off in $prefix" >&2; exit 1; }
