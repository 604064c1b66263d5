"""The Python module as a Python project takes it: `pip install .` into a
fresh virtual environment (with the system's packages, for Debian's numpy
and setuptools), offline and without build isolation, taking the module
from this build tree (MC_CMAKE_BUILD_DIR) instead of building it again;
then, from a folder outside the source tree, one sweep, which must give the
number the program writes into its CSV for the same run. And `cmake
--install` with a virtual environment as the prefix puts the module where
that environment's interpreter finds it."""

import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "cli"))
import support  # noqa: E402  (the end-to-end tests' helpers)
from install_support import f32, program_coupling, run  # noqa: E402

CMAKE = os.environ.get("MC_CMAKE", "cmake")
PYTHON = os.environ["MC_PYTHON"]
VERSION = os.environ["MC_VERSION"]

# One sweep, and where the module and its distribution came from.
SWEEP = """
import sysconfig
import mutual_coupling as mc
r = mc.rect(length_m=0.0306, width_m=0.04, frequency_ghz=4.8, points=41, separations_m=[0.05])
print(mc.__file__)
print(sysconfig.get_path("platlib"))
print(repr(float(r.coupling_db[0])))
"""

# Neither this machine's pip settings nor its cache take part.
PIP_ENV = dict(os.environ, PIP_CONFIG_FILE=os.devnull, PIP_NO_CACHE_DIR="1",
               PIP_DISABLE_PIP_VERSION_CHECK="1", CMAKE=CMAKE)



def venv(tag):
    """A fresh virtual environment that sees the system's packages."""
    d = os.path.join(support.folder(tag), "venv")
    run([PYTHON, "-m", "venv", "--system-site-packages", d])
    return os.path.join(d, "bin", "python")


class Wheel(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.coupling_db = program_coupling(support.exe("mcrect"), support.folder("wheel-mcrect"))

    def sweep(self, python):
        """The sweep, run from a folder outside the source and build trees."""
        where, platlib, coupling = run([python, "-c", SWEEP], cwd=support.folder("wheel-run"),
                                       env=dict(os.environ, PYTHONPATH="")).split()
        self.assertEqual(os.path.realpath(platlib), os.path.realpath(os.path.dirname(where)))
        self.assertEqual(self.coupling_db, f32(coupling))

    def test_pip_install(self):
        python = venv("wheel-venv")
        run([python, "-m", "pip", "install", "--no-build-isolation", "--no-index",
             support.SOURCE], env=dict(PIP_ENV, MC_CMAKE_BUILD_DIR=support.BUILD))
        self.assertEqual(VERSION, run([python, "-c", "import importlib.metadata as m; "
                                       "print(m.version('mutual-coupling'))"]).strip())
        self.sweep(python)

    def test_cmake_install_into_a_virtual_environment(self):
        python = venv("wheel-prefix")
        prefix = os.path.dirname(os.path.dirname(python))
        run([CMAKE, "--install", support.BUILD, "--prefix", prefix])
        self.sweep(python)


if __name__ == "__main__":
    ok = subprocess.run([PYTHON, "-c", "import ensurepip"], capture_output=True).returncode == 0
    if not ok and not os.environ.get("MC_REQUIRE_PYTHON_MODULE"):
        print("%s has no venv with pip (Debian: python3-venv): skipped" % PYTHON)
        sys.exit(support.SKIP)
    unittest.main()
