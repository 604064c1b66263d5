"""The install: `cmake --install` into a temporary prefix gives the four
programs and polar_demo, their manual pages, the README with the pages and
plots it links, the user guide, the copyright and the examples, and the
installed mcvee runs; `cpack -G DEB` gives a Debian package that dpkg
installs (into a root of its own here), with dependencies that this system
satisfies, the shlibs file and ldconfig trigger of its library, and no
error from lintian. The manual pages name the documentation folder where
that install put it: under the prefix, or under /usr in the package (the
build tree is configured for neither)."""

import glob
import gzip
import os
import re
import shutil
import subprocess
import unittest

import support

CMAKE = os.environ.get("MC_CMAKE", "cmake")
CPACK = os.environ.get("MC_CPACK", "cpack")
VERSION = os.environ["MC_VERSION"]
PROGRAMS = ["mcvee", "mcrect", "mcsqr", "mccirc"]
PAGES = PROGRAMS + ["polar_demo"]
DOC = "share/doc/mutual-coupling"
LINK = re.compile(r"\]\(([^)\s]+)\)")


def roff_text(page):
    """A manual page's text with the escapes of a path undone."""
    with gzip.open(page, "rb") as f:
        text = f.read().decode()
    return text.replace("\\-", "-").replace("\\e", "\\")


def doc_paths(text):
    """The paths into a share/doc folder that a page names."""
    return [p.rstrip(".,;)") for p in re.findall(r"/\S*/share/doc/\S*|/\S*/share/doc\b", text)]


