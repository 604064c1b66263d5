"""--csv FILE: every sweep of the run, listed or not, one row per
separation, read with Python's csv module and held against the listing:
each listed row is the CSV row written in the listing's fields. Unlisted
sweeps are held against the listing of the same sweep listed."""

import csv
import io
import math
import unittest

import support
from support import f32, fixed, sci

MCVEE_COLUMNS = ["program", "sweep", "angle_deg", "points", "separation", "separation_unit",
                 "separation_m", "coupling_db", "re_z21_r11", "im_z21_r11", "re_zin_ohm",
                 "im_zin_ohm", "note", "frequency_ghz", "re_z11_ohm", "im_z11_ohm", "re_z22_ohm",
                 "im_z22_ohm"]
PATCH_COLUMNS = ["program", "sweep", "angle_deg", "polarization", "points", "separation",
                 "separation_unit", "separation_m", "coupling_db", "re_y21_y11", "im_y21_y11",
                 "note", "frequency_ghz", "g_s"]
MCVEE_HEADING = "   Radius   Coupling dB   Mutual Impedance" + " " * 9 + "Input Impedance"
PATCH_HEADING = "   Radius   Coupling dB    Normalized admittance"
TOUCH = "no result: the elements touch or overlap"
# The columns that hold real numbers.
TEXT_COLUMNS = {"program", "separation_unit", "note"}
INTEGER_COLUMNS = {"sweep", "points"}


def real_columns(columns):
    return [c for c in columns if c not in TEXT_COLUMNS | INTEGER_COLUMNS]


def vee_par(list_second):
    # Length 50 cm, wire 1 cm, tilt 10 degrees, 1 m wavelength; a line at 90
    # degrees in wavelengths starting where the dipoles coincide, and one at
    # 30 degrees in centimetres.
    return ("50\n3\n1\n10\n0.2997925\n40\n20\nn\n"
            "90\n0 1 0.25\n2\ny\nn\n"
            "30\n25 100 25\n1\n%s\nn\n"
            "-1\n" % ("y" if list_second else "n"))


def rect_par(list_second):
    # A 30.6 x 40 mm patch at 4.8 GHz: a line along x in mm whose first
    # separation overlaps, circular polarization; one at 45 degrees in
    # wavelengths; one in separation mode 3 (centimetres).
    return ("3\n30.6\n40\n4.8\n"
            "0\n-1\n11\n20 60 10\n1\ny\nn\n"
            "45\n0\n11\n0.5 1.5 0.5\n2\n%s\nn\n"
            "90\n1\n11\n5 8 1\n3\nn\nn\n"
            "0\n0\n11\n0 0 0\n" % ("y" if list_second else "n"))


def run_csv(prog, par):
    d = support.folder(prog + "-csv")
    support.write(d + "/run.par", par)
    r = support.run(prog, ["run.par", "--csv", "run.csv"], d)
    assert r.returncode == 0, r.stderr.decode()
    listing = support.read("%s/%s.out" % (d, prog)).decode("latin-1")
    return d, support.read(d + "/run.csv"), listing


def sweeps_of(rows):
    out = {}
    for row in rows:
        out.setdefault(int(row["sweep"]), []).append(row)
    return [out[k] for k in sorted(out)]


def listing_row(row, vee):
    """The listing row of a CSV row, field by field as the listing writes it."""
    r = f32(float(row["separation"]))
    if row["note"]:
        return fixed(r, 9, 3) + "  " + row["note"]
    if vee:
        v = [f32(float(row[k])) for k in MCVEE_COLUMNS[7:12]]
        return (fixed(r, 9, 3) + fixed(v[0], 11, 3) + sci(v[1], 13, 4) + sci(v[2], 12, 4) +
                sci(v[3], 13, 4) + sci(v[4], 12, 4))
    v = [f32(float(row[k])) for k in PATCH_COLUMNS[8:11]]
    return fixed(r, 9, 3) + fixed(v[0], 11, 3) + sci(v[1], 14, 3) + sci(v[2], 14, 3)


