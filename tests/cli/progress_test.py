"""The progress line on a real terminal: mcvee and mcrect run with standard
error on a pseudo-terminal draw it for the self impedances and for a
sweep of more than a second, and erase it; standard output is byte for
byte that of a run whose standard error is a pipe, which gets nothing.
With --csv - the console shares the terminal with the line and keeps
every byte."""

import os
import pty
import re
import subprocess
import time
import tty
import unittest

import support

# The work runs on the scalar path of the field kernel (MC_CPU=scalar), the
# slowest and the same on every machine, so that it lasts a few seconds
# whatever instruction sets the machine has.
VEE = (b"0.5\n4\n0.002\n0\n0.2997925\n2000\n1500\nn\n"
       b"90\n0.5 4 0.5\n2\nn\nn\n-1\n")
RECT = (b"2\n3.06\n4.0\n4.8\n"
        b"0\n0\n71\n5 105 0.1\n1\nn\nn\n"
        b"0\n0\n11\n0 0 0\n")


def shown(data):
    """The line a terminal shows after these bytes (carriage returns go back
    to column 1, every other byte overwrites its column)."""
    line, col = bytearray(), 0
    for c in data:
        if c == 13:
            col = 0
            continue
        if col >= len(line):
            line.extend(b" " * (col + 1 - len(line)))
        line[col] = c
        col += 1
    return bytes(line)


def without_progress(data):
    """The bytes of a terminal without the progress line's draws and its
    erasing, each a carriage return, text of one line and a carriage return
    (a record's carriage return is followed by its line feed)."""
    return re.sub(rb"\r[^\r\n]*\r(?!\n)", b"", data)


def run_on_terminal(prog, args, d):
    """Runs with standard error on a pseudo-terminal (raw, so that it passes
    on the bytes as written): status, standard output, the terminal's bytes,
    seconds taken."""
    screen, term = pty.openpty()
    tty.setraw(term)
    start = time.monotonic()
    with open(os.path.join(d, "stdout"), "wb") as out:
        p = subprocess.Popen([support.exe(prog)] + args, cwd=d, stdin=subprocess.DEVNULL,
                             stdout=out, stderr=term, env=dict(os.environ, MC_CPU="scalar"))
        os.close(term)
        got = b""
        while True:
            try:
                chunk = os.read(screen, 4096)
            except OSError:  # the program has closed the terminal
                break
            if not chunk:
                break
            got += chunk
        status = p.wait()
    os.close(screen)
    return status, support.read(os.path.join(d, "stdout")), got, time.monotonic() - start


class ProgressOnATerminal(unittest.TestCase):
    def check(self, prog, par, parts, slow_enough):
        d = support.folder(prog + "-progress")
        support.write(d + "/run.par", par)
        reference = support.run(prog, ["run.par"], d)
        self.assertEqual(0, reference.returncode, reference.stderr)
        self.assertEqual(b"", reference.stderr)

        status, out, screen, seconds = run_on_terminal(prog, ["run.par", "--threads", "1"], d)
        self.assertEqual(0, status, screen)
        self.assertEqual(reference.stdout, out)
        self.assertGreater(seconds, slow_enough,
                           "the work took %.1f s, too little to show the sweep's line: make it "
                           "larger" % seconds)
        for part in parts:
            self.assertIn(part, screen)
        self.assertNotIn(b"\n", screen)
        self.assertTrue(screen.endswith(b"\r"), screen[-40:])
        self.assertEqual(b" " * len(shown(screen)), shown(screen), "erased at the end")

        quiet = run_on_terminal(prog, ["run.par", "--quiet"], d)
        self.assertEqual((0, b"", b""), quiet[:3])

    def test_mcvee_self_impedances_and_sweep(self):
        self.check("mcvee", VEE, [b"mcvee: self impedances, 0 s", b"mcvee: separation ",
                                  b" of 8 ("], 1.5)

    def test_mcrect_sweep(self):
        self.check("mcrect", RECT, [b"mcrect: separation ", b" of 1001 ("], 1.5)

    def test_console_on_the_terminal_of_the_line(self):
        d = support.folder("mcrect-progress-csv")
        support.write(d + "/run.par", RECT)
        reference = support.run("mcrect", ["run.par", "--csv", "r.csv"], d)
        self.assertEqual(0, reference.returncode, reference.stderr)
        status, out, screen, _ = run_on_terminal("mcrect", ["run.par", "--csv", "-", "--threads",
                                                            "1"], d)
        self.assertEqual(0, status, screen)
        self.assertEqual(support.read(d + "/r.csv"), out)
        self.assertIn(b"mcrect: separation ", screen)
        self.assertEqual(reference.stdout, without_progress(screen))


if __name__ == "__main__":
    unittest.main()
