#!/usr/bin/env bash
# Seed corpora for the fuzz targets: small pictures of every format the readers take, made with
# ImageMagick, the crafted hostile files (small ones: large seeds slow every run), and number texts.
#   make-corpus.sh OUTDIR WRITE_CRAFTED_FILES
set -euo pipefail
out="$1"
crafted_tool="$2"
pictures="$out/picture-reader"
numbers="$out/number-text"
designs="$out/design-file"
rm -rf "$out"
mkdir -p "$pictures" "$numbers" "$designs"

src="$out/source.png"
convert -size 24x16 gradient:red-blue \( -size 24x16 gradient:white-black -rotate 90 -resize 24x16! \) \
  -alpha off -compose CopyOpacity -composite "$src"
make() {  # name, then ImageMagick options and coder
  local name="$1"; shift
  local coder="${*: -1}"
  convert "$src" "${@:1:$#-1}" "$coder:$pictures/$name"
}
make plain.jpg -alpha off JPEG
make progressive.jpg -alpha off -interlace Plane JPEG
make cmyk.jpg -alpha off -colorspace CMYK JPEG
make gray.jpg -alpha off -colorspace Gray JPEG
make plain.png PNG
make palette.png -alpha off -colors 8 PNG8
make interlaced.png -interlace PNG PNG
make plain.gif GIF
make plain.bmp BMP3
make alpha.bmp BMP
make rle.bmp -alpha off -colors 16 -compress RLE BMP3
make plain.tif TIFF
make lzw.tif -compress LZW TIFF
make plain.webp WEBP
make plain.ico ICO
make plain.ppm -alpha off PPM
make plain.pgm -alpha off PGM
make plain.tga -alpha off TGA
make rle.tga -alpha off -compress RLE TGA
make plain.psd PSD
make rle.psd -compress RLE PSD
make plain.sgi -alpha off SGI
make rle.sgi -alpha off -compress RLE SGI
make plain.xbm -alpha off XBM
make plain.xpm -alpha off XPM

"$crafted_tool" "$out/crafted"
find "$out/crafted" -type f -size -256k -exec mv {} "$pictures/" \;
rm -rf "$out/crafted" "$src"

printf '%s' '12' >"$numbers/integer"
printf '%s' '-3.25e2' >"$numbers/exponent"
printf '%s' '  +.5' >"$numbers/blanks"
printf '%s' '1e400' >"$numbers/huge"
printf '%s' '-0' >"$numbers/negative-zero"
printf '%s' '0.1000000000000000055511151231257827' >"$numbers/long"
printf '%s' '1,5' >"$numbers/comma"
printf '%s' 'abc' >"$numbers/text"
printf '%s' '4.9406564584124654e-324' >"$numbers/subnormal"
cat >"$designs/full.json" <<'JSON'
{
  "kind": "inkbloom design",
  "version": 1,
  "watermark": {"text": "Copyright \u00a9 2026", "font": "DejaVu Sans", "size": 24,
    "color": "#FFEE00", "opacity": 60, "anchor": "Bottom Right", "offsetX": -12.5,
    "offsetY": 3, "scaleToPicture": true, "useFile": true, "file": "marks/logo.png"},
  "output": {"format": "png", "jpegQuality": 80, "sizeLimit": {"on": true, "kb": 300},
    "pngEffort": 6, "bmpHeader": "v5", "runLength": false}
}
JSON
printf '%s' '{"kind": "inkbloom design", "version": 1}' >"$designs/minimal.json"
printf '%s' '{"kind": "inkbloom design", "version": 1, "watermark": {"file": "/abs/../x.png"}}' \
  >"$designs/absolute.json"
printf '%s' '{"kind": "inkbloom design", "version": 2}' >"$designs/future.json"
printf '%s' '[{"kind": 1}, null, true, 1e999]' >"$designs/other.json"
touch "$out/made"
