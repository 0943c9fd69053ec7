#!/bin/sh
# Runs a Windows program under Wine in a private prefix beside the build, made once, under a
# lock, by whichever run comes first (CTest starts several at a time). QUARNEL_WINEPREFIX names
# another prefix, and QUARNEL_WINE_DPI sets the DPI of a new one.
here=$(pwd)
while [ "$here" != / ] && [ ! -f "$here/CMakeCache.txt" ]; do here=$(dirname "$here"); done
export WINEPREFIX="${QUARNEL_WINEPREFIX:-$here/wineprefix}"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
# Debian's launcher script says on every start that wine32 is missing; Wine itself does not.
wine=$(command -v wine64 || { [ -x /usr/lib/wine/wine64 ] && echo /usr/lib/wine/wine64; } || command -v wine)
if [ ! -f "$WINEPREFIX/.quarnel-ready" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock 9
    if [ ! -f "$WINEPREFIX/.quarnel-ready" ]; then
      "$wine" wineboot --init >/dev/null 2>&1
      # A program that crashes ends with its backtrace on standard error, not in a dialog that
      # waits for a click no one gives.
      "$wine" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f \
        >/dev/null 2>&1
      if [ -n "${QUARNEL_WINE_DPI:-}" ]; then
        "$wine" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$QUARNEL_WINE_DPI" /f \
          >/dev/null 2>&1
      fi
      wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
      "$wineserver" -w
      touch "$WINEPREFIX/.quarnel-ready"
    fi
  ) 9>"$WINEPREFIX.lock"
fi
# Now and then Wine ends a program at once, before any of its code ran, saying at most a line of
# its own ("wine client error:0: recvmsg: Connection reset by peer", seen about once in a few
# hundred runs, more often on a loaded machine). Every program run here prints to standard output
# before it can fail, so such a start is tried again, twice at most; one that fails so each time
# fails.
out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
tries=0
while :; do
  started=$(date +%s)
  "$wine" "$@" >"$out" 2>"$err"
  rc=$?
  cat "$out"
  cat "$err" >&2
  tries=$((tries + 1))
  if [ "$rc" -eq 0 ] || [ -s "$out" ] || grep -qv '^wine' "$err" || [ "$tries" -ge 3 ] ||
    [ $(($(date +%s) - started)) -gt 5 ]; then
    exit "$rc"
  fi
  echo "wine-run.sh: $1 did not start under Wine (exit code $rc); starting it again" >&2
done
