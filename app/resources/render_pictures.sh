#!/bin/sh
# Renders the pictures of the main window from their SVG sources (Qt here has no
# SVG module, so the window loads PNGs). Needs ImageMagick.
set -e
cd "$(dirname "$0")"
for svg in *.svg; do
    name=${svg%.svg}
    convert -background none -density 96 "$svg" -depth 8 "PNG32:$name.png"
    case $name in
    contato_fundo) ;;
    *) convert -background none -density 192 "$svg" -depth 8 "PNG32:$name@2x.png" ;;
    esac
done
