#!/bin/sh
# Writes tiny image files into the folder $1, one subfolder per image harness (tiff, fits, image_png, ...): the
# seeds committed under fuzz/corpus/. Needs ImageMagick's convert and python3.
set -eu
out=$1
src=$(mktemp -d)
trap 'rm -rf "$src"' EXIT
im() { convert "$src/a.png" "$@"; }

convert -size 5x3 gradient:red-blue "$src/a.png"
convert -size 16x4 gradient:yellow-black -alpha set -channel A -fx 'i/w' "$src/b.png"

mkdir -p "$out/tiff" "$out/fits" "$out/image"
for f in png bmp gif psd pic pnm hdr tga jpeg; do mkdir -p "$out/image_$f"; done

# TIFF: 8- and 16-bit, float, LZW with and without the predictor, both byte orders, a strip per row, grey
im -compress none "$out/tiff/rgb8.tif"
im -depth 16 -compress lzw "$out/tiff/rgb16_lzw.tif"
im -define quantum:format=floating-point -depth 32 -compress lzw "$out/tiff/float_lzw.tif"
im -compress lzw -define tiff:predictor=2 "$out/tiff/lzw_predictor.tif"
im -compress none -define tiff:endian=msb "$out/tiff/big_endian.tif"
im -compress none -define tiff:rows-per-strip=1 "$out/tiff/strips.tif"
im -colorspace gray -compress none "$out/tiff/grey.tif"
im -compress none -define tiff:tile-geometry=16x16 "$out/tiff/tiled.tif"

# FITS: 16- and 32-bit integers, 8-bit and float (read as zero pixels), three planes
im -colorspace gray -depth 16 "$out/fits/grey16.fits"
im -colorspace gray -depth 32 "$out/fits/grey32.fits"
im -colorspace gray -depth 8 "$out/fits/grey8.fits"
im -colorspace gray -define quantum:format=floating-point -depth 32 "$out/fits/float.fits"
im -depth 16 "$out/fits/rgb16.fits"

# The formats decoded through stb_image (JPEG through libjpeg)
im "$out/image_png/rgb.png"
convert "$src/b.png" "$out/image_png/rgba.png"
im -colorspace gray -depth 16 "$out/image_png/grey16.png"
im -interlace PNG "$out/image_png/interlaced.png"
im "png8:$out/image_png/palette.png"
im "bmp3:$out/image_bmp/rgb24.bmp"
convert "$src/b.png" "bmp:$out/image_bmp/rgba32.bmp"
im -type palette -compress RLE "bmp3:$out/image_bmp/rle8.bmp"
im -type palette "bmp3:$out/image_bmp/palette8.bmp"
im "bmp2:$out/image_bmp/os2.bmp"
im "$out/image_gif/still.gif"
convert "$src/a.png" "$src/b.png" -delay 10 "$out/image_gif/two_frames.gif"
# ImageMagick compresses PSD by run lengths unless told otherwise, which stb_image reads only at 8 bits a channel
# (the gradients above are 16-bit): raw 16-bit samples, and run lengths of 8 bits
im -compress none "$out/image_psd/rgb.psd"
convert "$src/b.png" "$out/image_psd/rgba.psd"
im -depth 8 -compress RLE "$out/image_psd/rle.psd"
im -colorspace gray "$out/image_psd/grey.psd"
im "$out/image_pnm/grey.pgm"
im "$out/image_pnm/rgb.ppm"
im -depth 16 "$out/image_pnm/rgb16.ppm"
im "$out/image_hdr/flat.hdr"
convert "$src/b.png" "$out/image_hdr/rle.hdr"
im "$out/image_tga/rgb.tga"
convert "$src/b.png" -compress RLE "$out/image_tga/rgba_rle.tga"
im -colorspace gray "$out/image_tga/grey.tga"
im "$out/image_jpeg/baseline.jpg"
im -interlace JPEG "$out/image_jpeg/progressive.jpg"
im -colorspace gray "$out/image_jpeg/grey.jpg"

# Softimage PIC, written by hand: 4 x 2 pixels, RGB in one packet (uncompressed, or pure run-length) and alpha in
# a mixed run-length packet
python3 - "$out/image_pic" <<'EOF'
import struct, sys
def pic(rgb_type):
    h = b"\x53\x80\xf6\x34" + struct.pack(">f", 3.71) + b"glimmerquill seed".ljust(80, b"\0") + b"PICT"
    h += struct.pack(">HHfHH", 4, 2, 1.0, 3, 0)
    h += bytes([1, 8, rgb_type, 0xe0]) + bytes([0, 8, 2, 0x10])
    for y in range(2):
        if rgb_type == 0:
            h += bytes(v for x in range(4) for v in (60 * x, 100 * y, 200))
        else:
            h += bytes([2, 10, 20, 30, 2, 200, 100, 50])
        h += bytes([0x83, 255]) if y == 0 else bytes([1, 0, 128, 0x81, 255])
    return h
open(sys.argv[1] + "/raw.pic", "wb").write(pic(0))
open(sys.argv[1] + "/rle.pic", "wb").write(pic(1))
EOF

# The dispatch harness: one of each
for d in "$out"/image_*; do cp "$(ls "$d"/* | head -n 1)" "$out/image/"; done
cp "$out/tiff/rgb16_lzw.tif" "$out/fits/grey16.fits" "$out/image/"
