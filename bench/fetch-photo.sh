#!/usr/bin/env bash
# Puts an 18-megapixel photograph at bench/data/photo-18mp.jpg for the benchmarks: the largest
# JPEG of a Debian wallpaper package, cropped to a camera's 5184x3456. Does nothing when the file
# is already there; the benchmarks fall back to a synthetic picture when it cannot be fetched.
#   PHOTO_PACKAGE=...   the package to take it from (default: mate-backgrounds)
set -euo pipefail
cd "$(dirname "$0")"
out=data/photo-18mp.jpg
if [ -s "$out" ]; then
  exit 0
fi
package="${PHOTO_PACKAGE:-mate-backgrounds}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p data
(cd "$work" && apt-get download -qq "$package" 2>/dev/null) || {
  echo "fetch-photo: cannot download $package (run 'apt-get update' first?)" >&2
  exit 1
}
dpkg-deb -x "$work"/*.deb "$work/x"
largest="$(find "$work/x" -type f \( -iname '*.jpg' -o -iname '*.jpeg' \) -printf '%s\t%p\n' \
  | sort -n | tail -1 | cut -f2)"
if [ -z "$largest" ]; then
  echo "fetch-photo: $package holds no JPEG" >&2
  exit 1
fi
# Fill 5184x3456 and cut off the overflow, so every run measures the same number of pixels.
convert "$largest" -resize '5184x3456^' -gravity center -extent 5184x3456 -quality 95 "$work/photo.jpg"
mv "$work/photo.jpg" "$out"
echo "fetch-photo: $out from $(basename "$largest") ($package)"
