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
# Wine's own faces (fonts-wine) are not where this Wine looks for them: they go into the prefix's
# font folder, so that title-bar buttons show their symbols (Marlett) and dialogs get Tahoma.
fonts="$prefix/drive_c/windows/Fonts"
if [ -d /usr/share/wine/fonts ] && [ ! -f "$fonts/marlett.ttf" ]; then
  mkdir -p "$fonts"
  cp /usr/share/wine/fonts/*.ttf "$fonts/"
fi
# Windows' core faces are not free: Liberation Sans and Serif have the metrics of Arial and Times New
# Roman, and FreeMono is a Courier of Courier New's metrics and shape. Wine takes a replacement only
# from its own list, so without these a window that asks for Courier New gets the default sans face.
if ! grep -q '^"Courier New"="FreeMono"' "$prefix/user.reg"; then
  for pair in "Arial=Liberation Sans" "Times New Roman=Liberation Serif" "Courier New=FreeMono"; do
    wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "${pair%%=*}" /d "${pair#*=}" /f >/dev/null 2>&1
  done
  wineserver -w
fi
grep -q '^"Debugger"="false"' "$prefix/system.reg" || { echo "wine-prefix.sh: could not turn the debugger off in $prefix" >&2; exit 1; }
