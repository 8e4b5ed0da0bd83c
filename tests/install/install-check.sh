#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks that it lands as a desktop program does:
# both programs, the menu entry with the picture types, the icon and a manual page that renders.
#   install-check.sh BUILD-DIR
set -euo pipefail
build="$1"
prefix="$(mktemp -d)"
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

fail() { echo "install-check: $*" >&2; exit 1; }
for f in bin/inkbloom bin/inkbloom-cli share/applications/inkbloom.desktop \
         share/icons/hicolor/scalable/apps/inkbloom.svg share/man/man1/inkbloom-cli.1; do
  [ -e "$prefix/$f" ] || fail "$f is not installed"
done
[ -x "$prefix/bin/inkbloom-cli" ] || fail "inkbloom-cli is not executable"

desktop="$prefix/share/applications/inkbloom.desktop"
grep -qx 'Exec=inkbloom %F' "$desktop" || fail "the entry does not hand files to inkbloom"
grep -qx 'Icon=inkbloom' "$desktop" || fail "the entry names no icon"
for type in image/jpeg image/png image/bmp image/tiff image/x-tga image/vnd.adobe.photoshop; do
  grep -q "^MimeType=.*$type;" "$desktop" || fail "the entry does not open $type"
done
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$desktop"
fi

xmllint --noout "$prefix/share/icons/hicolor/scalable/apps/inkbloom.svg"
warnings="$(groff -man -Tutf8 -ww "$prefix/share/man/man1/inkbloom-cli.1" 2>&1 >/dev/null)"
[ -z "$warnings" ] || fail "the manual page has warnings: $warnings"
# Every option the program knows is in the manual.
for option in $("$prefix/bin/inkbloom-cli" --help | grep -o -- '--[a-z-]*' | sort -u); do
  grep -q -- "$(echo "$option" | sed 's/-/\\\\-/g')" "$prefix/share/man/man1/inkbloom-cli.1" ||
    fail "the manual page does not describe $option"
done
"$prefix/bin/inkbloom-cli" --version | grep -q '^inkbloom-cli ' || fail "no version"
echo "install-check: ok"
