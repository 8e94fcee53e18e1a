#!/usr/bin/env bash
# Packs the PNG sizes of the program's icon (packaging/linux/icons/, rendered from its SVG) into
# ravuve-config.ico, the icon of the Windows programs and of their installer. Each size is kept
# as a PNG inside the .ico, as Windows reads it since Vista. The .ico is kept in the repository,
# so that the build needs no image tool; run this after render.sh.
set -euo pipefail
cd "$(dirname "$0")"
python3 - ../linux/icons ravuve-config.ico <<'PY'
import pathlib
import struct
import sys

icons, output = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
sizes = [16, 24, 32, 48, 64, 128, 256]
images = [(icons / f"ravuve-config-{size}.png").read_bytes() for size in sizes]
header = struct.pack("<HHH", 0, 1, len(images))
offset = len(header) + 16 * len(images)
entries = b""
for size, image in zip(sizes, images):
    # One byte each for width and height, where 0 stands for 256.
    entries += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(image), offset)
    offset += len(image)
output.write_bytes(header + entries + b"".join(images))
PY
