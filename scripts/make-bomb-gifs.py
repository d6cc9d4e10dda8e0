#!/usr/bin/python3
"""Writes the tiny GIFs in tests/regression that declare far more pixels than their data holds.

usage: make-bomb-gifs.py DIR
"""
import os
import struct
import sys

out = sys.argv[1]
def u16(v):
    return struct.pack('<H', v)

def header(w, h, gct=True):
    return b'GIF89a' + u16(w) + u16(h) + bytes([0x80 if gct else 0, 0, 0]) + (b'\0\0\0\xff\xff\xff' if gct else b'')
def gce(disposal, delay=1):
    return b'\x21\xf9\x04' + bytes([disposal << 2]) + u16(delay) + b'\0\0'
def frame(l, t, w, h, data=b'\x02\x02\x44\x01\x00', lct=False):
    # data default: min code size 2, one sub-block: clear, 0, end (one pixel)
    return b',' + u16(l) + u16(t) + u16(w) + u16(h) + bytes([0x80 if lct else 0]) + (b'\0\0\0\xff\xff\xff' if lct else b'') + data
def write(name, b):
    open(os.path.join(out, name), 'wb').write(b); print(name, len(b))
# one 65535 x 65535 frame with a colour table
write('frame-65535x65535-in-35-bytes.gif', header(65535, 65535) + frame(0, 0, 65535, 65535) + b';')
# 100 frames of 8000 x 8000, one pixel of data each
write('100-frames-8000x8000-one-pixel-each.gif', header(8000, 8000) + b''.join(frame(0, 0, 8000, 8000) for _ in range(100)) + b';')
# frames: 16 frames of 8192 x 8192 -> gigabyte of bitmaps
write('16-frames-8192x8192-one-pixel-each.gif', header(8192, 8192) + b''.join(frame(0, 0, 8192, 8192) for _ in range(16)) + b';')
# render: 8192 x 8192 screen, many 1x1 frames
write('screen-8192x8192-ten-1x1-frames.gif', header(8192, 8192) + b''.join(gce(1) + frame(i, 0, 1, 1) for i in range(10)) + b';')
# disposal previous: 4096 x 4096 screen, 1000 frames of 1x1 restoring previous
write('screen-4096x4096-1000-frames-restoring-previous.gif', header(4096, 4096) + b''.join(gce(3) + frame(i % 4096, 0, 1, 1) for i in range(1000)) + b';')
