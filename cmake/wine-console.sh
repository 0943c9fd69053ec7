#!/usr/bin/env bash
# Runs a Windows program in Wine's console under a pseudo-terminal (script, of util-linux), as a
# user runs it from a terminal, and prints what the console showed as lines: its cursor and
# line-clearing codes, carriage returns and empty lines taken out. REDIRECT ("", "2>/dev/null",
# ">/dev/null") applies to the program inside the terminal. Its exit code is not passed on.
#   wine-console.sh REDIRECT PROGRAM [ARGUMENT...]
# The prefix is QUARNEL_WINEPREFIX, or wine-run.sh's beside the build the program is in.
set -u
redirect=$1
shift
if [[ -z ${QUARNEL_WINEPREFIX:-} ]]; then
  here=$(dirname "$1")
  while [[ $here != / && ! -f $here/CMakeCache.txt ]]; do here=$(dirname "$here"); done
  QUARNEL_WINEPREFIX=$here/wineprefix
fi
# Debian's launcher script says on every start that wine32 is missing; Wine itself does not.
wine=$(command -v wine64 || { [[ -x /usr/lib/wine/wine64 ]] && echo /usr/lib/wine/wine64; } || command -v wine)
printf -v line '%q ' "$wine" "$@"
# A wide terminal: the console wraps nothing.
{ WINEPREFIX="$QUARNEL_WINEPREFIX" WINEDEBUG=-all SHELL=/bin/bash \
    script -qec "stty cols 400; $line $redirect" /dev/null < /dev/null || true; } |
  sed -e 's/\x1b\[[0-9;?]*[A-Za-z]//g' -e 's/\r//g' -e '/^$/d'
