#!/usr/bin/env bash
# Renders the PNG sizes of the icon from ravuve-config.svg (rsvg-convert, Debian librsvg2-bin).
# The PNGs are kept in the repository, so that the build needs no SVG renderer; run this after
# changing the SVG.
set -euo pipefail
cd "$(dirname "$0")"
for size in 16 24 32 48 64 128 256; do
  rsvg-convert --width "$size" --height "$size" ravuve-config.svg --output "ravuve-config-$size.png"
done
