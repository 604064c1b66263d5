"""What the Python end-to-end tests share: the programs of the build tree,
fresh folders to run them in, the listing rows, single precision
arithmetic, and a reader of HP-GL plot files of our own, to hold the SVG
pages against."""

import atexit
import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile

# The test is started as: python3 test.py BUILD_DIR SOURCE_DIR [unittest args],
# or under pytest with the two folders in MC_BUILD_DIR and MC_SOURCE_DIR.
if "MC_BUILD_DIR" in os.environ:
    BUILD = os.path.abspath(os.environ["MC_BUILD_DIR"])
    SOURCE = os.path.abspath(os.environ["MC_SOURCE_DIR"])
else:
    BUILD = os.path.abspath(sys.argv.pop(1))
    SOURCE = os.path.abspath(sys.argv.pop(1))

SKIP = 77  # the exit status CTest counts as skipped

_dirs = []


@atexit.register
def _remove_dirs():
    if os.environ.get("MC_KEEP_TEST_FILES"):
        return
    for d in _dirs:
        shutil.rmtree(d, ignore_errors=True)


def exe(name):
    if name == "polar_demo":
        return os.path.join(BUILD, "examples", name)
    return os.path.join(BUILD, name, name)


def folder(tag):
    base = os.path.join(tempfile.gettempdir(), "mc-tests")
    os.makedirs(base, exist_ok=True)
    d = tempfile.mkdtemp(prefix=tag + "-", dir=base)
    _dirs.append(d)
    return d


def example(prog):
    with open(os.path.join(SOURCE, "examples", prog + ".par"), "rb") as f:
        return f.read()


def write(path, data):
    with open(path, "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode())


def read(path):
    with open(path, "rb") as f:
        return f.read()


def run(prog, args, cwd, stdin=b"", **kw):
    return subprocess.run([exe(prog)] + args, cwd=cwd, input=stdin, capture_output=True, **kw)


def f32(x):
    """x rounded to single precision, as the programs hold it."""
    return struct.unpack("<f", struct.pack("<f", x))[0]


# ---------------------------------------------------------------------------
# Listings.


def fixed(v, w, d):
    s = "%.*f" % (d, v)
    if len(s) > w and s.startswith("0."):
        s = s[1:]
    elif len(s) > w and s.startswith("-0."):
        s = "-" + s[2:]
    return "*" * w if len(s) > w else s.rjust(w)


def sci(v, w, d):
    s = "%.*E" % (d, v)
    return "*" * w if len(s) > w else s.rjust(w)


def listing_sweeps(text, heading):
    """The blocks of rows of a listing, one per listed sweep: each a list of
    the rows (text lines) that follow `heading`."""
    lines = text.split("\r\n")
    blocks = []
    for k, line in enumerate(lines):
        if line != heading:
            continue
        rows = []
        for row in lines[k + 1:]:
            if not row[:9].strip() or not _is_number(row[:9]):
                break
            rows.append(row)
        blocks.append(rows)
    return blocks


def _is_number(s):
    try:
        float(s)
        return True
    except ValueError:
        return False


# ---------------------------------------------------------------------------
# HP-GL, read as a plotter reads it: the moves with the pen down, and the
# labels at the position, character size and direction in force.

CM = 400.0  # plotter units per centimetre (1016 to the inch)
# The default character size after IN: 0.75 % and 1.5 % of P2 - P1, with
# the device's scaling points P1 = (0, 0), P2 = (10160, 10160).
DEFAULT_SIZE = (0.0075 * 10160, 0.015 * 10160)


class Plot:
    def __init__(self, data):
        self.segments = []  # (pen, (x0, y0), (x1, y1))
        self.labels = []  # dicts: text, x, y, width, height, angle, pen
        self.sizes_set = 0  # SI records
        pen, at, down = 1, (0.0, 0.0), False
        size, direction = DEFAULT_SIZE, (1.0, 0.0)
        text = data.decode("latin-1")
        i = 0
        while i < len(text):
            c = text[i]
            if not c.isalpha() or i + 1 >= len(text) or not text[i + 1].isalpha():
                i += 1
                continue
            name = text[i:i + 2].upper()
            i += 2
            if name == "LB":
                end = text.index("\x03", i)
                at = self._label(text[i:end], at, size, direction, pen)
                i = end + 1
                continue
            j = i
            while j < len(text) and text[j] != ";" and not text[j].isalpha():
                j += 1
            params = text[i:j].replace(",", " ").split()
            i = j
            try:
                v = [float(p) for p in params]
            except ValueError:
                continue
            if name == "IN":
                pen, at, down, size, direction = 1, (0.0, 0.0), False, DEFAULT_SIZE, (1.0, 0.0)
            elif name == "SP":
                pen = int(v[0]) if v else 0
            elif name in ("PU", "PD", "PA"):
                if name != "PA":
                    down = name == "PD"
                for k in range(0, len(v) - 1, 2):
                    to = (v[k], v[k + 1])
                    if down and pen != 0:
                        self.segments.append((pen, at, to))
                    at = to
            elif name == "SI":
                size = (v[0] * CM, v[1] * CM) if len(v) >= 2 else DEFAULT_SIZE
                self.sizes_set += 1
            elif name == "DI":
                direction = (v[0], v[1]) if len(v) >= 2 else (1.0, 0.0)

    def _label(self, chars, at, size, direction, pen):
        length = math.hypot(*direction)
        c, s = direction[0] / length, direction[1] / length
        pitch, line = 1.5 * size[0], 2.0 * size[1]
        start, cursor = at, at
        run, run_at = "", at

        def flush():
            stripped = run.strip(" ")
            if stripped and pen != 0:
                lead = len(run) - len(run.lstrip(" "))
                self.labels.append(dict(text=stripped, x=run_at[0] + c * pitch * lead,
                                        y=run_at[1] + s * pitch * lead, width=size[0],
                                        height=size[1], angle=math.degrees(math.atan2(s, c)),
                                        pen=pen))

        for ch in chars:
            if ch == "\r":
                flush()
                run = ""
                cursor = start
            elif ch == "\n":
                flush()
                run = ""
                start = (start[0] + s * line, start[1] - c * line)
                cursor = (cursor[0] + s * line, cursor[1] - c * line)
            elif ord(ch) < 32:
                flush()
                run = ""
            else:
                if not run:
                    run_at = cursor
                run += ch
                cursor = (cursor[0] + c * pitch, cursor[1] + s * pitch)
        flush()
        return cursor


# Pens as the SVG pages colour them.
PEN_COLOURS = {1: "#000000", 2: "#ff0000", 3: "#00a000", 4: "#0000ff", 5: "#00a0c0",
               6: "#c000c0", 7: "#c0a000", 8: "#808080", 9: "#804000"}

# The SVG page: 11 x 8.5 inches, the plotter origin a quarter inch in from
# the left and lower edges.
PAGE_WIDTH, PAGE_HEIGHT, MARGIN = 11176, 8636, 254


def page_point(x, y):
    """A plotter point in the coordinates of the SVG page (y down)."""
    return (x, PAGE_HEIGHT - MARGIN - y)
