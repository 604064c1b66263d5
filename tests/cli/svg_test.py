"""--svg: beside every HP-GL page an SVG page, parsed with xml.etree and
held against the HP-GL records of the same page as a plotter reads them
(tests/cli/support.py has a reader of its own): every pen-down move a
segment of a path in the pen's colour, every label a text at the
position, size and direction in force, the HP-GL default size where the
page sets none. The page is a whole document whatever ended the run."""

import math
import os
import re
import unittest
import xml.etree.ElementTree as ET

import support

NS = "{http://www.w3.org/2000/svg}"


def svg_drawing(path):
    """The segments and texts of an SVG page, in document order."""
    root = ET.parse(path).getroot()
    segments, texts = [], []
    for el in root.iter():
        if el.tag == NS + "path":
            numbers = [float(v) for v in re.findall(r"-?[0-9.]+", el.get("d"))]
            points = list(zip(numbers[0::2], numbers[1::2]))
            assert el.get("d").startswith("M"), el.get("d")
            for a, b in zip(points, points[1:]):
                segments.append((el.get("stroke"), a, b))
        elif el.tag == NS + "text":
            angle = 0.0
            m = re.fullmatch(r"rotate\((\S+) (\S+) (\S+)\)", el.get("transform", "rotate(0 0 0)"))
            angle = float(m.group(1))
            texts.append(dict(text=el.text, x=float(el.get("x")), y=float(el.get("y")),
                              size=float(el.get("font-size")),
                              length=float(el.get("textLength")), fill=el.get("fill"),
                              angle=angle))
    return root, segments, texts


def expected_drawing(plot_bytes):
    plot = support.Plot(plot_bytes)
    segments = [(support.PEN_COLOURS[pen], support.page_point(*a), support.page_point(*b))
                for pen, a, b in plot.segments]
    texts = []
    for lb in plot.labels:
        raw = lb["text"].encode("latin-1")
        try:
            text = raw.decode("utf-8")
        except UnicodeDecodeError:
            text = raw.decode("latin-1")
        x, y = support.page_point(lb["x"], lb["y"])
        texts.append(dict(text=text, x=x, y=y, size=lb["height"],
                          length=len(lb["text"]) * 1.5 * lb["width"],
                          fill=support.PEN_COLOURS[lb["pen"]], angle=-lb["angle"]))
    return plot, segments, texts


def run_with_svg(prog, par, expect_status=0):
    d = support.folder(prog + "-svg")
    support.write(d + "/run.par", par)
    r = support.run(prog, ["run.par", "--svg"], d)
    assert r.returncode == expect_status, (r.returncode, r.stderr.decode())
    return d


def plot_pages(d):
    return sorted(f for f in os.listdir(d) if f.endswith(".plt"))


