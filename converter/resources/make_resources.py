#!/usr/bin/env python3
"""Draws the converter's logo (logo.gif) and window icon (zandrel.ico) from scratch.

The logo is a transparent GIF of 263 x 103 pixels with a 4-colour global table; the icon is one 32 x 32
picture of 16 colours. Run from this folder: python3 make_resources.py
"""
import struct

# A 5 x 7 pixel font, just the letters the pictures use.
FONT = {
    'A': ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    'B': ["11110", "10001", "10001", "11110", "10001", "10001", "11110"],
    'C': ["01111", "10000", "10000", "10000", "10000", "10000", "01111"],
    'D': ["11110", "10001", "10001", "10001", "10001", "10001", "11110"],
    'E': ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    'F': ["11111", "10000", "10000", "11110", "10000", "10000", "10000"],
    'G': ["01111", "10000", "10000", "10011", "10001", "10001", "01111"],
    'I': ["11111", "00100", "00100", "00100", "00100", "00100", "11111"],
    'L': ["10000", "10000", "10000", "10000", "10000", "10000", "11111"],
    'M': ["10001", "11011", "10101", "10101", "10001", "10001", "10001"],
    'N': ["10001", "11001", "10101", "10011", "10001", "10001", "10001"],
    'O': ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    'P': ["11110", "10001", "10001", "11110", "10000", "10000", "10000"],
    'R': ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    'T': ["11111", "00100", "00100", "00100", "00100", "00100", "00100"],
    'V': ["10001", "10001", "10001", "10001", "10001", "01010", "00100"],
    'Z': ["11111", "00001", "00010", "00100", "01000", "10000", "11111"],
    '>': ["01000", "00100", "00010", "00001", "00010", "00100", "01000"],
    '<': ["00010", "00100", "01000", "10000", "01000", "00100", "00010"],
    ' ': ["00000"] * 7,
}


def draw_text(pixels, width, text, left, top, scale, gap, colour):
    x = left
    for ch in text:
        for row, bits in enumerate(FONT[ch]):
            for col, bit in enumerate(bits):
                if bit == '1':
                    for dy in range(scale):
                        for dx in range(scale):
                            pixels[(top + row * scale + dy) * width + x + col * scale + dx] = colour
        x += 5 * scale + gap


def text_width(text, scale, gap):
    return len(text) * (5 * scale + gap) - gap


def inside_rounded(x, y, left, top, right, bottom, radius):
    if x < left or x >= right or y < top or y >= bottom:
        return False
    cx = min(max(x, left + radius), right - 1 - radius)
    cy = min(max(y, top + radius), bottom - 1 - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def lzw(indices, min_code_size):
    """GIF's variable-length LZW, with a clear code whenever the table is full."""
    clear, end = 1 << min_code_size, (1 << min_code_size) + 1
    out, bit_buffer, bit_count = bytearray(), 0, 0

    def emit(code, size):
        nonlocal bit_buffer, bit_count
        bit_buffer |= code << bit_count
        bit_count += size
        while bit_count >= 8:
            out.append(bit_buffer & 0xFF)
            bit_buffer >>= 8
            bit_count -= 8

    def fresh():
        return {(i,): i for i in range(clear)}, end + 1, min_code_size + 1

    table, next_code, size = fresh()
    emit(clear, size)
    current = ()
    for index in indices:
        candidate = current + (index,)
        if candidate in table:
            current = candidate
            continue
        emit(table[current], size)
        if next_code < 4096:
            table[candidate] = next_code
            if next_code == 1 << size and size < 12:
                size += 1
            next_code += 1
        else:
            emit(clear, size)
            table, next_code, size = fresh()
        current = (index,)
    if current:
        emit(table[current], size)
    emit(end, size)
    if bit_count:
        out.append(bit_buffer & 0xFF)
    return bytes(out)


def make_logo(path):
    width, height = 263, 103
    # 0 is the transparent entry; the other three are the picture.
    palette = [(255, 0, 255), (0, 0, 128), (0, 160, 160), (255, 255, 255)]
    pixels = [0] * (width * height)
    for y in range(height):
        for x in range(width):
            if inside_rounded(x, y, 2, 2, width - 2, height - 2, 22):
                pixels[y * width + x] = 1
    title = "ZANDREL"
    left = (width - text_width(title, 5, 5)) // 2
    draw_text(pixels, width, title, left + 3, 15 + 3, 5, 5, 2)  # shadow
    draw_text(pixels, width, title, left, 15, 5, 5, 3)
    for x in range(24, width - 24):
        for y in (60, 61):
            pixels[y * width + x] = 2
    subtitle = "BMP <> GIF"
    draw_text(pixels, width, subtitle, (width - text_width(subtitle, 2, 3)) // 2, 70, 2, 3, 3)

    data = bytearray(b"GIF89a")
    data += struct.pack("<HHBBB", width, height, 0x80 | (1 << 4) | 1, 0, 0)  # global table, 2 bits
    for r, g, b in palette:
        data += bytes((r, g, b))
    data += bytes((0x21, 0xF9, 4, 0x01, 0, 0, 0, 0))  # graphic control: index 0 is transparent
    data += b"\x2C" + struct.pack("<HHHHB", 0, 0, width, height, 0)
    data.append(2)  # minimum code size
    coded = lzw(pixels, 2)
    for i in range(0, len(coded), 255):
        block = coded[i:i + 255]
        data.append(len(block))
        data += block
    data += b"\x00\x3B"
    with open(path, "wb") as f:
        f.write(data)


def make_icon(path):
    size = 32
    # The sixteen colours of the classic VGA palette.
    vga = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
           (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255),
           (255, 0, 255), (0, 255, 255), (255, 255, 255)]
    navy, teal, white, yellow = 4, 6, 15, 11
    colour = [[0] * size for _ in range(size)]
    opaque = [[False] * size for _ in range(size)]
    for y in range(size):
        for x in range(size):
            if inside_rounded(x, y, 1, 1, 31, 31, 6):
                opaque[y][x] = True
                colour[y][x] = navy
    # A thick Z, with a teal shadow, and a yellow spark in the corner.
    for dx, dy, c in ((1, 1, teal), (0, 0, white)):
        for t in range(4):
            for x in range(7, 25):
                colour[6 + t + dy][x + dx] = c
                colour[22 + t + dy][x + dx] = c
            for i in range(13):
                x = 21 - i * 14 // 12
                for w in range(4):
                    colour[10 + i + dy][x + w + dx - 1] = c
    for y, x in ((3, 26), (4, 25), (4, 26), (4, 27), (5, 26)):
        colour[y][x] = yellow

    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 4, 0, 0, 0, 0, 16, 0)
    table = b"".join(bytes((b, g, r, 0)) for r, g, b in vga)
    xor = bytearray()
    for y in reversed(range(size)):  # bottom-up rows
        for x in range(0, size, 2):
            xor.append(colour[y][x] << 4 | colour[y][x + 1])
    mask = bytearray()
    for y in reversed(range(size)):
        bits = 0
        for x in range(size):
            bits = bits << 1 | (0 if opaque[y][x] else 1)
        mask += struct.pack(">I", bits)
    image = header + table + bytes(xor) + bytes(mask)
    directory = struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", size, size, 16, 0, 1, 4, len(image), 22)
    with open(path, "wb") as f:
        f.write(directory + image)


if __name__ == "__main__":
    make_logo("logo.gif")
    make_icon("zandrel.ico")
