#!/usr/bin/env python3
"""Reading the listing files of the programs (mcvee.out, mcrect.out, ...).

One small parser that every comparison script uses, so that a change of the
listing layout is mended in one place.  Rows are cut by column, as they are
written:

  mcvee  : fixed(9,3) separation, fixed(11,3) coupling dB,
           sci(13,4) Re Z21/R11, sci(12,4) Im Z21/R11,
           sci(13,4) Re Zin, sci(12,4) Im Zin
  patches: fixed(9,3) separation, fixed(11,3) coupling dB,
           sci(14,3) Re Y21/Y11, sci(14,3) Im Y21/Y11

A field written as asterisks (the value did not fit) reads as NaN.  A row
"no result: ..." (elements touching) keeps its separation and has None for
the values.

Run with /usr/bin/python3; `/usr/bin/python3 validation/listing.py FILE`
prints what it read from a listing.
"""
import math
import re
import sys

VEE_WIDTHS = (9, 11, 13, 12, 13, 12)
VEE_NAMES = ("sep", "db", "z21_re", "z21_im", "zin_re", "zin_im")
PATCH_WIDTHS = (9, 11, 14, 14)
PATCH_NAMES = ("sep", "db", "y21_re", "y21_im")

# " Self impedance of dipole 1: " fixed(8,2) fixed(8,2)
_SELF = re.compile(r"^ Self impedance of dipole ([12]): (.{8})(.{8})$")
_ANGLE = re.compile(r"^ Angle of Radial Line =\s*(\S+)")
_POL = re.compile(r"^ Polarization: 0 linear, -1 RHC, \+1 LHC:\s*(\S+)")
_POINTS = re.compile(r"^ Points in integrals:\s*(\d+)")


def _number(field):
    field = field.strip()
    if not field or set(field) == {"*"}:
        return math.nan
    return float(field)


def _cut(line, widths, names):
    """Splits one row by its column widths; None when it is not a data row."""
    if len(line) < sum(widths) - 2:
        return None
    out, pos = {}, 0
    try:
        for w, name in zip(widths, names):
            out[name] = _number(line[pos:pos + w])
            pos += w
    except ValueError:
        return None
    if line[pos:].strip():
        return None
    return out


def _no_result(line, names):
    if "no result" not in line:
        return None
    try:
        sep = float(line[:9])
    except ValueError:
        return None
    row = {name: None for name in names}
    row["sep"] = sep
    row["no_result"] = line[9:].strip()
    return row


def _lines(text):
    return [ln.rstrip("\r") for ln in text.replace("\r\n", "\n").split("\n")]


def _radial_lines(text, widths, names, header, settings):
    """The radial lines of a listing, each {'phi', settings..., 'wavelengths',
    'rows'}.  header(line) reads a line of the program's own ahead of the
    rows: it returns the settings that line gives every later radial line
    ({} for none), or None when the line is not one of its own."""
    lines, current, settings = [], None, dict(settings)
    for line in _lines(text):
        given = header(line)
        if given is not None:
            settings.update(given)
            continue
        m = _ANGLE.match(line)
        if m:
            current = {"phi": float(m.group(1)), **settings, "wavelengths": None, "rows": []}
            lines.append(current)
            continue
        if current is None:
            continue
        if line.startswith(" Distances"):
            current["wavelengths"] = "wavelengths" in line
            continue
        row = _cut(line, widths, names) or _no_result(line, names)
        if row is not None:
            current["rows"].append(row)
    return lines


def parse_vee(text):
    """Parses mcvee.out.

    Returns {'self': [Z11, Z22] (complex, ohms, as listed with 2 decimals),
             'radial_lines': [{'phi': deg, 'wavelengths': bool,
                               'rows': [row dict, ...]}, ...]}
    Each row dict holds the names of VEE_NAMES.
    """
    impedances = [None, None]

    def header(line):
        m = _SELF.match(line)
        if not m:
            return None
        impedances[int(m.group(1)) - 1] = complex(_number(m.group(2)), _number(m.group(3)))
        return {}

    lines = _radial_lines(text, VEE_WIDTHS, VEE_NAMES, header, {})
    return {"self": impedances, "radial_lines": lines}


