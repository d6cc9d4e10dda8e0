"""The Python module over the shared library: the GIF suite decoded to the painter's pictures (bytes
for bytes), to the suite's own expected pictures, and to Pillow's composition wherever Pillow agrees
with those; frames it saves read back by Pillow as the same pictures.

Run by the test command with /usr/bin/python3; ZANDREL_LIBRARY names the library, ZANDREL_PAINTER the
program that writes the painter's pictures, ZANDREL_SUITE the GIF suite's folder."""
import glob
import os
import random
import subprocess
import tempfile
import unittest

from PIL import Image

import zandrel

SUITE = os.environ["ZANDREL_SUITE"]
PAINTER = os.environ["ZANDREL_PAINTER"]


def suite_files():
    files = sorted(glob.glob(os.path.join(SUITE, "*.gif")))
    assert len(files) >= 10, files
    return files


def read_bytes(path):
    with open(path, "rb") as file:
        return file.read()


def pam_pixels(path):
    data = read_bytes(path)
    return data[data.index(b"ENDHDR\n") + 7:]


def expected_picture(name, k):
    path = os.path.join(SUITE, "frames-pam", f"{name}-{k}.pam")
    if not os.path.exists(path):
        path = os.path.join(SUITE, "frames-pam", f"{name}.pam")
    return pam_pixels(path)


def pillow_pictures(source, width, height):
    """Pillow's composition of each frame as RGBA, on the logical screen (Pillow widens its canvas for
    frames that stick out of it)."""
    pictures = []
    with Image.open(source) as image:
        for k in range(image.n_frames):
            image.seek(k)
            pictures.append(image.convert("RGBA").crop((0, 0, width, height)).tobytes())
    return pictures


def same_pixel(a, b, p):
    """Equal alpha, and equal colour where it shows."""
    return a[p + 3] == b[p + 3] and (a[p + 3] == 0 or a[p:p + 3] == b[p:p + 3])


def written_as_read(written, read):
    """What a GIF can hold of an RGBA picture: alpha below 128 transparent, opaque otherwise."""
    wrong = 0
    for p in range(0, len(written), 4):
        opaque = written[p + 3] >= 128
        if read[p + 3] != (255 if opaque else 0) or (opaque and read[p:p + 3] != written[p:p + 3]):
            wrong += 1
    return wrong


class Decoding(unittest.TestCase):
    def test_suite_as_the_painter_paints_it(self):
        with tempfile.TemporaryDirectory() as folder:
            subprocess.run([PAINTER, folder] + suite_files(), check=True)
            for path in suite_files():
                name = os.path.splitext(os.path.basename(path))[0]
                with self.subTest(name):
                    decoder = zandrel.open(path)
                    frames = list(decoder)
                    width, height, count = map(int, read_bytes(os.path.join(folder, name + ".txt")).split())
                    self.assertEqual((decoder.width, decoder.height, len(frames), len(decoder)),
                                     (width, height, count, count))
                    painted = read_bytes(os.path.join(folder, name + ".rgba"))
                    self.assertEqual(b"".join(f.rgba for f in frames), painted)
                    # Data in memory gives the same as the file.
                    self.assertEqual(list(zandrel.open(read_bytes(path))), frames)

    def test_suite_against_its_pictures_and_pillow(self):
        for path in suite_files():
            name = os.path.splitext(os.path.basename(path))[0]
            frames = list(zandrel.open(path))
            pillow = pillow_pictures(path, frames[0].width, frames[0].height)
            self.assertEqual(len(frames), len(pillow), name)
            for k, frame in enumerate(frames):
                with self.subTest(name=name, frame=k):
                    # The suite's pictures keep colours under alpha 0; only what shows is compared.
                    expected = expected_picture(name, k)
                    self.assertEqual(len(frame.rgba), len(expected))
                    self.assertEqual(sum(not same_pixel(frame.rgba, expected, p) for p in range(0, len(expected), 4)), 0)
                    # Pillow 9.4 fills an area restored to the background with the background colour
                    # where a browser shows it transparent: those pixels are Pillow's alone.
                    for p in range(0, len(expected), 4):
                        if not same_pixel(frame.rgba, pillow[k], p):
                            self.assertFalse(same_pixel(pillow[k], expected, p), f"pixel {p // 4}")

    def test_delays_loops_background_and_errors(self):
        path = os.path.join(SUITE, "animated_loop_variable_delay.gif")
        with zandrel.open(path) as decoder:
            self.assertEqual([f.delay for f in decoder], [100, 100, 10, 100])
            self.assertEqual(decoder.loop_count, 0)
        self.assertEqual(zandrel.open(os.path.join(SUITE, "animated_noloop.gif")).loop_count, -1)
        # With the background colour, nothing is transparent.
        filled = list(zandrel.open(os.path.join(SUITE, "animated_transparent_loop.gif"), background=True))
        self.assertTrue(all(f.rgba[3::4] == b"\xff" * (f.width * f.height) for f in filled))
        for source, code in [(b"BM not a GIF", -3), ("/nonexistent/x.gif", -2)]:
            with self.assertRaises(zandrel.ZandrelError) as raised:
                zandrel.open(source)
            self.assertEqual(raised.exception.code, code)
            self.assertTrue(raised.exception.message)
        self.assertEqual(zandrel.version().count("."), 1)


