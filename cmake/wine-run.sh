#!/bin/sh
# Runs a Windows program under Wine in a private prefix beside the build, made once, under a
# lock, by whichever run comes first (CTest starts several at a time). QUARNEL_WINEPREFIX names
# another prefix, and QUARNEL_WINE_DPI sets the DPI of a new one.
here=$(pwd)
while [ "$here" != / ] && [ ! -f "$here/CMakeCache.txt" ]; do here=$(dirname "$here"); done
export WINEPREFIX="${QUARNEL_WINEPREFIX:-$here/wineprefix}"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
wine=$(command -v wine64 || command -v wine || echo /usr/lib/wine/wine64)
if [ ! -f "$WINEPREFIX/.quarnel-ready" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock 9
    if [ ! -f "$WINEPREFIX/.quarnel-ready" ]; then
      "$wine" wineboot --init >/dev/null 2>&1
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
exec "$wine" "$@"
