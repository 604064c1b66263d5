"""The first contact: scripts/setup.sh installs what the machine lacks, as
root with apt-get (after apt-get update), else with sudo, else it prints
the one apt-get line and exits with status 2; and a configure that lacks a
required package names the Debian package to install.

setup.sh runs here with stand-ins on its PATH for dpkg-query (answering
from a list), apt-get, sudo and id (answering with a user id), and nothing
else; the stand-ins write what they were asked to a log. As root, the
case without root is also run as the real unprivileged user nobody, with
the real id."""

import os
import re
import shutil
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "cli"))
import support  # noqa: E402  (the end-to-end tests' helpers)

CMAKE = os.environ.get("MC_CMAKE", "cmake")
CXX = os.environ.get("MC_CXX", "c++")

# dpkg-query -W -f='${db:Status-Abbrev}' PACKAGE: "ii " for an installed
# package, "rc " for one removed with its configuration kept, and status 1
# for one it does not know.
DPKG_QUERY = r"""#!/bin/bash
pkg=${!#}
for p in $FAKE_MISSING; do [ "$p" = "$pkg" ] && { echo "no packages found matching $pkg" >&2; exit 1; }; done
for p in $FAKE_REMOVED; do [ "$p" = "$pkg" ] && { printf 'rc '; exit 0; }; done
printf 'ii '
"""
APT_GET = """#!/bin/bash
echo "apt-get $* [${DEBIAN_FRONTEND:-}]" >> "$FAKE_LOG"
"""
SUDO = """#!/bin/bash
echo "sudo" >> "$FAKE_LOG"
exec "$@"
"""
ID = """#!/bin/bash
echo "$FAKE_UID"
"""


def in_any_order(line):
    """A line of the log with the packages of an install sorted."""
    words = line.split()
    if "install" not in words:
        return line
    at = words.index("-q") + 1
    return " ".join(words[:at] + sorted(w for w in words[at:] if not w.startswith("[")) +
                    [w for w in words[at:] if w.startswith("[")])


class SetupScript(unittest.TestCase):
    def fake_machine(self, tools):
        """A folder with setup.sh and the stand-ins named in tools."""
        d = support.folder("setup")
        os.chmod(d, 0o755)
        scripts = {"dpkg-query": DPKG_QUERY, "apt-get": APT_GET, "sudo": SUDO, "id": ID}
        os.mkdir(os.path.join(d, "bin"))
        for tool in tools:
            path = os.path.join(d, "bin", tool)
            if tool in scripts:
                support.write(path, scripts[tool])
                os.chmod(path, 0o755)
            else:
                os.symlink(shutil.which(tool), path)
        shutil.copy(os.path.join(support.SOURCE, "scripts/setup.sh"), d)
        support.write(os.path.join(d, "log"), "")
        os.chmod(os.path.join(d, "log"), 0o666)
        return d

    def run_setup(self, d, tier, missing=(), removed=(), uid="1000", prefix=()):
        env = {"PATH": os.path.join(d, "bin"), "FAKE_LOG": os.path.join(d, "log"),
               "FAKE_MISSING": " ".join(missing), "FAKE_REMOVED": " ".join(removed),
               "FAKE_UID": uid}
        r = subprocess.run(list(prefix) + ["/bin/bash", os.path.join(d, "setup.sh"), tier],
                           env=env, capture_output=True, text=True)
        return r.returncode, r.stdout, r.stderr, support.read(os.path.join(d, "log")).decode()

    def test_who_installs(self):
        # (case, tools on the PATH, uid, status, the lines of the log)
        install = "install -y -q libcli11-dev make"
        cases = [
            ("root", ["dpkg-query", "apt-get", "id"], "0", 0,
             ["apt-get update -q [noninteractive]", "apt-get %s [noninteractive]" % install]),
            ("sudo", ["dpkg-query", "apt-get", "id", "sudo"], "1000", 0,
             ["sudo", "apt-get update -q []", "sudo", "apt-get %s []" % install]),
            ("neither", ["dpkg-query", "apt-get", "id"], "1000", 2, []),
        ]
        for case, tools, uid, status, log in cases:
            with self.subTest(case):
                d = self.fake_machine(tools)
                got = self.run_setup(d, "build", missing=["libcli11-dev", "make"], uid=uid)
                self.assertEqual(status, got[0], got)
                self.assertEqual(log, [in_any_order(line) for line in got[3].splitlines()], got)
                if status == 2:
                    self.check_line(got[1], {"libcli11-dev", "make"})

    def check_line(self, stdout, packages):
        """The one apt-get line that would install the missing packages."""
        lines = [line for line in stdout.splitlines() if line.startswith("apt-get")]
        self.assertEqual(1, len(lines), stdout)
        words = lines[0].split()
        self.assertEqual(["apt-get", "install", "-y"], words[:3])
        self.assertEqual(sorted(packages), sorted(words[3:]))

    def test_unprivileged_user_without_sudo(self):
        if os.geteuid() != 0 or not shutil.which("setpriv"):
            self.skipTest("needs root and setpriv to become nobody")
        d = self.fake_machine(["dpkg-query", "apt-get", "id"])
        os.remove(os.path.join(d, "bin", "id"))
        os.symlink(shutil.which("id"), os.path.join(d, "bin", "id"))
        status, stdout, stderr, log = self.run_setup(
            d, "full", missing=["lintian", "hp2xx"],
            prefix=[shutil.which("setpriv"), "--reuid=nobody", "--regid=nogroup", "--clear-groups"])
        self.assertEqual(2, status, stderr)
        self.check_line(stdout, {"lintian", "hp2xx"})
        self.assertIn("not root", stderr)
        self.assertEqual("", log)

    def test_nothing_missing_and_what_counts_as_missing(self):
        d = self.fake_machine(["dpkg-query", "apt-get", "id"])
        status, stdout, stderr, log = self.run_setup(d, "full", uid="0")
        self.assertEqual((0, ""), (status, log), stderr)
        # A package removed with its configuration kept is not installed.
        status, stdout, stderr, log = self.run_setup(d, "full", removed=["nec2c"])
        self.assertEqual(2, status, stderr)
        self.check_line(stdout, {"nec2c"})
        # The build set is part of the full set.
        status, stdout, _, _ = self.run_setup(d, "full", missing=["libcli11-dev"])
        self.assertEqual(2, status)
        self.check_line(stdout, {"libcli11-dev"})

    def test_refusals(self):
        d = self.fake_machine(["dpkg-query", "apt-get", "id"])
        status, _, stderr, log = self.run_setup(d, "everything", missing=["make"], uid="0")
        self.assertEqual((2, ""), (status, log))
        self.assertIn("usage: scripts/setup.sh [build|full]", stderr)
        # Without dpkg there is nothing to ask: the packages are named, and
        # the configure that follows says what is missing.
        d = self.fake_machine(["id"])
        status, stdout, stderr, log = self.run_setup(d, "build", uid="0")
        self.assertEqual(0, status, stderr)
        self.assertIn("libcli11-dev", stdout)


