#!/usr/bin/env python3
"""The tables and plots of docs/validation.md, as the comparison scripts
make them.

Tables: each comparison script renders its tables as Markdown and puts
each between the markers

    <!-- begin NAME -->
    ...
    <!-- end NAME -->

of the page (--write-page), or checks that the page holds exactly what it
would put there (--check-page): so the page shows what the suite and the
references give today, and a test says when it no longer does.

Plots: drawn by the suite's own plot library, through the plot dialogue of
the programs, by the small program plot_traces (validation/plot_traces.cpp,
built with the suite): each page holds the suite's traces and the
reference's, each labelled, and goes to docs/validation/NAME.svg.

Run with /usr/bin/python3; `/usr/bin/python3 validation/pages.py` runs its
own small checks.
"""
import os
import re
import shutil
import subprocess
import tempfile

import suite

PAGE = os.path.join(suite.ROOT, "docs", "validation.md")
PLOTS = os.path.join(suite.ROOT, "docs", "validation")

# Trace legend widths of the plot dialogue (upper and lower label).
UPPER_LABEL, LOWER_LABEL = 16, 20
TITLE = 76


def table(headers, rows, align=None):
    """A Markdown table; align: one of 'l', 'r' per column (default right,
    the first column left)."""
    align = align or ["l"] + ["r"] * (len(headers) - 1)
    rule = ["---:" if a == "r" else "---" for a in align]
    out = ["| " + " | ".join(headers) + " |", "| " + " | ".join(rule) + " |"]
    out += ["| " + " | ".join(str(c) for c in r) + " |" for r in rows]
    return "\n".join(out)


def signed(v, digits=3):
    """A difference with its sign, and a true minus sign in the table."""
    return f"{v:+.{digits}f}".replace("-", "−")


def number(v, digits=3):
    return f"{v:.{digits}f}".replace("-", "−")


def _block(name):
    return re.compile(r"(<!-- begin " + re.escape(name) + r" -->\n)(.*?)(<!-- end "
                      + re.escape(name) + r" -->)", re.S)


def update_page(blocks, page=PAGE, write=False):
    """Puts each {name: text} between its markers (write=True), or lists
    the blocks whose text on the page differs.  Returns the names that
    differed (or were missing)."""
    with open(page, encoding="utf-8") as fh:
        text = fh.read()
    stale = []
    for name, body in blocks.items():
        body = body.rstrip("\n") + "\n"
        m = _block(name).search(text)
        if m is None:
            stale.append(name + " (no markers on the page)")
            continue
        if m.group(2) != body:
            stale.append(name)
            text = text[:m.start(2)] + body + text[m.end(2):]
    if write:
        with open(page, "w", encoding="utf-8") as fh:
            fh.write(text)
    return stale


def page_step(blocks, args):
    """The --write-page / --check-page step of a comparison script; returns
    the exit status it adds (1 when --check-page finds stale tables); the
    plots have plots_step."""
    page = getattr(args, "page", None) or PAGE
    if args.write_page:
        changed = update_page(blocks, page, write=True)
        print(f"{page}: " + (f"updated {', '.join(changed)}" if changed else "already current"))
        return 0
    if args.check_page:
        stale = update_page(blocks, page)
        if stale:
            print(f"{page} is not what the suite and the reference give today: "
                  f"{', '.join(stale)}; run the script with --write-page")
            return 1
        print(f"{page}: the tables are current")
    return 0


def read_bytes(path):
    with open(path, "rb") as fh:
        return fh.read()


def plots_step(draw_plots, data, args):
    """The plot part of --write-page / --check-page: draw_plots(data, args)
    draws the script's pages into args.plots. With --check-page they are
    drawn into a scratch folder instead and must be, byte for byte, those
    in args.plots; returns the exit status it adds."""
    if args.write_page:
        draw_plots(data, args)
        return 0
    if not args.check_page:
        return 0
    folder = args.plots
    work = tempfile.mkdtemp(prefix="mc-validation-plots-", dir="/tmp")
    try:
        args.plots = work
        draw_plots(data, args)
        stale = []
        for name in sorted(os.listdir(work)):
            kept = os.path.join(folder, name)
            drawn = read_bytes(os.path.join(work, name))
            if not os.path.exists(kept) or read_bytes(kept) != drawn:
                stale.append(name)
    finally:
        args.plots = folder
        shutil.rmtree(work, ignore_errors=True)
    if stale:
        print(f"{folder}: plots not what the suite and the reference give today: "
              f"{', '.join(stale)}; run the script with --write-page")
        return 1
    print(f"{folder}: the plots are current")
    return 0


