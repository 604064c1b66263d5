"""An SVG page opens in a real browser: headless Chromium takes a
screenshot of the coupling page of the mcvee example, and the pixels show
the frame in black where the plot frame lies, the E-plane curve (pen 2) in
red along its pen-down moves, red nowhere else, and nothing above the
titles."""

import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import zlib

import support
from support import f32

SCALE = 2  # device pixels per CSS pixel
PX_PER_UNIT = SCALE * 96 / 1016  # an inch is 96 CSS pixels and 1016 plotter units


def browser():
    for name in ("chromium", "chromium-browser"):
        path = shutil.which(name)
        if path:
            return path
    return None


def read_png(path):
    """Width, height and rows of (r, g, b) of a screenshot: with Pillow when it
    is installed (Debian's python3-pil, fast), else read here."""
    try:
        from PIL import Image
    except ImportError:
        return read_png_here(path)
    with Image.open(path) as im:
        rgb = im.convert("RGB")
        width, height = rgb.size
        pixels = list(rgb.getdata())
    return width, height, [pixels[y * width:(y + 1) * width] for y in range(height)]


def read_png_here(path):
    """Width, height and rows of (r, g, b) of an 8-bit, non-interlaced PNG."""
    data = support.read(path)
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    at, idat = 8, b""
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert depth == 8 and interlace == 0 and colour in (2, 6), (depth, colour, interlace)
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    bpp = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * bpp
    rows, prev = [], bytearray(stride)
    for y in range(height):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if f == 1:
                line[i] = (line[i] + a) & 255
            elif f == 2:
                line[i] = (line[i] + b) & 255
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([tuple(line[k:k + 3]) for k in range(0, stride, bpp)])
        prev = line
    return width, height, rows


def pixel(x, y):
    """Device pixel of a plotter point."""
    sx, sy = support.page_point(x, y)
    return ((sx + support.MARGIN) * PX_PER_UNIT, sy * PX_PER_UNIT)


def is_red(p):
    return p[0] > 200 and p[1] < 90 and p[2] < 90


def is_dark(p):
    return max(p) < 110


def plotter_inches(v):
    """Plotter units of an inch value held in single precision, as the device
    layer maps it: 8.7 in, held as 8.6999998, gives 8699 plot units."""
    return math.trunc(math.trunc(f32(v) * 1000) / f32(9999 / 10160))


class Browser(unittest.TestCase):
    def test_screenshot_shows_frame_and_curve(self):
        chromium = browser()
        self.assertIsNotNone(chromium, "chromium is not installed")
        d = support.folder("browser")
        support.write(d + "/run.par", support.example("mcvee"))
        r = support.run("mcvee", ["run.par", "--svg"], d)
        self.assertEqual(0, r.returncode, r.stderr)
        png = d + "/coupling.png"
        args = [chromium, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                "--disable-background-networking", "--disable-component-update",
                "--disable-sync", "--user-data-dir=" + tempfile.mkdtemp(dir=d),
                "--hide-scrollbars", "--force-device-scale-factor=%d" % SCALE,
                "--window-size=1056,816", "--screenshot=" + png,
                "file://" + d + "/coupling.plt.svg"]
        if os.geteuid() == 0:
            args.insert(1, "--no-sandbox")
        subprocess.run(args, capture_output=True, timeout=120, check=True)
        width, height, rows = read_png(png)
        self.assertEqual((1056 * SCALE, 816 * SCALE), (width, height))

        def near(x, y, test, reach=2):
            px, py = int(round(x)), int(round(y))
            for j in range(max(py - reach, 0), min(py + reach + 1, height)):
                for i in range(max(px - reach, 0), min(px + reach + 1, width)):
                    if test(rows[j][i]):
                        return True
            return False

        # The frame of a page with trace labels: 1.5 to 8.7 by 1.2 to 6.0 in.
        x0, y0 = plotter_inches(1.5), plotter_inches(1.2)
        x1, y1 = plotter_inches(8.7), plotter_inches(6.0)
        self.assertEqual((1524, 1219, 8839, 6096), (x0, y0, x1, y1))
        for k in range(1, 40):
            t = k / 40
            for x, y in ((x0 + t * (x1 - x0), y0), (x0 + t * (x1 - x0), y1),
                         (x0, y0 + t * (y1 - y0)), (x1, y0 + t * (y1 - y0))):
                self.assertTrue(near(*pixel(x, y), is_dark), (x, y))

        # The curve of pen 2, dash by dash, and its legend entry.
        plot = support.Plot(support.read(d + "/coupling.plt"))
        red = [(pixel(*a), pixel(*b)) for pen, a, b in plot.segments if pen == 2]
        self.assertGreater(len(red), 50)
        for a, b in red:
            self.assertTrue(near((a[0] + b[0]) / 2, (a[1] + b[1]) / 2, is_red), (a, b))
        boxes = []
        for lb in plot.labels:
            if lb["pen"] == 2:
                x, y = pixel(lb["x"], lb["y"])
                w = len(lb["text"]) * 1.5 * lb["width"] * PX_PER_UNIT
                h = 1.5 * lb["height"] * PX_PER_UNIT
                boxes.append((x - 2, y - h, x + w + 2, y + 0.4 * h + 2))
        self.assertEqual(2, len(boxes), "the two legend lines of the trace")

        def on_red_drawing(i, j):
            for x0_, y0_, x1_, y1_ in boxes:
                if x0_ <= i <= x1_ and y0_ <= j <= y1_:
                    return True
            for a, b in red:
                dx, dy = b[0] - a[0], b[1] - a[1]
                t = 0 if dx == dy == 0 else max(0, min(1, ((i - a[0]) * dx + (j - a[1]) * dy) /
                                                      (dx * dx + dy * dy)))
                if math.hypot(a[0] + t * dx - i, a[1] + t * dy - j) <= 4:
                    return True
            return False

        reds = [(i, j) for j in range(height) for i in range(width) if is_red(rows[j][i])]
        self.assertGreater(len(reds), 500)
        stray = [p for p in reds if not on_red_drawing(*p)]
        self.assertEqual([], stray[:10])

        # Nothing above the upper title: the page from 7 in up is blank.
        top = int(pixel(0, plotter_inches(7.0))[1])
        self.assertTrue(all(p == (255, 255, 255) for row in rows[:top] for p in row))


if __name__ == "__main__":
    if browser() is None and not os.environ.get("MC_REQUIRE_CHROMIUM"):
        print("chromium is not installed: skipped")
        sys.exit(support.SKIP)
    unittest.main()
