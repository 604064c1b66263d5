"""Agreement of the programs with the references, as a test.

    python3 validation_test.py BUILD_DIR SOURCE_DIR CHECK

CHECK is one of
  modules      the shared modules of validation/ (the listing reader, the
               page writer, the two-port coupling) run their own checks
  nec          mcvee against NEC-2, run here (nec2c): 0.1 dB in the H plane,
               0.5 dB in the E plane, outside the cases where the validation
               page states that agreement ends
  closed-form  mcvee against the closed form of its own model: abs(dZ21)/R11
               and R11 within 1e-3
  patches      mcrect, mcsqr and mccirc against the committed openEMS tables:
               1.5 dB, and the rows the page names beyond it their measured
               difference plus 0.05 dB
  page         the tables of docs/validation.md, and its plots, are those
               the comparisons give today
  nec-arrays   the NEC-2 references of the array scan (a line of 11 and a
               3 x 3 grid of dipoles): Y reciprocal within NEC's printed
               digits, the arrays passive in every direction, the committed
               tables what NEC gives
  floquet      the infinite-array references: the line of dipoles against
               the direct sum of the closed-form mutual impedances and its
               large-spacing limit, the patch grid's Fourier coefficients
               against the reaction integral, the committed tables what the
               Floquet sums give
  scan         mcarray's scan against those references: the line of 11
               and the 3 x 3 grid against NEC-2, the centre of long lines
               and of a large grid of patches against the infinite array,
               each within the bound compare_scan.py holds; and the tables
               of docs/array.md those the comparison gives today

Each runs the comparison script of validation/ with --check (or
--check-page), its tables going to a scratch folder, and passes its status
on; the references of the array scan need no program of this build. A tool the script needs that is missing (nec2c, numpy, scipy) skips the
test (status 77), unless MC_REQUIRE_VALIDATION is set, as in CI.
"""
import importlib.util
import os
import shutil
import subprocess
import sys
import tempfile

SKIP = 77

BUILD, SOURCE, CHECK = (os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]), sys.argv[3])
SCRIPTS = os.path.join(SOURCE, "validation")
COMMON = ["--build", BUILD, "--threads", "2"]

# check -> [(script, arguments)], and what it needs. The shared modules
# run their own checks (no arguments); the comparisons take COMMON too.
MODULES = ("listing.py", "pages.py", "twoport.py", "scan.py")
# The references that run without the programs take no --build or --threads.
REFERENCES = ("nec_arrays.py", "floquet.py")
RUNS = {
    "modules": [(m, []) for m in MODULES],
    "nec": [("compare_nec.py", ["--run-nec", "--check"])],
    "closed-form": [("closed_form.py", ["--quick", "--check"])],
    "patches": [("compare_patches.py", ["--check"])],
    "page": [("compare_nec.py", ["--run-nec", "--investigate", "--check-page"]),
             ("closed_form.py", ["--check-page"]),
             ("compare_patches.py", ["--check-page"]),
             ("disc_table.py", ["--check-page"])],
    "nec-arrays": [("nec_arrays.py", ["--check"])],
    "floquet": [("floquet.py", ["--check", "--quick"])],
    "scan": [("compare_scan.py", ["--check", "--check-page"])],
}
NEEDS = {"modules": ([], ["numpy"]), "nec": (["nec2c"], ["numpy"]), "closed-form": ([], ["numpy", "scipy"]),
         "patches": ([], ["numpy"]), "page": (["nec2c"], ["numpy", "scipy"]),
         "nec-arrays": (["nec2c"], ["numpy"]), "floquet": ([], ["numpy", "scipy"]),
         "scan": ([], ["numpy"])}


def missing():
    programs, modules = NEEDS[CHECK]
    gone = [p for p in programs if shutil.which(p) is None]
    gone += [m for m in modules if importlib.util.find_spec(m) is None]
    return gone


def main():
    if CHECK not in RUNS:
        print(f"unknown check {CHECK!r}; one of {', '.join(RUNS)}")
        return 2
    gone = missing()
    if gone:
        if os.environ.get("MC_REQUIRE_VALIDATION"):
            print(f"missing: {', '.join(gone)} (MC_REQUIRE_VALIDATION is set, so this fails)")
            return 1
        print(f"skipped: {', '.join(gone)} missing (Debian: nec2c, python3-numpy, "
              "python3-scipy); set MC_REQUIRE_VALIDATION to make this a failure")
        return SKIP
    status = 0
    out = tempfile.mkdtemp(prefix="validation-", dir=os.path.join(tempfile.gettempdir()))
    try:
        for script, args in RUNS[CHECK]:
            cmd = [sys.executable, os.path.join(SCRIPTS, script)]
            if script in REFERENCES:
                cmd += ["--out", out] + args
            elif script not in MODULES:
                cmd += ["--out", out] + COMMON + args
            print("$ " + " ".join(cmd), flush=True)
            proc = subprocess.run(cmd, cwd=out)
            status |= proc.returncode
    finally:
        if not os.environ.get("MC_KEEP_TEST_FILES"):
            shutil.rmtree(out, ignore_errors=True)
    return 1 if status else 0


if __name__ == "__main__":
    sys.exit(main())