class SvgPages(unittest.TestCase):
    def assert_page_matches(self, d, page):
        svg = os.path.join(d, page + ".svg")
        self.assertTrue(os.path.exists(svg), svg)
        data = support.read(svg)
        self.assertTrue(data.startswith(b"<?xml"))
        self.assertTrue(data.endswith(b"</svg>\n"), data[-40:])
        root, segments, texts = svg_drawing(svg)
        self.assertEqual(NS + "svg", root.tag)
        self.assertEqual(("11in", "8.5in"), (root.get("width"), root.get("height")))
        self.assertEqual("%d 0 %d %d" % (-support.MARGIN, support.PAGE_WIDTH, support.PAGE_HEIGHT),
                         root.get("viewBox"))
        plot, want_segments, want_texts = expected_drawing(support.read(os.path.join(d, page)))
        self.assertGreater(len(want_segments), 0)
        self.assertEqual(want_segments, segments)
        self.assertEqual(len(want_texts), len(texts))
        for want, got in zip(want_texts, texts):
            self.assertEqual(want["text"], got["text"])
            self.assertEqual(want["fill"], got["fill"], want["text"])
            for key in ("x", "y", "size", "length", "angle"):
                self.assertAlmostEqual(want[key], got[key], delta=0.01, msg=(key, want["text"]))
        return plot, texts

    def test_pages_of_the_shipped_examples(self):
        seen_default = seen_set = seen_up = 0
        for prog in ("mcvee", "mcrect", "mcsqr", "mccirc"):
            d = run_with_svg(prog, support.example(prog))
            pages = plot_pages(d)
            self.assertGreater(len(pages), 0, prog)
            self.assertEqual(sorted(p + ".svg" for p in pages),
                             sorted(f for f in os.listdir(d) if f.endswith(".svg")))
            for page in pages:
                with self.subTest(page=prog + "/" + page):
                    plot, texts = self.assert_page_matches(d, page)
                    seen_up += sum(1 for t in texts if t["angle"] == -90)
                    if plot.sizes_set == 0:
                        # No SI record: the default of HP-GL on this page,
                        # 0.75 % x 1.5 % of the 10160-unit span of P1 to P2.
                        seen_default += 1
                        for t in texts:
                            self.assertAlmostEqual(152.4, t["size"], delta=1e-6)
                            self.assertAlmostEqual(len(t["text"]) * 114.3, t["length"], delta=0.01)
                    else:
                        seen_set += 1
                        # "SI 0.190, 0.250;": 0.25 cm, 100 plotter units.
                        self.assertIn(100.0, [t["size"] for t in texts])
        self.assertGreater(seen_default, 0, "a page without a character size")
        self.assertGreater(seen_set, 0, "a page with one")
        self.assertGreater(seen_up, 0, "the y-axis labels run upwards")

    def test_polar_chart_labels_run_downwards(self):
        d = support.folder("polar-svg")
        r = support.run("polar_demo", ["--svg", "chart.plt"], d)
        self.assertEqual(0, r.returncode, r.stderr)
        _, texts = self.assert_page_matches(d, "chart.plt")
        self.assertIn(90.0, [t["angle"] for t in texts])

    def test_markup_and_non_ascii_titles_stay_well_formed(self):
        par = support.example("mcvee")
        # Latin-1, and bytes that are no UTF-8: a byte that cannot lead, a
        # surrogate, U+FFFE; each is read as Latin-1.
        latin = b"Coupling <dB> & \"phase\" \xe9t\xe9 \xf8\x80\x80 \xed\xa0\x80 \xef\xbf\xbe"
        par = par.replace(b"Coupling (dB)", latin)
        par = par.replace(b"Mutual coupling of two Vee dipoles", "Z21/R11 \u03a9".encode())
        d = run_with_svg("mcvee", par)
        _, texts = self.assert_page_matches(d, "coupling.plt")
        shown = [t["text"] for t in texts]
        self.assertIn(latin.decode("latin-1"), shown)
        self.assertIn("Z21/R11 \u03a9", shown)

    def test_page_finished_when_the_run_fails_in_the_middle(self):
        # The parameter file ends in the dialogue of the second trace of the
        # first page of the second sweep, after "Plot on Same Page?" y.
        lines = support.example("mcvee").split(b"\n")
        at = lines.index(b"6 2")
        d = run_with_svg("mcvee", b"\n".join(lines[:at]) + b"\n", expect_status=2)
        self.assertEqual(["coupling.plt"], plot_pages(d))
        plot, _ = self.assert_page_matches(d, "coupling.plt")
        self.assertEqual({1}, {pen for pen, _, _ in plot.segments})

    def test_no_svg_without_the_option(self):
        d = support.folder("no-svg")
        support.write(d + "/run.par", support.example("mcvee"))
        r = support.run("mcvee", ["run.par"], d)
        self.assertEqual(0, r.returncode)
        self.assertEqual([], [f for f in os.listdir(d) if f.endswith(".svg")])


if __name__ == "__main__":
    unittest.main()
