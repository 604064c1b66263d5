"""The install: `cmake --install` into a temporary prefix gives the four
programs and polar_demo, their manual pages, the user guide and the
examples, and the installed mcvee runs; `cpack -G DEB` gives a Debian
package that dpkg installs (into a root of its own here) and whose mcvee
runs, with dependencies that this system satisfies."""

import glob
import os
import shutil
import subprocess
import unittest

import support

CMAKE = os.environ.get("MC_CMAKE", "cmake")
CPACK = os.environ.get("MC_CPACK", "cpack")
VERSION = os.environ["MC_VERSION"]
PROGRAMS = ["mcvee", "mcrect", "mcsqr", "mccirc"]
DOC = "share/doc/mutual-coupling"


class Install(unittest.TestCase):
    def check_tree(self, prefix):
        for prog in PROGRAMS + ["polar_demo"]:
            self.assertTrue(os.access(os.path.join(prefix, "bin", prog), os.X_OK), prog)
        for prog in PROGRAMS:
            page = os.path.join(prefix, "share/man/man1", prog + ".1")
            self.assertTrue(os.path.exists(page), page)
            if shutil.which("groff"):
                r = subprocess.run(["groff", "-man", "-Tutf8", "-ww", "-z", page],
                                   capture_output=True)
                self.assertEqual((0, b""), (r.returncode, r.stderr), page)
        for doc in ["README.md", "user-guide.md"] + ["examples/%s.par" % p for p in PROGRAMS]:
            self.assertTrue(os.path.exists(os.path.join(prefix, DOC, doc)), doc)
        r = subprocess.run([os.path.join(prefix, "bin/mcvee"), "--version"], capture_output=True)
        self.assertEqual(0, r.returncode)
        self.assertEqual("mcvee (mutual coupling suite) %s\n" % VERSION, r.stdout.decode())

    def test_cmake_install(self):
        prefix = support.folder("install")
        r = subprocess.run([CMAKE, "--install", support.BUILD, "--prefix", prefix],
                           capture_output=True)
        self.assertEqual(0, r.returncode, r.stderr.decode())
        self.check_tree(prefix)
        # The installed program runs the installed example.
        d = support.folder("installed-run")
        shutil.copy(os.path.join(prefix, DOC, "examples/mcvee.par"), d + "/run.par")
        r = subprocess.run([os.path.join(prefix, "bin/mcvee"), "run.par", "--csv", "run.csv",
                            "--svg", "--quiet"], cwd=d, capture_output=True)
        self.assertEqual((0, b"", b""), (r.returncode, r.stdout, r.stderr))
        for f in ("mcvee.out", "run.csv", "coupling.plt", "coupling.plt.svg"):
            self.assertTrue(os.path.exists(os.path.join(d, f)), f)

    def test_debian_package(self):
        if not shutil.which("dpkg-deb") or not shutil.which("dpkg"):
            self.skipTest("dpkg is not installed")
        out = support.folder("deb")
        r = subprocess.run([CPACK, "-G", "DEB", "--config",
                            os.path.join(support.BUILD, "CPackConfig.cmake"), "-B", out],
                           capture_output=True)
        self.assertEqual(0, r.returncode, r.stdout.decode() + r.stderr.decode())
        debs = glob.glob(out + "/*.deb")
        self.assertEqual(1, len(debs), debs)
        field = lambda name: subprocess.run(["dpkg-deb", "-f", debs[0], name],
                                            capture_output=True, text=True).stdout.strip()
        self.assertEqual("mutual-coupling", field("Package"))
        self.assertEqual(VERSION, field("Version"))

        # Every dependency is met by this system's packages.
        for dep in field("Depends").split(","):
            name, _, rest = dep.strip().partition(" ")
            have = subprocess.run(["dpkg-query", "-W", "-f=${Version}", name],
                                  capture_output=True, text=True)
            self.assertEqual(0, have.returncode, name)
            if rest:
                op, version = rest.strip("()").split()
                ok = subprocess.run(["dpkg", "--compare-versions", have.stdout,
                                     {">=": "ge", "=": "eq", "<=": "le"}[op], version])
                self.assertEqual(0, ok.returncode, (name, have.stdout, rest))

        # dpkg installs it into a root of its own (the system's packages are
        # not in that root's database, hence --force-depends).
        root = support.folder("deb-root")
        for sub in ("var/lib/dpkg/info", "var/lib/dpkg/updates"):
            os.makedirs(os.path.join(root, sub))
        support.write(os.path.join(root, "var/lib/dpkg/status"), b"")
        args = ["dpkg", "--root=" + root, "--log=/dev/null", "--force-depends",
                "--force-script-chrootless", "-i", debs[0]]
        if os.geteuid() != 0:
            args.insert(1, "--force-not-root")
        r = subprocess.run(args, capture_output=True)
        self.assertEqual(0, r.returncode, r.stdout.decode() + r.stderr.decode())
        self.check_tree(os.path.join(root, "usr"))


if __name__ == "__main__":
    unittest.main()