def add_page_options(ap):
    ap.add_argument("--write-page", action="store_true",
                    help="put the tables into docs/validation.md and redraw its plots")
    ap.add_argument("--check-page", action="store_true",
                    help="status 1 unless docs/validation.md holds these tables")
    ap.add_argument("--page", default=None, help="the page (default docs/validation.md)")
    ap.add_argument("--plots", default=PLOTS, help="folder of its plots (default docs/validation)")


class Trace:
    """One trace: points, pen (1 black, 2 red, 3 green, 4 blue, ...), line
    pattern (1 solid, 2 and up dashed), steps between data points (0
    straight lines, 5 or 6 a spline), and the two legend labels."""

    def __init__(self, x, y, upper, lower, pen=2, pattern=1, steps=0):
        if len(upper) > UPPER_LABEL or len(lower) > LOWER_LABEL:
            raise ValueError(f"label too long for the legend: {upper!r} / {lower!r}")
        self.x, self.y = list(x), list(y)
        self.upper, self.lower = upper, lower
        self.pen, self.pattern, self.steps = pen, pattern, steps


def answers(traces, xaxis, yaxis, xtitle, ytitle, lower_title, upper_title, plot_file):
    """The plot dialogue's answers for the traces on one page."""
    for t in (xtitle, ytitle, lower_title, upper_title):
        if len(t) > TITLE:
            raise ValueError(f"title too long: {t!r}")
    a = [" ".join(f"{v:g}" for v in xaxis), " ".join(f"{v:g}" for v in yaxis), plot_file,
         xtitle, ytitle, "y", lower_title, "y", upper_title]
    for k, t in enumerate(traces):
        if k:
            a.append("y")                       # Plot on Same Page?
        a += [f"{t.steps} {t.pattern}", t.pen, "y", t.upper, t.lower]
    return a


def draw(name, traces, xaxis, yaxis, xtitle, ytitle, lower_title, upper_title,
         folder=PLOTS, build=None):
    """Draws one page into folder/NAME.svg with plot_traces."""
    exe = suite.program_path("plot_traces", build)
    work = tempfile.mkdtemp(prefix="mc-validation-plot-", dir="/tmp")
    try:
        with open(os.path.join(work, "traces.txt"), "w", encoding="ascii") as fh:
            for t in traces:
                fh.write(f"{len(t.x)}\n")
                fh.writelines(f"{x:.9g} {y:.9g}\n" for x, y in zip(t.x, t.y))
        with open(os.path.join(work, "answers.par"), "w", encoding="ascii") as fh:
            fh.write("\n".join(str(a) for a in answers(traces, xaxis, yaxis, xtitle, ytitle,
                                                       lower_title, upper_title, "page.plt"))
                     + "\n")
        proc = subprocess.run([exe, "--svg", "traces.txt", "answers.par"], cwd=work,
                              capture_output=True, text=True)
        if proc.returncode != 0:
            raise RuntimeError(f"plot_traces failed in {work}:\n{proc.stderr}")
        os.makedirs(folder, exist_ok=True)
        target = os.path.join(folder, name + ".svg")
        shutil.copyfile(os.path.join(work, "page.plt.svg"), target)
        return target
    finally:
        shutil.rmtree(work, ignore_errors=True)


def _self_check():
    t = table(["a", "b"], [["x", number(-1.5)]])
    assert t == "| a | b |\n| --- | ---: |\n| x | −1.500 |", t
    assert signed(0.1234) == "+0.123" and signed(-0.1) == "−0.100"
    page = tempfile.mktemp(suffix=".md")
    with open(page, "w", encoding="utf-8") as fh:
        fh.write("head\n<!-- begin t -->\nold\n<!-- end t -->\ntail\n")
    assert update_page({"t": "old"}, page) == []
    assert update_page({"t": "new"}, page) == ["t"]
    assert update_page({"u": "x"}, page) == ["u (no markers on the page)"]
    update_page({"t": "new"}, page, write=True)
    with open(page, encoding="utf-8") as fh:
        assert fh.read() == "head\n<!-- begin t -->\nnew\n<!-- end t -->\ntail\n"
    os.remove(page)


if __name__ == "__main__":
    _self_check()
    print("pages: self check passed")
