# A photograph-like picture for the benchmarks: smooth colour fields from a small random grid, with fine
# noise over them, as a 24-bit BMP. The same seed gives the same picture on every machine.
# Usage: make_photo.py OUT.bmp [WIDTH HEIGHT]
import random
import sys

from PIL import Image

out = sys.argv[1]
width, height = (int(sys.argv[2]), int(sys.argv[3])) if len(sys.argv) > 3 else (4000, 3000)
random.seed(1)
small = Image.new('RGB', (40, 30))
small.putdata([(random.randrange(256), random.randrange(256), random.randrange(256)) for _ in range(40 * 30)])
big = small.resize((4000, 3000), Image.BICUBIC)
noise = Image.effect_noise((4000, 3000), 24).convert('RGB')
photo = Image.blend(big, noise, 0.15)
if (width, height) != photo.size:
    photo = photo.resize((width, height), Image.LANCZOS)
photo.save(out)