def parse_patch(text):
    """Parses mcrect.out, mcsqr.out or mccirc.out.

    Returns {'radial_lines': [{'phi': deg, 'polarization': p, 'points': n,
                               'wavelengths': bool, 'rows': [...]}, ...]}
    Each row dict holds the names of PATCH_NAMES.
    """
    def header(line):
        m = _POL.match(line)
        if m:
            return {"polarization": float(m.group(1))}
        m = _POINTS.match(line)
        if m:
            return {"points": int(m.group(1))}
        return None

    lines = _radial_lines(text, PATCH_WIDTHS, PATCH_NAMES, header,
                          {"polarization": None, "points": None})
    return {"radial_lines": lines}


def _self_check():
    vee = (" Self impedance of dipole 1:    73.06   40.64\r\n"
           " Self impedance of dipole 2:    73.06   40.64\r\n"
           " Angle of Radial Line =   90.00\r\n"
           " Distances in wavelengths\r\n"
           "   Radius   Coupling dB   Mutual Impedance         Input Impedance\r\n"
           "    0.250     -9.077   5.5787E-01 -3.8775E-01   6.7188E+01  5.6450E+01\r\n"
           "    0.000  no result: the elements touch or overlap\r\n"
           "    1.000***********  -1.7142E-01 -4.0936E-01*************  3.5518E+01\r\n")
    v = parse_vee(vee)
    assert v["self"] == [73.06 + 40.64j, 73.06 + 40.64j]
    # A reactance too large for its field (too few self points) is NaN.
    z = parse_vee(" Self impedance of dipole 1:    73.08********\r\n")["self"][0]
    assert z.real == 73.08 and math.isnan(z.imag)
    rows = v["radial_lines"][0]["rows"]
    assert v["radial_lines"][0]["phi"] == 90.0 and v["radial_lines"][0]["wavelengths"]
    assert rows[0] == {"sep": 0.25, "db": -9.077, "z21_re": 0.55787, "z21_im": -0.38775,
                       "zin_re": 67.188, "zin_im": 56.45}
    assert rows[1]["db"] is None and rows[1]["sep"] == 0.0
    # Fields that did not fit (asterisks) read as NaN; the others still count.
    assert math.isnan(rows[2]["db"]) and math.isnan(rows[2]["zin_re"])
    assert rows[2]["z21_im"] == -0.40936 and rows[2]["zin_im"] == 35.518
    patch = (" Polarization: 0 linear, -1 RHC, +1 LHC:     0.\r\n"
             " Points in integrals:   21\r\n"
             " Angle of Radial Line =    0.00\r\n"
             " Distances  mm.\r\n"
             "   Radius   Coupling dB    Normalized admittance\r\n"
             "   50.000    -17.234    -1.234E-01     5.678E-02\r\n")
    p = parse_patch(patch)["radial_lines"][0]
    assert p["points"] == 21 and p["polarization"] == 0.0 and not p["wavelengths"]
    assert p["rows"][0] == {"sep": 50.0, "db": -17.234, "y21_re": -0.1234, "y21_im": 0.05678}
    # Each radial line carries the polarization and points given before it.
    two = parse_patch(patch + patch.replace("0.\r\n", "-1.\r\n", 1).replace("21", "11"))
    assert [(r["polarization"], r["points"]) for r in two["radial_lines"]] == [(0.0, 21),
                                                                            (-1.0, 11)]


if __name__ == "__main__":
    _self_check()
    if len(sys.argv) > 1:
        with open(sys.argv[1], encoding="ascii", errors="replace") as fh:
            text = fh.read()
        parsed = parse_vee(text) if "Vee dipoles" in text else parse_patch(text)
        print(parsed)
    else:
        print("listing: self check passed")
