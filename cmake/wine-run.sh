#!/bin/sh
# Runs a Windows program under Wine in a private prefix beside the build, made once, under a
# lock, by whichever run comes first (CTest starts several at a time).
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
      wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
      "$wineserver" -w
      touch "$WINEPREFIX/.quarnel-ready"
    fi
  ) 9>"$WINEPREFIX.lock"
fi
exec "$wine" "$@"
