"""The README's first command on a machine that has only what builds the
programs: scripts/example.sh, in a fresh copy of the source tree, with
GoogleTest, Google Benchmark and pybind11 hidden from its configure. It
builds the programs and runs the example: one line per stage, then the
dialogue and the listing, which is the listing of this build's own program
for the same parameter file; the CSV and the plot pages stay in
example-run/."""

import glob
import os
import shutil
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "cli"))
import support  # noqa: E402  (the end-to-end tests' helpers)

HIDDEN = ["GTest", "benchmark", "pybind11"]


class Example(unittest.TestCase):
    def test_example_without_the_test_packages(self):
        tree = os.path.join(support.folder("example"), "source")
        shutil.copytree(support.SOURCE, tree, symlinks=True, ignore=shutil.ignore_patterns(
            "build*", "example-run", ".git"))
        # CI asks for the module; the example must not need it.
        env = {k: v for k, v in os.environ.items() if not k.startswith("MC_REQUIRE_")}
        r = subprocess.run(["bash", os.path.join(tree, "scripts/example.sh"), "mcrect"] +
                           ["-DCMAKE_DISABLE_FIND_PACKAGE_%s=ON" % p for p in HIDDEN],
                           capture_output=True, env=env)
        self.assertEqual(0, r.returncode, (r.stdout + r.stderr).decode(errors="replace"))

        # One line per stage before the run.
        head = r.stdout.decode(errors="replace").split("\n")
        for n, stage in enumerate(["packages", "configure", "build"]):
            self.assertTrue(head[n].startswith(stage + " "), head[:4])
            self.assertIn(" done ", head[n])
        self.assertEqual("", head[3])

        # Configured without the tests, the benchmarks and the module.
        build = os.path.join(tree, "build")
        with open(os.path.join(build, "CMakeCache.txt")) as f:
            cache = f.read()
        for entry in ["MC_TESTS:BOOL=OFF", "MC_BENCH:BOOL=OFF"] + [
                "CMAKE_DISABLE_FIND_PACKAGE_%s:UNINITIALIZED=ON" % p for p in HIDDEN]:
            self.assertIn(entry, cache)
        self.assertFalse(glob.glob(os.path.join(build, "python", "mutual_coupling*")))
        for prog in ["mcvee", "mcrect", "mcsqr", "mccirc"]:
            self.assertTrue(os.access(os.path.join(build, prog, prog), os.X_OK), prog)
        self.assertTrue(os.access(os.path.join(build, "examples", "polar_demo"), os.X_OK))

        # The listing shown and kept is this build's program's.
        run = os.path.join(tree, "example-run", "mcrect")
        here = support.folder("example-reference")
        done = support.run("mcrect", [os.path.join(support.SOURCE, "examples/mcrect.par")], here)
        self.assertEqual(0, done.returncode, done.stderr)
        listing = support.read(os.path.join(here, "mcrect.out"))
        self.assertEqual(listing, support.read(os.path.join(run, "mcrect.out")))
        shown = r.stdout.split(b"== mcrect.out ==\n", 1)[1]
        self.assertTrue(shown.startswith(listing), shown[:200])
        self.assertTrue(os.path.getsize(os.path.join(run, "mcrect.csv")) > 0)
        plots = sorted(os.path.basename(p) for p in glob.glob(os.path.join(run, "*.plt")))
        self.assertTrue(plots)
        for plot in plots:
            self.assertTrue(os.path.exists(os.path.join(run, plot + ".svg")), plot)


if __name__ == "__main__":
    unittest.main()
