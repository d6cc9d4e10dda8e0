#!/usr/bin/env python3
"""Writes a photo-like 24-bit BMP: a lake at sunset with hills, soft gradients and film grain.

It stands in for a photograph in the README's before/after pictures: tens of thousands of colours in
smooth ramps, which is where reduction to 256 colours shows. Everything is computed from the pixel
position alone (no random generator, no outside file), so the bytes are the same on every run.
"""
import math
import struct
import sys

WIDTH, HEIGHT = 320, 240
HORIZON = 150


def mix(a, b, t):
    t = min(max(t, 0.0), 1.0)
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def grain(x, y):
    # An integer hash of the position, centred on zero: fixed noise, like film grain.
    h = (x * 374761393 + y * 668265263) & 0xFFFFFFFF
    h = ((h ^ (h >> 13)) * 1274126177) & 0xFFFFFFFF
    return ((h ^ (h >> 16)) & 0xFF) / 255.0 - 0.5


def ridge(x, scale, phase, height):
    # A hill line from a few fixed sine waves.
    s = 0.0
    for k, amp in ((1, 1.0), (2.3, 0.45), (5.1, 0.2), (11.7, 0.08)):
        s += amp * math.sin(x / scale * k + phase * k)
    return height + s * 14.0


SUN = (228.0, 112.0)


def sky(x, y):
    t = y / HORIZON
    top, middle, low = (22, 34, 92), (128, 70, 140), (250, 170, 90)
    c = mix(top, middle, t / 0.6) if t < 0.6 else mix(middle, low, (t - 0.6) / 0.4)
    d = math.hypot(x - SUN[0], y - SUN[1])
    glow = math.exp(-d / 38.0)
    c = mix(c, (255, 226, 150), glow * 0.9)
    if d < 15:
        c = mix(c, (255, 246, 214), min(1.0, (15 - d) / 2.0))
    return c


def pixel(x, y):
    far = ridge(x, 41.0, 0.7, HORIZON - 22)
    near = ridge(x, 23.0, 2.1, HORIZON - 6)
    if y < HORIZON:
        if y > near:
            c = mix((48, 40, 62), (26, 30, 38), (y - near) / 20.0)
        elif y > far:
            haze = (y - far) / max(1.0, HORIZON - far)
            c = mix((120, 80, 120), (86, 62, 104), haze)
        else:
            c = sky(x, y)
    else:
        # The lake mirrors the sky, darker and broken by ripples that grow towards the viewer.
        depth = (y - HORIZON) / (HEIGHT - HORIZON)
        ripple = math.sin(y * 1.7 + math.sin(x / 9.0) * (1 + depth * 3)) * (2 + depth * 10)
        mirrored = HORIZON - (y - HORIZON) * 1.4 + ripple
        c = sky(x + ripple, min(HORIZON - 1, max(0, mirrored)))
        c = mix(c, (14, 22, 48), 0.25 + depth * 0.5)
    g = grain(x, y) * 10.0
    return tuple(min(255, max(0, int(round(v + g)))) for v in c)


def main(path):
    stride = (WIDTH * 3 + 3) & ~3
    rows = []
    for y in range(HEIGHT - 1, -1, -1):  # bottom-up, as BMP rows are stored
        row = bytearray()
        for x in range(WIDTH):
            r, g, b = pixel(x, y)
            row += bytes((b, g, r))
        row += bytes(stride - len(row))
        rows.append(bytes(row))
    image = b"".join(rows)
    header = struct.pack("<2sIHHI", b"BM", 14 + 40 + len(image), 0, 0, 14 + 40)
    info = struct.pack("<IiiHHIIiiII", 40, WIDTH, HEIGHT, 1, 24, 0, len(image), 2835, 2835, 0, 0)
    with open(path, "wb") as out:
        out.write(header + info + image)


if __name__ == "__main__":
    main(sys.argv[1])
