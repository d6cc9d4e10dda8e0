#!/usr/bin/env python3
"""Draws the launcher's icon: 32 x 32 pixels, 24 bits, one image. Run it to rewrite launcher.ico.

A teal disc with a white launch arrow and an orange spark: the plug-in manager setting off.
"""
import math
import struct
import sys
from pathlib import Path

SIZE = 32


def pixel(x, y):
    """Answers (r, g, b, opaque) for the pixel centre (x + 0.5, y + 0.5), y counted from the top."""
    cx, cy = x + 0.5 - 16, y + 0.5 - 16
    r = math.hypot(cx, cy)
    if r > 15.5:
        return (0, 0, 0, False)
    if r > 14.0:
        return (0x0B, 0x4F, 0x55, True)  # dark rim
    # The arrow: a triangle pointing right, its tip at x = 24.
    if 10 <= x <= 23 and abs(y + 0.5 - 16) <= (24 - (x + 0.5)) * 0.62:
        return (0xFF, 0xFF, 0xFF, True)
    # The spark behind it.
    if 5 <= x <= 8 and 14 <= y <= 17:
        return (0xFF, 0x8C, 0x1A, True)
    shade = int(0x20 * (cy + 16) / 32)
    return (0x1A, 0x9E - shade, 0xA8 - shade, True)


def icon_bytes():
    rows_xor = []
    rows_and = []
    for y in reversed(range(SIZE)):  # bottom-up, as in every DIB
        row = bytearray()
        mask = 0
        for x in range(SIZE):
            red, green, blue, opaque = pixel(x, y)
            row += bytes((blue, green, red))
            if not opaque:
                mask |= 1 << (31 - x)
        rows_xor.append(bytes(row))
        rows_and.append(struct.pack(">I", mask))
    xor = b"".join(rows_xor)
    and_mask = b"".join(rows_and)
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 24, 0, len(xor) + len(and_mask), 0, 0, 0, 0)
    image = header + xor + and_mask
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, 1, 24, len(image), 6 + 16)
    return directory + entry + image


if __name__ == "__main__":
    out = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).with_name("launcher.ico")
    out.write_bytes(icon_bytes())
