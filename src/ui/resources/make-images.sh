#!/usr/bin/env bash
# Draws the window's logo and icon from shapes and text. The results are committed; run this
# only to change the pictures. Needs ImageMagick and the DejaVu fonts.
set -euo pipefail
cd "$(dirname "$0")"
font=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf

# Logo, 100 x 108: a navy tile with a rising arrow over the product's initials.
convert -size 100x108 gradient:'#1d3f8a'-'#0b1f4d' \
  -fill '#f2b632' -stroke none -draw "polygon 50,6 74,28 60,28 60,46 40,46 40,28 26,28" \
  -fill white -font "$font" -pointsize 30 -gravity south -annotate +0+22 'Tn' \
  -fill '#cfe0ff' -pointsize 11 -annotate +0+7 'TRELLAN' \
  -quality 92 logo.jpg
# The same picture as a bitmap for the Windows build's picture control.
convert logo.jpg -type TrueColor BMP3:logo.bmp

# Icon: the arrow on a rounded navy square, at the sizes Windows and X window managers use.
for s in 16 32 48 64; do
  convert -size 64x64 xc:none \
    -fill '#1d3f8a' -draw "roundrectangle 2,2 61,61 10,10" \
    -fill '#f2b632' -draw "polygon 32,8 56,34 42,34 42,56 22,56 22,34 8,34" \
    -resize ${s}x${s} "icon-$s.png"
done
convert icon-16.png icon-32.png icon-48.png icon-64.png TnUpdater.ico
cp icon-64.png icon.png
rm icon-16.png icon-32.png icon-48.png icon-64.png
