"""What the tests of tests/dist share: the tree's paths, programs, and an
installation into a temporary prefix that is removed afterwards."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SOURCE, BUILD = (os.path.abspath(p) for p in sys.argv[1:3])
PROGRAMS = {
    "velmar": os.path.join(BUILD, "server", "main", "velmar"),
    "pelvor": os.path.join(BUILD, "installer", "main", "pelvor"),
    "halvix": os.path.join(BUILD, "tools", "halvix"),
}


def run(argv, **kwargs):
    return subprocess.run(argv, capture_output=True, text=True, timeout=90, **kwargs)


def require(tool):
    """Skips the calling test when a tool the check needs is missing."""
    if shutil.which(tool) is None:
        raise unittest.SkipTest(f"{tool} is not installed (scripts/deps.sh installs it)")


class InstalledTree:
    """cmake --install of the build tree into a fresh temporary prefix."""

    def __enter__(self):
        self.top = tempfile.mkdtemp(prefix="hx-dist-")
        self.prefix = os.path.join(self.top, "usr")
        # The one component there is, named: its list of files goes to a
        # file of its own, and build/install_manifest.txt stays the list of
        # the user's own install, which uninstalls it.
        done = run(["cmake", "--install", BUILD, "--prefix", self.prefix, "--component", "Unspecified"])
        if done.returncode != 0:
            raise AssertionError("cmake --install failed:\n" + done.stdout + done.stderr)
        return self

    def path(self, *parts):
        return os.path.join(self.prefix, *parts)

    def __exit__(self, *exc):
        shutil.rmtree(self.top, ignore_errors=True)


def main():
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2)
