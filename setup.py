"""The build of the Python module for pip: setuptools runs CMake, which
builds the module (python/CMakeLists.txt) on the same libraries as the
programs, and takes the module it built into the wheel. The version is the
one of the top CMakeLists.txt.

MC_CMAKE_BUILD_DIR names a build folder of these sources, configured for
this interpreter's kind of Python, to take the module from instead of
configuring one of its own; only what is out of date in it is rebuilt.
CMAKE names the cmake program (default: cmake on the PATH)."""

import os
import re
import shutil
import subprocess
import sys
import sysconfig

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = os.path.dirname(os.path.abspath(__file__))


def project_version():
    with open(os.path.join(ROOT, "CMakeLists.txt"), encoding="utf-8") as f:
        found = re.search(r"project\(\s*mutual_coupling\s+VERSION\s+([0-9.]+)", f.read())
    if not found:
        sys.exit("setup.py: no project version in CMakeLists.txt")
    return found.group(1)


def cache_value(build, name):
    """The value of a CMake cache entry of the build folder, or None."""
    try:
        with open(os.path.join(build, "CMakeCache.txt"), encoding="utf-8") as f:
            for line in f:
                key, _, value = line.rstrip("\n").partition("=")
                if key.split(":")[0] == name:
                    return value
    except OSError:
        return None
    return None


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        cmake = os.environ.get("CMAKE", "cmake")
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", str(min(os.cpu_count() or 2, 8)))
        build = os.environ.get("MC_CMAKE_BUILD_DIR")
        if build:
            build = os.path.abspath(build)
            home = cache_value(build, "CMAKE_HOME_DIRECTORY")
            if home is None or os.path.realpath(home) != os.path.realpath(ROOT):
                sys.exit("setup.py: MC_CMAKE_BUILD_DIR=%s is not a build folder of %s"
                         % (build, ROOT))
        else:
            build = os.path.join(os.path.abspath(self.build_temp), "cmake")
            subprocess.check_call([cmake, "-S", ROOT, "-B", build, "-DCMAKE_BUILD_TYPE=Release",
                                   "-DMC_TESTS=OFF", "-DMC_BENCH=OFF",
                                   "-DMC_PYTHON=" + sys.executable])
        subprocess.check_call([cmake, "--build", build, "--target", "mutual_coupling",
                               "-j", jobs])
        # The module of this interpreter's ABI: a build for another Python
        # would not import here.
        built = os.path.join(build, "python",
                             "mutual_coupling" + sysconfig.get_config_var("EXT_SUFFIX"))
        if not os.path.exists(built):
            sys.exit("setup.py: %s has no module for this Python (%s); it was configured for %s"
                     % (build, sysconfig.get_config_var("EXT_SUFFIX"),
                        cache_value(build, "MC_PYTHON")))
        target = self.get_ext_fullpath(ext.name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copyfile(built, target)


# setuptools' own work folder, for its build and its egg-info: beside the
# CMake build it takes the module from, else build-wheel/ (build/ is the
# suite's CMake build).
if os.environ.get("MC_CMAKE_BUILD_DIR"):
    WORK = os.path.join(os.path.abspath(os.environ["MC_CMAKE_BUILD_DIR"]), "wheel")
else:
    WORK = os.path.join(ROOT, "build-wheel")

os.makedirs(WORK, exist_ok=True)

setup(
    version=project_version(),
    ext_modules=[Extension("mutual_coupling", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    options={"build": {"build_base": WORK}, "egg_info": {"egg_base": WORK}},
)