def moving_square(k, width=24, height=16, hole=False):
    rgba = bytearray()
    for y in range(height):
        for x in range(width):
            inside = 3 * k <= x < 3 * k + 8 and 4 <= y < 12
            alpha = 0 if hole and (x + y + k) % 5 == 0 else (255 if inside or not hole else 90)
            rgba += bytes([200 if inside else 20, 10 * k, 255 - 8 * x, alpha])
    return bytes(rgba)


class Encoding(unittest.TestCase):
    def test_saved_frames_read_back_by_pillow(self):
        cases = {
            "opaque": [moving_square(k) for k in range(4)],
            "transparent, holes moving": [moving_square(k, hole=True) for k in range(4)],
        }
        for name, pictures in cases.items():
            for optimize in (True, False):
                with self.subTest(name=name, optimize=optimize), tempfile.TemporaryDirectory() as folder:
                    path = os.path.join(folder, "out.gif")
                    zandrel.save(path, [(24, 16, rgba, 5 + k) for k, rgba in enumerate(pictures)], loop=0,
                                 optimize=optimize)
                    read = pillow_pictures(path, 24, 16)
                    self.assertEqual(len(read), len(pictures))
                    for k, (written, back) in enumerate(zip(pictures, read)):
                        self.assertEqual(written_as_read(written, back), 0, f"frame {k}")
                    with Image.open(path) as image:
                        self.assertEqual(image.info.get("loop"), 0)
                        self.assertEqual(image.info.get("duration"), 50)
                    # The same bytes in memory, and our own reading agrees.
                    data = zandrel.encode([zandrel.Frame(24, 16, rgba, 5 + k) for k, rgba in enumerate(pictures)],
                                          optimize=optimize)
                    self.assertEqual(data, read_bytes(path))
                    self.assertEqual([f.rgba for f in zandrel.open(data)], read)

    def test_leaves_no_thread_behind(self):
        # A host may unload the library after use: no thread of ours may be left waiting in its code.
        # A picture of a million pixels and many colours is reduced and mapped on several threads.
        size = 1024 * 1024 * 4
        rgba = bytearray(random.Random(1).randbytes(size))
        rgba[3::4] = b"\xff" * (size // 4)
        before = len(os.listdir("/proc/self/task"))
        data = zandrel.encode([zandrel.Frame(1024, 1024, bytes(rgba), 0)])
        self.assertGreater(len(data), 0)
        self.assertEqual(len(os.listdir("/proc/self/task")), before)

    def test_refusals_leave_no_file(self):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "out.gif")
            with self.assertRaises(zandrel.ZandrelError):
                zandrel.save(path, [(2, 2, b"\0" * 16, 0), (3, 2, b"\0" * 24, 0)])
            with self.assertRaises(zandrel.ZandrelError):
                zandrel.save(path, [(2, 2, b"\0" * 15, 0)])
            with self.assertRaises(zandrel.ZandrelError):
                zandrel.save(path, [(2, 2, b"\0" * 16, 0)], loop=-5)
            self.assertEqual(os.listdir(folder), [])
            with self.assertRaises(zandrel.ZandrelError) as raised:
                zandrel.save(os.path.join(folder, "missing", "out.gif"), [(1, 1, b"\0\0\0\xff", 0)])
            self.assertEqual(raised.exception.code, -2)


if __name__ == "__main__":
    unittest.main()
