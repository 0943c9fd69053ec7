#!/bin/sh
# The driver in Wine's console under a pseudo-terminal, as a user runs it from a terminal: every
# line of standard output and error shows, whole and in order, on every run, with either stream
# redirected in turn. What a run writes through pipes is what its console must show.
#   console_under_wine.sh WINE_RUN QUARNEL_CLI_EXE
set -u
wine_run=$1
cli=$2
console="$(dirname "$wine_run")/wine-console.sh"
# The prefix wine-run.sh makes beside the build.
here=$(dirname "$cli")
while [ "$here" != / ] && [ ! -f "$here/CMakeCache.txt" ]; do here=$(dirname "$here"); done
export QUARNEL_WINEPREFIX="${QUARNEL_WINEPREFIX:-$here/wineprefix}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 2
# One member, a.txt, holding "hello".
printf 'BIGF\0\0\0\x23\0\0\0\x01\0\0\0\x1e\0\0\0\x20\0\0\0\x05a.txt\0\0\0hello' > one.viv
"$wine_run" "$cli" --version > /dev/null 2>&1 || { echo "quarnel-cli does not start under Wine"; exit 1; }

# Lines as the console shows them: without empty lines and carriage returns.
plain() { sed -e 's/\r//g' -e '/^$/d'; }

failures=0
check() {
  redirect=$1
  shift
  # What each stream holds, through pipes.
  "$wine_run" "$cli" "$@" > expected.out 2> expected.err
  case $redirect in
    none) cat expected.out expected.err | plain > expected; to= ;;
    err) plain < expected.out > expected; to='2>/dev/null' ;;
    out) plain < expected.err > expected; to='>/dev/null' ;;
  esac
  for run in 1 2 3; do
    bash "$console" "$to" "$cli" "$@" > shown
    if ! cmp -s expected shown; then
      echo "FAILED: quarnel-cli $* (redirected: $redirect), run $run; expected, then shown:"
      cat expected
      echo "--"
      cat shown
      failures=$((failures + 1))
      return
    fi
  done
  echo "ok: quarnel-cli $* (redirected: $redirect)"
}

check none --help
check err /?
check err --version
check out bogus
check none list one.viv
check err list one.viv
check out list missing.viv
check err verify one.viv
check out verify one.viv
[ "$failures" -eq 0 ]
