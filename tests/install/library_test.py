"""The installed C++ API, as another project takes it: `cmake --install`
into a temporary prefix, then a small program of its own built against
that prefix alone, once through find_package(MutualCoupling) and once
through pkg-config. Both print the coupling of one separation, which must
be the number the installed mcrect writes into its CSV for the same run.
The installed library has its version and SONAME and exports the API
only; the installed header includes only standard headers and headers
installed beside it."""

import os
import re
import shutil
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "cli"))
import support  # noqa: E402  (the end-to-end tests' helpers)
from install_support import f32, program_coupling, run  # noqa: E402

CMAKE = os.environ.get("MC_CMAKE", "cmake")
CXX = os.environ.get("MC_CXX", "c++")
VERSION = os.environ["MC_VERSION"]
CONSUMER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "consumer")

# The headers of the C++20 standard library.
STANDARD = set("""
algorithm any array atomic barrier bit bitset charconv chrono codecvt compare complex
concepts condition_variable coroutine deque exception execution filesystem format
forward_list fstream functional future initializer_list iomanip ios iosfwd iostream
istream iterator latch limits list locale map memory memory_resource mutex new numbers
numeric optional ostream queue random ranges ratio regex scoped_allocator semaphore set
shared_mutex source_location span sstream stack stdexcept stop_token streambuf string
string_view syncstream system_error thread tuple type_traits typeindex typeinfo
unordered_map unordered_set utility valarray variant vector version
cassert cctype cerrno cfenv cfloat cinttypes climits clocale cmath csetjmp csignal
cstdarg cstddef cstdint cstdio cstdlib cstring ctime cuchar cwchar cwctype
""".split())



class InstalledLibrary(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.prefix = support.folder("api-prefix")
        run([CMAKE, "--install", support.BUILD, "--prefix", cls.prefix])
        cls.lib = os.path.join(cls.prefix, "lib")
        cls.coupling_db = program_coupling(os.path.join(cls.prefix, "bin/mcrect"),
                                           support.folder("api-mcrect"))

    def test_library_version_and_exports(self):
        real = os.path.join(self.lib, "libmutual_coupling.so." + VERSION)
        self.assertTrue(os.path.isfile(real) and not os.path.islink(real))
        self.assertEqual("libmutual_coupling.so.1",
                         os.readlink(os.path.join(self.lib, "libmutual_coupling.so")))
        self.assertEqual("libmutual_coupling.so." + VERSION,
                         os.readlink(os.path.join(self.lib, "libmutual_coupling.so.1")))
        if not shutil.which("readelf") or not shutil.which("nm"):
            self.skipTest("binutils are not installed")
        self.assertIn("Library soname: [libmutual_coupling.so.1]", run(["readelf", "-d", real]))
        symbols = [line.split(" ", 2)[2] for line in
                   run(["nm", "-D", "--defined-only", "-C", real]).splitlines()]
        self.assertIn("mc::note_text(mc::Note)", symbols)
        # A public exception class brings its type information and vtable.
        names = [re.sub(r"^(typeinfo name|typeinfo|vtable) for ", "", s) for s in symbols]
        private = [s for s in names if not s.startswith("mc::") or s.startswith("mc::engine")]
        self.assertEqual([], private)

    def test_headers_include_only_standard_and_installed_headers(self):
        include = os.path.join(self.prefix, "include")
        headers = []
        for folder, _, files in os.walk(include):
            headers += [os.path.join(folder, f) for f in files]
        self.assertIn(os.path.join(include, "mutual_coupling/coupling.h"), headers)
        for header in headers:
            with open(header, encoding="utf-8") as f:
                for line in f:
                    found = re.match(r'\s*#\s*include\s*([<"])([^>"]+)[>"]', line)
                    if not found:
                        continue
                    name = found.group(2)
                    if found.group(1) == "<" and name in STANDARD:
                        continue
                    near = os.path.join(os.path.dirname(header), name)
                    self.assertTrue(os.path.join(include, name) in headers or near in headers,
                                    (header, line.strip()))

    def test_consumer_with_find_package(self):
        build = support.folder("api-consumer-cmake")
        out = run([CMAKE, "-S", CONSUMER, "-B", build, "-DCMAKE_BUILD_TYPE=Release",
                   "-DCMAKE_CXX_COMPILER=" + CXX, "-DCMAKE_PREFIX_PATH=" + self.prefix,
                   "-DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF"])
        self.assertIn("MutualCoupling found in %s/lib/cmake/MutualCoupling" % self.prefix, out)
        run([CMAKE, "--build", build])
        self.assertEqual(self.coupling_db, f32(run([os.path.join(build, "consumer")])))

    def test_consumer_with_pkg_config(self):
        if not shutil.which("pkg-config"):
            self.skipTest("pkg-config is not installed")
        # Only the installed suite's pkg-config folder is searched.
        env = dict(os.environ, PKG_CONFIG_LIBDIR=os.path.join(self.lib, "pkgconfig"))
        self.assertEqual(VERSION, run(["pkg-config", "--modversion", "mutual-coupling"],
                                      env=env).strip())
        flags = run(["pkg-config", "--cflags", "--libs", "mutual-coupling"], env=env).split()
        self.assertIn("-I%s/include" % self.prefix, flags)
        d = support.folder("api-consumer-pc")
        exe = os.path.join(d, "consumer")
        run([CXX, "-std=c++20", os.path.join(CONSUMER, "consumer.cpp")] + flags + ["-o", exe])
        out = run([exe], env=dict(os.environ, LD_LIBRARY_PATH=self.lib))
        self.assertEqual(self.coupling_db, f32(out))


if __name__ == "__main__":
    unittest.main()
