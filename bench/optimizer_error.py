#!/usr/bin/python3
"""How far the colour map optimizer moves pixels when a document holds more colours than one table.

  bench/optimizer_error.py make FILE          writes a 4-frame 64 x 48 GIF whose local tables hold
                                              798 distinct colours between them
  bench/optimizer_error.py compare IN OUT     per frame: pixels whose colour changed, and the mean
                                              error (sum of absolute component differences) over all
                                              pixels and over the changed ones

Pillow decodes both files, so the figures do not depend on our reader.
"""
import sys

from PIL import Image


def make(path):
    frames = []
    for k in range(4):
        picture = Image.new("RGB", (64, 48))
        picture.putdata([((x * 4 + k * 60) % 256, (y * 5 + k * 37) % 256, ((x + y) * 3 + k * 90) % 256)
                         for y in range(48) for x in range(64)])
        frames.append(picture.quantize(208 if k < 3 else 207, method=Image.Quantize.MEDIANCUT, dither=Image.Dither.NONE))
    frames[0].save(path, save_all=True, append_images=frames[1:], optimize=False, duration=100, loop=0)
    colours = set()
    with Image.open(path) as gif:
        for k in range(gif.n_frames):
            gif.seek(k)
            colours.update(gif.convert("RGB").getdata())
    print(f"{path}: {len(colours)} distinct colours")


def frames_of(path):
    with Image.open(path) as gif:
        result = []
        for k in range(gif.n_frames):
            gif.seek(k)
            result.append(list(gif.convert("RGB").getdata()))
        return result


def compare(before, after):
    for k, (a, b) in enumerate(zip(frames_of(before), frames_of(after))):
        errors = [abs(p[0] - q[0]) + abs(p[1] - q[1]) + abs(p[2] - q[2]) for p, q in zip(a, b)]
        changed = [e for e in errors if e]
        mean_changed = sum(changed) / len(changed) if changed else 0.0
        print(f"frame {k}: {len(changed)} of {len(errors)} pixels changed, mean error {sum(errors) / len(errors):.1f}"
              f" over all, {mean_changed:.1f} over the changed")


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "make":
        make(sys.argv[2])
    elif len(sys.argv) == 4 and sys.argv[1] == "compare":
        compare(sys.argv[2], sys.argv[3])
    else:
        sys.exit(__doc__)
