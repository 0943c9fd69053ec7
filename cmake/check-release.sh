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

# The texts beside the programs, with Windows line ends; both programs' licence, manifest and
# version resource.
for text in README.txt LICENSE.txt; do
  [[ -s "$release/$text" ]] || { echo "the release lacks $text"; exit 1; }
  [[ $(grep -c $'\r$' "$release/$text") == $(wc -l < "$release/$text") ]] ||
    { echo "$text has lines without CRLF"; exit 1; }
done
grep -q "MIT License" "$release/LICENSE.txt" || { echo "LICENSE.txt holds no licence"; exit 1; }
for program in quarnel-cli.exe quarnel.exe; do
  for wanted in 'level="asInvoker"' 35138b9a-5d96-4fbd-8e2d-a2440225f93a \
      4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38 1f676c76-80e1-4239-95bb-83d0f6d0da78 \
      8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a; do
    grep -qa -- "$wanted" "$release/$program" || { echo "$program's manifest lacks $wanted"; exit 1; }
  done
  strings -el "$release/$program" | grep -q "^Copyright (c) 2026 The Quarnel team" ||
    { echo "$program has no LegalCopyright"; exit 1; }
done

# The release says what it does: both kinds of archive, in the text and in the descriptions.
grep -q '\.big archives' "$release/README.txt" || { echo "README.txt names no .big"; exit 1; }
for program in quarnel-cli.exe quarnel.exe; do
  strings -el "$release/$program" | grep -q '\.viv and \.big' ||
    { echo "$program's FileDescription names not both kinds"; exit 1; }
done

version=$(run "$release/quarnel-cli.exe" --version)
[[ $version == "quarnel-cli "* ]] || { echo "quarnel-cli --version printed: $version"; exit 1; }
run "$release/quarnel-cli.exe" unpack "$(windows "$work/one.viv")" > "$work/cli.log"
[[ $(cat "$work/one/a.txt") == hello ]] || { echo "quarnel-cli did not unpack"; cat "$work/cli.log"; exit 1; }

# The same in Wine's console under a pseudo-terminal, as from a terminal: what each program
# prints there is what it prints through a pipe, with the other stream redirected or not.
in_console() { QUARNEL_WINEPREFIX="$build/wineprefix" bash "$(dirname "$wine_run")/wine-console.sh" "$@"; }
cp "$work/one.viv" "$work/three.viv"
for redirect in "" "2>/dev/null"; do
  shown=$(in_console "$redirect" "$release/quarnel-cli.exe" --version)
  [[ $shown == "$version" ]] || { echo "quarnel-cli --version in a console ($redirect) showed: $shown"; exit 1; }
  shown=$(in_console "$redirect" "$release/quarnel.exe" --version)
  [[ $shown == "Quarnel "* ]] || { echo "quarnel --version in a console ($redirect) showed: $shown"; exit 1; }
done
piped=$(run "$release/quarnel-cli.exe" list "$(windows "$work/one.viv")")
shown=$(in_console "2>/dev/null" "$release/quarnel-cli.exe" list "$(windows "$work/one.viv")")
[[ $shown == "$piped" ]] || { echo "quarnel-cli list in a console showed: $shown"; exit 1; }
shown=$(in_console ">/dev/null" "$release/quarnel-cli.exe" list "$(windows "$work/none.viv")")
[[ $shown == *none.viv* ]] || { echo "quarnel-cli's error in a console showed: $shown"; exit 1; }
shown=$(in_console "2>/dev/null" "$release/quarnel-cli.exe" unpack "$(windows "$work/three.viv")")
[[ $shown == *a.txt* && $(cat "$work/three/a.txt") == hello ]] ||
  { echo "quarnel-cli unpack in a console showed: $shown"; exit 1; }

# File types on request, as File, "File types ..." makes them, in a prefix of their own: the
# user's classes name quarnel.exe for .big and .viv with Open and "Unpack here", a Start-menu
# shortcut comes with them, and "off" takes both away.
types_prefix="$work/types-prefix"
types() { (cd "$build" && QUARNEL_WINEPREFIX="$types_prefix" "$wine_run" "$@"); }
types "$release/quarnel.exe" --file-types on | grep -q "open with Quarnel" ||
  { echo "quarnel --file-types on did not say it made them"; exit 1; }
classes=$(types reg query 'HKCU\Software\Classes' /s | tr -d '\r')
for wanted in 'Classes\.big' 'Classes\.viv' 'Quarnel.Archive' 'Unpack here' 'quarnel.exe" --unpack "%1"'; do
  [[ $classes == *"$wanted"* ]] || { echo "the file types lack $wanted"; exit 1; }
done
shortcut=$(find "$types_prefix/drive_c/users" -name Quarnel.lnk -path '*Start Menu*' | head -1)
[[ -n $shortcut ]] || { echo "no Start-menu shortcut was made"; exit 1; }
types "$release/quarnel.exe" --file-types off > /dev/null
classes=$(types reg query 'HKCU\Software\Classes' /s | tr -d '\r')
[[ $classes != *Quarnel.Archive* && ! -e $shortcut ]] ||
  { echo "quarnel --file-types off left its file types or shortcut"; exit 1; }

# The window shows its splash, unpacks the file it was given with --unpack (given alone, an
# archive would only open in its view) and stays open: it is given time
# enough, then closed. A Wine server left from runs without a display would keep it from one.
stop_wine() { WINEPREFIX="$build/wineprefix" wineserver -k 2>/dev/null || true; }
stop_wine
(cd "$build" && timeout 45 xvfb-run -a "$wine_run" "$release/quarnel.exe" --unpack "$(windows "$work/two.viv")") \
  > "$work/window.log" 2>&1 || true
stop_wine
[[ $(cat "$work/two/a.txt" 2>/dev/null) == hello ]] || { echo "quarnel.exe did not unpack"; ls "$work"; tail -5 "$work/window.log"; exit 1; }
echo "release $(basename "$zip"): $version, both programs unpack from the unzipped copy and answer in a console; the file types come and go on request"
