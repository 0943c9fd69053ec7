#!/usr/bin/env bash
# The Linux package as a user gets it: what it holds, what it depends on, and both programs
# run from a scratch root it was unpacked into.
#   check-deb.sh BUILD_DIR/quarnel_VERSION_amd64.deb
set -euo pipefail
deb=$(realpath "$1")
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
contents=$(dpkg-deb --contents "$deb")
for wanted in ./usr/bin/quarnel ./usr/bin/quarnel-cli ./usr/share/doc/quarnel/copyright \
    ./usr/share/applications/quarnel.desktop \
              ./usr/share/icons/hicolor/48x48/apps/quarnel.png ./usr/share/icons/hicolor/scalable/apps/quarnel.svg \
              ./usr/share/mime/packages/quarnel.xml; do
  grep -q " $wanted\$" <<<"$contents" || { echo "$(basename "$deb") lacks $wanted"; echo "$contents"; exit 1; }
done
depends=$(dpkg-deb --field "$deb" Depends)
grep -q "libqt6widgets6" <<<"$depends" || { echo "$(basename "$deb") depends on: $depends"; exit 1; }
recommends=$(dpkg-deb --field "$deb" Recommends)
grep -q "xdg-utils" <<<"$recommends" || { echo "$(basename "$deb") recommends: $recommends"; exit 1; }
dpkg-deb --extract "$deb" "$root"
# The desktop learns both kinds: the globs and the tags.
for wanted in '*.viv' '*.big' 'BIGF' 'BIG4'; do
  grep -qF "\"$wanted\"" "$root/usr/share/mime/packages/quarnel.xml" || { echo "the MIME type lacks $wanted"; exit 1; }
done
cli=$("$root/usr/bin/quarnel-cli" --version)
window=$(QT_QPA_PLATFORM=offscreen "$root/usr/bin/quarnel" --version)
[[ $cli == "quarnel-cli "* && $window == "Quarnel "* ]] || { echo "the programs printed: $cli / $window"; exit 1; }
# A program from the package does its work: one member, a.txt, holding "hello".
printf 'BIGF\0\0\0\x23\0\0\0\x01\0\0\0\x1e\0\0\0\x20\0\0\0\x05a.txt\0\0\0hello' > "$root/one.viv"
"$root/usr/bin/quarnel-cli" unpack "$root/one.viv" > /dev/null
[[ $(cat "$root/one/a.txt") == hello ]] || { echo "the packaged quarnel-cli did not unpack"; exit 1; }
echo "package $(basename "$deb"): $cli, $window; depends on $depends"