class ConfigureMessages(unittest.TestCase):
    def test_a_missing_package_is_named(self):
        # (package hidden, options, environment, words the failure must hold)
        cases = [
            ("CLI11", ["-DMC_TESTS=OFF"], {}, "apt-get install libcli11-dev"),
            ("GTest", ["-DMC_TESTS=ON"], {}, "apt-get install libgtest-dev libgmock-dev"),
            ("pybind11", ["-DMC_TESTS=OFF"], {"MC_REQUIRE_PYTHON_MODULE": "1"},
             "(Debian: pybind11-dev python3-dev)"),
        ]
        for package, options, env, words in cases:
            with self.subTest(package):
                build = support.folder("configure-" + package)
                r = subprocess.run([CMAKE, "-S", support.SOURCE, "-B", build,
                                    "-DCMAKE_CXX_COMPILER=" + CXX, "-DMC_BENCH=OFF",
                                    "-DCMAKE_DISABLE_FIND_PACKAGE_%s=ON" % package] + options,
                                   capture_output=True, text=True, env=dict(os.environ, **env))
                self.assertNotEqual(0, r.returncode, r.stdout)
                self.assertIn(words, " ".join(r.stderr.split()))

    def test_package_maintainer(self):
        # The packager's identity as Debian's tools take it; an address that
        # Debian's rules reject (a host without a dot) is passed over for
        # one they accept. No git identity takes part here.
        home = support.folder("configure-home")
        contact = re.compile(r"^[^<>@]*[^<>@ ] <[^<>@ ]+@[^<>@ ]+\.[^<>@ .]+>$")
        for debemail, debfullname, expected in [("jo@example.org", "Jo Doe",
                                                  "Jo Doe <jo@example.org>"),
                                                 ("root@vm", "", None)]:
            with self.subTest(debemail):
                build = support.folder("configure-maintainer")
                env = dict(os.environ, DEBEMAIL=debemail, DEBFULLNAME=debfullname, HOME=home,
                           XDG_CONFIG_HOME=home, GIT_CONFIG_NOSYSTEM="1")
                r = subprocess.run([CMAKE, "-S", support.SOURCE, "-B", build, "-DMC_TESTS=OFF",
                                    "-DMC_BENCH=OFF", "-DCMAKE_CXX_COMPILER=" + CXX],
                                   capture_output=True, text=True, env=env)
                self.assertEqual(0, r.returncode, r.stderr)
                with open(os.path.join(build, "CMakeCache.txt")) as f:
                    value = re.search(r"^MC_PACKAGE_MAINTAINER:STRING=(.*)$", f.read(),
                                      re.M).group(1)
                self.assertRegex(value, contact)
                if expected:
                    self.assertEqual(expected, value)
                else:
                    self.assertNotIn(debemail, value)


if __name__ == "__main__":
    unittest.main()