class CsvFile(unittest.TestCase):
    def read_rows(self, data, columns):
        self.assertNotIn(b"\r", data, "plain LF line ends")
        self.assertTrue(data.endswith(b"\n"))
        reader = csv.DictReader(io.StringIO(data.decode("utf-8"), newline=""))
        self.assertEqual(columns, reader.fieldnames)
        rows = list(reader)
        for row in rows:
            self.assertEqual(len(columns), len(row), row)
            self.assertNotIn(None, row.values(), row)
        return rows

    def assert_full_precision(self, rows, names, value_names):
        """Numbers in at most the 9 digits a float needs, and no fewer than its
        value needs: the coupling agrees with the normalised mutual quantity u
        of the same row to single precision, by the two-port with conjugate
        (dipoles) or equal (patches) terminations on both sides:
        10 log10(4 |u|^2 / |4 - u^2|^2). Four or five digits would miss by
        1e-4 dB and more. (A patch row with a polarization other than 0 is
        the two-port of both modes through the polarization networks, whose
        Y11 is not G, so only its digits are checked.)"""
        for row in rows:
            for name in names:
                if row[name] != "":
                    mantissa = row[name].lstrip("-").split("e")[0]
                    self.assertRegex(mantissa, r"^[0-9]+(\.[0-9]+)?$", (name, row[name]))
                    self.assertLessEqual(len(mantissa.replace(".", "").lstrip("0")), 9, row[name])
            if row["note"] or float(row.get("polarization", "0")) != 0:
                continue
            u = complex(f32(float(row[value_names[0]])), f32(float(row[value_names[1]])))
            coupling = 10 * math.log10(4 * abs(u) ** 2 / abs(4 - u * u) ** 2)
            self.assertAlmostEqual(coupling, f32(float(row["coupling_db"])), delta=2e-5, msg=row)

    def assert_listed(self, sweeps, blocks, vee):
        """The listed sweeps are the listing's blocks, in order."""
        listed = [s for s in sweeps if [listing_row(r, vee) for r in s] in blocks]
        self.assertEqual(blocks, [[listing_row(r, vee) for r in s] for s in listed])

    def twin_runs(self, prog, par, heading, values):
        """Runs the fixture twice: listing only its first sweep, and listing the
        second too. Each listing holds the rows of its listed sweeps, the
        unlisted sweep has the numbers its twin's listing shows, and the CSV
        files of the two are the same. Returns the rows and the sweeps."""
        vee = prog == "mcvee"
        _, data, listing = run_csv(prog, par(list_second=False))
        _, data_listed, listing_listed = run_csv(prog, par(list_second=True))
        rows = self.read_rows(data, MCVEE_COLUMNS if vee else PATCH_COLUMNS)
        self.assert_full_precision(rows, real_columns(MCVEE_COLUMNS if vee else PATCH_COLUMNS),
                                   values)
        sweeps = sweeps_of(rows)
        blocks = support.listing_sweeps(listing, heading)
        self.assertEqual(1, len(blocks), "one sweep listed")
        self.assert_listed(sweeps, blocks, vee)
        blocks_listed = support.listing_sweeps(listing_listed, heading)
        self.assertEqual(2, len(blocks_listed))
        self.assertEqual(blocks_listed[1], [listing_row(r, vee) for r in sweeps[1]])
        self.assertEqual(data, data_listed)
        return rows, sweeps

    def test_mcvee_sweeps_listed_or_not(self):
        rows, sweeps = self.twin_runs("mcvee", vee_par, MCVEE_HEADING, ["re_z21_r11", "im_z21_r11"])
        # trunc((stop - start) / step + 1.3) separations per line.
        self.assertEqual([5, 4], [len(s) for s in sweeps])
        self.assertEqual({"mcvee"}, {r["program"] for r in rows})
        self.assertEqual({"20"}, {r["points"] for r in rows})
        self.assertEqual(["90"] * 5 + ["30"] * 4, [r["angle_deg"] for r in rows])
        self.assertEqual(["wavelengths"] * 5 + ["cm"] * 4, [r["separation_unit"] for r in rows])

        # The centre distance in metres: lambda R (lambda = 0.2997925 / f =
        # 1 m here), or R times 0.01 for centimetres, in single precision.
        lam = f32(f32(0.2997925) / f32(0.2997925))
        for r in rows:
            sep = f32(float(r["separation"]))
            want = f32(lam * sep) if r["separation_unit"] == "wavelengths" else f32(sep * f32(0.01))
            self.assertEqual(want, f32(float(r["separation_m"])), r)

        # The dipoles coincide at separation 0: the note and no numbers.
        first = sweeps[0][0]
        self.assertEqual(TOUCH, first["note"])
        self.assertEqual([""] * 5, [first[k] for k in MCVEE_COLUMNS[7:12]])
        self.assertTrue(all(r["note"] == "" for r in rows[1:]))

    def test_patch_sweeps_listed_or_not(self):
        rows, sweeps = self.twin_runs("mcrect", rect_par, PATCH_HEADING, ["re_y21_y11", "im_y21_y11"])
        self.assertEqual([5, 3, 4], [len(s) for s in sweeps])
        self.assertEqual(["-1", "0", "1"], [s[0]["polarization"] for s in sweeps])
        self.assertEqual(["mm", "wavelengths", "cm"], [s[0]["separation_unit"] for s in sweeps])
        self.assertEqual({"11"}, {r["points"] for r in rows})
        self.assertEqual({"mcrect"}, {r["program"] for r in rows})

        # Distances in cm (mm times 0.1, wavelengths times 29.97925 / f, mode
        # 3 as they are), then metres (times 0.01), in single precision.
        lam_cm = f32(f32(29.97925) / f32(4.8))
        for r in rows:
            sep = f32(float(r["separation"]))
            unit = r["separation_unit"]
            cm = f32(sep * f32(0.1)) if unit == "mm" else f32(sep * lam_cm) if unit == "wavelengths" \
                else sep
            self.assertEqual(f32(cm * f32(0.01)), f32(float(r["separation_m"])), r)

        # 20 mm along x is less than the 30.6 mm length: the patches overlap.
        self.assertEqual(TOUCH, sweeps[0][0]["note"])
        self.assertEqual([""] * 3, [sweeps[0][0][k] for k in PATCH_COLUMNS[8:11]])

    def test_shipped_examples_against_their_listings(self):
        for prog in ("mcvee", "mcrect", "mcsqr", "mccirc"):
            with self.subTest(prog):
                _, data, listing = run_csv(prog, support.example(prog))
                vee = prog == "mcvee"
                rows = self.read_rows(data, MCVEE_COLUMNS if vee else PATCH_COLUMNS)
                sweeps = sweeps_of(rows)
                names = MCVEE_COLUMNS if vee else PATCH_COLUMNS
                values = [n for n in names if n.startswith("re_") or n.startswith("im_")][:2]
                self.assert_full_precision(rows, real_columns(names), values)
                blocks = support.listing_sweeps(listing, MCVEE_HEADING if vee else PATCH_HEADING)
                self.assertGreater(len(blocks), 0)
                self.assertEqual(list(range(1, len(sweeps) + 1)),
                                 sorted({int(r["sweep"]) for r in rows}))
                self.assert_listed(sweeps, blocks, vee)

    def test_numpy_reads_the_file_as_the_readme_says(self):
        try:
            import numpy
        except ImportError:
            self.skipTest("numpy is not installed")
        d, data, _ = run_csv("mcvee", vee_par(list_second=False))
        rows = list(csv.DictReader(io.StringIO(data.decode())))
        a = numpy.genfromtxt(d + "/run.csv", delimiter=",", names=True, dtype=None,
                             encoding="utf-8")
        self.assertEqual(len(rows), len(a))
        self.assertTrue(math.isnan(a["coupling_db"][0]))
        self.assertEqual([float(r["coupling_db"]) for r in rows[1:]],
                         [float(v) for v in a["coupling_db"][1:]])
        self.assertEqual(TOUCH, a["note"][0])


if __name__ == "__main__":
    unittest.main()
