#!/usr/bin/env bash
# The Windows release as a modder gets it: unzipped, and both programs run from that copy under
# Wine: the console program's version and an unpack, then an unpack through the window.
#   check-release.sh BUILD_DIR/quarnel-VERSION-windows-x64.zip
set -euo pipefail
zip=$(realpath "$1")
build=$(dirname "$zip")
wine_run=$(realpath "$(dirname "$0")")/wine-run.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unzip -q "$zip" -d "$work"
release=$(echo "$work"/quarnel-*-windows-x64)
windows() { local path=$1; echo "Z:${path//\//\\}"; }
run() { (cd "$build" && "$wine_run" "$@"); }

# One member, a.txt, holding "hello", in the packer's layout.
printf 'BIGF\0\0\0\x23\0\0\0\x01\0\0\0\x1e\0\0\0\x20\0\0\0\x05a.txt\0\0\0hello' > "$work/one.viv"
cp "$work/one.viv" "$work/two.viv"

version=$(run "$release/quarnel-cli.exe" --version)
[[ $version == "quarnel-cli "* ]] || { echo "quarnel-cli --version printed: $version"; exit 1; }
run "$release/quarnel-cli.exe" unpack "$(windows "$work/one.viv")" > "$work/cli.log"
[[ $(cat "$work/one/a.txt") == hello ]] || { echo "quarnel-cli did not unpack"; cat "$work/cli.log"; exit 1; }

# The window shows its splash, unpacks the file it was given and stays open: it is given time
# enough, then closed. A Wine server left from runs without a display would keep it from one.
stop_wine() { WINEPREFIX="$build/wineprefix" wineserver -k 2>/dev/null || true; }
stop_wine
(cd "$build" && timeout 45 xvfb-run -a "$wine_run" "$release/quarnel.exe" "$(windows "$work/two.viv")") \
  > "$work/window.log" 2>&1 || true
stop_wine
[[ $(cat "$work/two/a.txt" 2>/dev/null) == hello ]] || { echo "quarnel.exe did not unpack"; ls "$work"; tail -5 "$work/window.log"; exit 1; }
echo "release $(basename "$zip"): $version, both programs unpack from the unzipped copy"
