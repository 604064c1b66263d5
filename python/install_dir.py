"""Prints the folder where `cmake --install` puts the module, for the
prefix given: Debian's own folder for a package under /usr, the
interpreter's platform library folder when it lies under the prefix (a
virtual environment, or /usr/local for Debian's Python), else the folder
the interpreter's scheme gives a prefix of its own (~/.local gives the
user's site folder).

    python3 install_dir.py PREFIX
"""

import os
import sys
import sysconfig


def install_dir(prefix):
    prefix = os.path.abspath(prefix)
    schemes = sysconfig.get_scheme_names()
    given = {"base": prefix, "platbase": prefix}
    if prefix == "/usr" and "deb_system" in schemes:
        return sysconfig.get_path("platlib", "deb_system", vars=given)
    own = sysconfig.get_path("platlib")
    if os.path.commonpath([own, prefix]) == prefix:
        return own
    scheme = "posix_prefix" if "posix_prefix" in schemes else sysconfig.get_default_scheme()
    return sysconfig.get_path("platlib", scheme, vars=given)


if __name__ == "__main__":
    print(install_dir(sys.argv[1]))
