#!/usr/bin/env bash
# The command line against the tools people script instead: a folder of 16 distinct 18-megapixel
# photos watermarked with one line of text and saved as JPEG at quality 75, by
#   inkbloom-cli (one process for the folder, one worker per core),
#   vips (a loop: load, composite the text, save; vips threads each picture itself),
#   ImageMagick convert (a loop: load, annotate, save; OpenMP threads each picture).
# The three alternate within each round, so that a busy machine hurts them alike. Round 1 is the
# cold case (each tool's first picture of this size in the run), later rounds are warm.
#   bash bench/cli-vs-vips.sh            ROUNDS=3 bash bench/cli-vs-vips.sh
set -euo pipefail
cd "$(dirname "$0")/.."
rounds="${ROUNDS:-2}"
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target inkbloom-cli >/dev/null
bash bench/fetch-photo.sh
cli="$PWD/build/src/cli/inkbloom-cli"

# 16 distinct photos: crops at different places of the photo enlarged by 6 %, so no two share
# their pixels and no tool can profit from a repeat.
photos=bench/data/cli16
if [ "$(ls "$photos"/*.jpg 2>/dev/null | wc -l)" -ne 16 ]; then
  mkdir -p "$photos"
  vips resize bench/data/photo-18mp.jpg "$photos/big.v" 1.06
  for i in $(seq 0 15); do
    vips extract_area "$photos/big.v" "$photos/photo$i.jpg[Q=92]" $((i * 20)) $((i * 13)) 5184 3456
  done
  rm -f "$photos/big.v"
fi

text="Copyright Inkbloom 2026"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# The text as vips composites it: rendered once with ImageMagick, white at 60 % opacity.
convert -background none -fill 'rgba(255,255,255,0.6)' -font DejaVu-Sans -pointsize 64 \
  label:"$text" "$work/overlay.png"

run_cli() {
  "$cli" --text "$text" --font "DejaVu Sans" --size 64 --color "#FFFFFF" --opacity 60 \
    --anchor "Bottom Right" --offset -40,-40 --quality 75 --on-exists replace \
    --output "$work/ib" "$photos"
}
run_vips() {
  mkdir -p "$work/vips"
  for f in "$photos"/*.jpg; do
    vips composite2 "$f" "$work/overlay.png" "$work/vips/$(basename "$f")[Q=75]" over \
      --x 4500 --y 3330
  done
}
run_convert() {
  mkdir -p "$work/im"
  for f in "$photos"/*.jpg; do
    convert "$f" -font DejaVu-Sans -pointsize 64 -fill 'rgba(255,255,255,0.6)' \
      -gravity southeast -annotate +40+40 "$text" -quality 75 "$work/im/$(basename "$f")"
  done
}
# Wall-clock seconds and CPU seconds (user + system, child processes included) of a command. On a
# machine others are using too, the CPU time is the steadier figure.
measure() {
  local TIMEFORMAT='%R %U %S' out
  out=$( { time "$@" >/dev/null 2>&1; } 2>&1 | tail -1)
  set -- $out
  echo "$1 $(echo "$2 + $3" | bc -l)"
}

printf '%-7s %-14s %-14s %-14s %-15s %-15s\n' round "inkbloom-cli" vips convert \
  "vs_vips" "vs_convert"
printf '%-7s %-14s %-14s %-14s %-15s %-15s\n' "" "wall / cpu s" "wall / cpu s" "wall / cpu s" \
  "wall / cpu" "wall / cpu"
for r in $(seq 1 "$rounds"); do
  read -r w_cli c_cli <<<"$(measure run_cli)"
  read -r w_vips c_vips <<<"$(measure run_vips)"
  read -r w_im c_im <<<"$(measure run_convert)"
  label=$([ "$r" -eq 1 ] && echo cold || echo warm)
  printf '%-7s %5.2f / %-6.2f %5.2f / %-6.2f %5.2f / %-6.2f %5.2fx / %-6s %5.2fx / %-6s\n' \
    "$r/$label" "$w_cli" "$c_cli" "$w_vips" "$c_vips" "$w_im" "$c_im" \
    "$(echo "$w_vips / $w_cli" | bc -l)" "$(printf '%.2fx' "$(echo "$c_vips / $c_cli" | bc -l)")" \
    "$(echo "$w_im / $w_cli" | bc -l)" "$(printf '%.2fx' "$(echo "$c_im / $c_cli" | bc -l)")"
done
echo "16 photos of 5184x3456, $(nproc) cores, load $(cut -d' ' -f1 /proc/loadavg); vs_* = that tool's time / inkbloom-cli's"