class Install(unittest.TestCase):
    _deb = None

    def check_tree(self, root, prefix):
        """The installed tree under root, installed for prefix (the two
        differ for the package, which dpkg put into a root of its own)."""
        for prog in PAGES:
            self.assertTrue(os.access(os.path.join(root, "bin", prog), os.X_OK), prog)
        docdir = prefix + "/" + DOC
        for prog in PAGES:
            page = os.path.join(root, "share/man/man1", prog + ".1.gz")
            self.assertTrue(os.path.exists(page), page)
            if shutil.which("groff"):
                with gzip.open(page, "rb") as f:
                    r = subprocess.run(["groff", "-man", "-Tutf8", "-ww", "-z"], input=f.read(),
                                       capture_output=True)
                self.assertEqual((0, b""), (r.returncode, r.stderr), page)
            paths = doc_paths(roff_text(page))
            self.assertTrue(paths, prog)
            for path in paths:
                self.assertTrue(path.startswith(docdir), (prog, path, docdir))
                self.assertTrue(os.path.exists(root + path[len(prefix):]), (prog, path))
        for doc in ["README.md", "user-guide.md", "copyright"] + [
                "examples/%s.par" % p for p in PROGRAMS]:
            self.assertTrue(os.path.exists(os.path.join(root, DOC, doc)), doc)
        # Every relative link of the installed pages leads to an installed
        # file: the README's to the physics and validation pages, theirs to
        # the plots.
        pages = ["README.md", "user-guide.md"] + [os.path.relpath(p, os.path.join(root, DOC))
                                 for p in glob.glob(os.path.join(root, DOC, "docs/*.md"))]
        self.assertIn("docs/physics.md", pages)
        self.assertIn("docs/validation.md", pages)
        links = 0
        for name in pages:
            with open(os.path.join(root, DOC, name), encoding="utf-8") as f:
                for target in LINK.findall(f.read()):
                    if re.match(r"[a-z]+:", target) or target.startswith("#"):
                        continue
                    path = os.path.join(root, DOC, os.path.dirname(name), target.split("#")[0])
                    self.assertTrue(os.path.exists(path), (name, target))
                    links += 1
        self.assertGreaterEqual(links, 3)
        r = subprocess.run([os.path.join(root, "bin/mcvee"), "--version"], capture_output=True)
        self.assertEqual(0, r.returncode)
        self.assertEqual("mcvee (mutual coupling suite) %s\n" % VERSION, r.stdout.decode())

    def test_cmake_install(self):
        prefix = support.folder("install")
        r = subprocess.run([CMAKE, "--install", support.BUILD, "--prefix", prefix],
                           capture_output=True)
        self.assertEqual(0, r.returncode, r.stderr.decode())
        self.check_tree(prefix, prefix)
        # The installed program runs the installed example.
        d = support.folder("installed-run")
        shutil.copy(os.path.join(prefix, DOC, "examples/mcvee.par"), d + "/run.par")
        r = subprocess.run([os.path.join(prefix, "bin/mcvee"), "run.par", "--csv", "run.csv",
                            "--svg", "--quiet"], cwd=d, capture_output=True)
        self.assertEqual((0, b"", b""), (r.returncode, r.stdout, r.stderr))
        for f in ("mcvee.out", "run.csv", "coupling.plt", "coupling.plt.svg"):
            self.assertTrue(os.path.exists(os.path.join(d, f)), f)

    def package(self):
        """The package of this build, made once for the tests that need it."""
        if not shutil.which("dpkg-deb") or not shutil.which("dpkg"):
            self.skipTest("dpkg is not installed")
        if Install._deb is None:
            out = support.folder("deb")
            r = subprocess.run([CPACK, "-G", "DEB", "--config",
                                os.path.join(support.BUILD, "CPackConfig.cmake"), "-B", out],
                               capture_output=True)
            self.assertEqual(0, r.returncode, r.stdout.decode() + r.stderr.decode())
            debs = glob.glob(out + "/*.deb")
            self.assertEqual(1, len(debs), debs)
            Install._deb = debs[0]
        return Install._deb

    def test_debian_package(self):
        deb = self.package()
        field = lambda name: subprocess.run(["dpkg-deb", "-f", deb, name],
                                            capture_output=True, text=True).stdout.strip()
        self.assertEqual("mutual-coupling", field("Package"))
        self.assertEqual(VERSION + "-1", field("Version"))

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

        # The library's soname in the shlibs file, and the trigger that
        # refreshes the loader's cache.
        control = support.folder("deb-control")
        subprocess.run(["dpkg-deb", "-e", deb, control], check=True)
        self.assertEqual("libmutual_coupling 1 mutual-coupling (>= %s-1)" % VERSION,
                         support.read(os.path.join(control, "shlibs")).decode().strip())
        self.assertEqual("activate-noawait ldconfig",
                         support.read(os.path.join(control, "triggers")).decode().strip())

        # dpkg installs it into a root of its own (the system's packages are
        # not in that root's database, hence --force-depends).
        root = support.folder("deb-root")
        for sub in ("var/lib/dpkg/info", "var/lib/dpkg/updates"):
            os.makedirs(os.path.join(root, sub))
        support.write(os.path.join(root, "var/lib/dpkg/status"), b"")
        args = ["dpkg", "--root=" + root, "--log=/dev/null", "--force-depends",
                "--force-script-chrootless", "-i", deb]
        if os.geteuid() != 0:
            args.insert(1, "--force-not-root")
        r = subprocess.run(args, capture_output=True)
        self.assertEqual(0, r.returncode, r.stdout.decode() + r.stderr.decode())
        usr = os.path.join(root, "usr")
        self.check_tree(usr, "/usr")
        for f in ("changelog.Debian.gz", "copyright"):
            self.assertTrue(os.path.exists(os.path.join(usr, DOC, f)), f)
        with gzip.open(os.path.join(usr, DOC, "changelog.Debian.gz"), "rb") as f:
            self.assertTrue(f.read().decode().startswith(
                "mutual-coupling (%s-1) unstable; urgency=medium\n" % VERSION))
        self.assertTrue(os.path.exists(os.path.join(usr, "lib/libmutual_coupling.so.1")))
        if os.environ.get("MC_PYTHON_MODULE") == "ON":
            # The module, in Debian's folder of packaged modules, imports
            # and runs.
            site = os.path.join(usr, "lib/python3/dist-packages")
            r = subprocess.run([os.environ["MC_PYTHON"], "-c",
                                "import mutual_coupling as mc; print(mc.__file__); "
                                "print(mc.disc_self_conductance(radius_m=0.02, frequency_ghz=3))"],
                               cwd=support.folder("deb-python"), capture_output=True, text=True,
                               env=dict(os.environ, PYTHONPATH=site))
            self.assertEqual(0, r.returncode, r.stderr)
            where, g = r.stdout.split()
            self.assertEqual(site, os.path.dirname(where))
            self.assertGreater(float(g), 0.0)

    def test_lintian(self):
        if not shutil.which("lintian"):
            if os.environ.get("MC_REQUIRE_LINTIAN"):
                self.fail("lintian is not installed, and MC_REQUIRE_LINTIAN is set")
            self.skipTest("lintian is not installed")
        r = subprocess.run(["lintian", "--fail-on", "error", self.package()],
                           capture_output=True, text=True)
        errors = [line for line in r.stdout.splitlines() if line.startswith("E:")]
        self.assertEqual(([], 0), (errors, r.returncode), r.stdout + r.stderr)


if __name__ == "__main__":
    unittest.main()
