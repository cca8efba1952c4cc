"""cpack -G DEB builds a package with everything cmake --install puts in
place, its dependencies computed, and programs that run from it."""
import glob
import os
import re
import shutil
import tempfile
import unittest

from dist_support import BUILD, SOURCE, main, require, run

WANTED = [
    "./usr/bin/velmar", "./usr/bin/pelvor", "./usr/bin/halvix",
    "./usr/share/velmar-pelvor/pelvor.msg", "./usr/share/velmar-pelvor/velmar.desktop",
    "./usr/share/velmar-pelvor/examples/payload/PNTDD.SYS",
    "./usr/share/man/man1/velmar.1", "./usr/share/man/man1/pelvor.1", "./usr/share/man/man1/halvix.1",
    "./usr/share/systemd/user/velmar.service",
    "./usr/share/bash-completion/completions/halvix",
    "./usr/share/bash-completion/completions/velmar",
    "./usr/share/bash-completion/completions/pelvor",
    "./usr/share/doc/velmar-pelvor/copyright", "./usr/share/doc/velmar-pelvor/LICENSE",
    "./usr/share/doc/velmar-pelvor/README.md",
]


def built_with(option):
    """Whether the build tree's configuration has the option on."""
    with open(os.path.join(BUILD, "CMakeCache.txt"), encoding="utf-8") as cache:
        return re.search(r"^" + option + r":BOOL=ON$", cache.read(), re.M) is not None


class Package(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        require("dpkg-deb")
        require("dpkg-shlibdeps")
        cls.out = tempfile.mkdtemp(prefix="hx-deb-")
        # The list of files of a user's own cmake --install, which the
        # README uninstalls with, stands in the build tree while cpack runs.
        manifest = os.path.join(BUILD, "install_manifest.txt")
        kept = open(manifest, "rb").read() if os.path.exists(manifest) else None
        with open(manifest, "w") as f:
            f.write("/home/user/.local/bin/velmar\n")
        try:
            done = run(["cpack", "-G", "DEB", "-B", cls.out, "--config", os.path.join(BUILD, "CPackConfig.cmake")])
            with open(manifest) as f:
                cls.manifest_after = f.read()
        finally:
            if kept is None:
                os.remove(manifest)
            else:
                with open(manifest, "wb") as f:
                    f.write(kept)
        assert done.returncode == 0, done.stdout + done.stderr
        packages = glob.glob(os.path.join(cls.out, "velmar-pelvor_*.deb"))
        assert len(packages) == 1, packages
        cls.deb = packages[0]

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.out, ignore_errors=True)

    def field(self, name):
        done = run(["dpkg-deb", "-f", self.deb, name])
        self.assertEqual(done.returncode, 0, done.stderr)
        return done.stdout.strip()

    def test_contents(self):
        listing = run(["dpkg-deb", "-c", self.deb]).stdout
        names = {line.split()[-1] for line in listing.splitlines()}
        for path in WANTED:
            with self.subTest(path=path):
                self.assertIn(path, names)
        # Nothing of the build or the tests comes along.
        self.assertFalse([n for n in names if "test" in os.path.basename(n) or "/include/" in n])

    def test_fields(self):
        info = run(["dpkg-deb", "-I", self.deb]).stdout
        self.assertIn("Package: velmar-pelvor", info)
        self.assertRegex(self.field("Version"), r"^\d+\.\d+\.\d+$")
        depends = self.field("Depends")
        # Computed from what the programs link, not written by hand: XCB
        # only when the build has the X11 display side.
        libraries = ["libc6", "libstdc++6", "libpng16-16"] + (["libxcb1"] if built_with("HX_X11") else [])
        for library in libraries:
            self.assertRegex(depends, r"(^|, )" + re.escape(library) + r"\b", depends)
        self.assertTrue(self.field("Maintainer"))
        self.assertTrue(self.field("Description"))

    def test_copyright_carries_the_licence(self):
        with tempfile.TemporaryDirectory(prefix="hx-deb-x-") as root:
            self.assertEqual(run(["dpkg-deb", "-x", self.deb, root]).returncode, 0)
            with open(os.path.join(root, "usr/share/doc/velmar-pelvor/copyright")) as f:
                text = f.read()
            self.assertIn("MIT License", text)
            self.assertIn("Permission is hereby granted", text)
            for protocol in glob.glob(os.path.join(SOURCE, "third_party", "**", "*.xml"), recursive=True):
                with self.subTest(protocol=os.path.basename(protocol)):
                    self.assertIn(os.path.basename(protocol), text)
            # The packed programs run and find their data where the package put it.
            done = run([os.path.join(root, "usr/bin/velmar"), "--version"])
            self.assertEqual(done.returncode, 0, done.stderr)
            self.assertIn("velmar (velmar-pelvor)", done.stdout)

    def test_packing_keeps_the_list_of_a_users_install(self):
        self.assertEqual(self.manifest_after, "/home/user/.local/bin/velmar\n")

    def test_the_packed_pelvor_example_runs(self):
        # The example script, as installed, uses the pelvor beside it: there
        # is no source tree to build one in.
        with tempfile.TemporaryDirectory(prefix="hx-deb-x-") as root:
            self.assertEqual(run(["dpkg-deb", "-x", self.deb, root]).returncode, 0)
            script = os.path.join(root, "usr/share/velmar-pelvor/examples/pelvor/try.sh")
            done = run([script], cwd=root, env=dict(os.environ, PATH="/usr/bin:/bin"))
            self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
            self.assertEqual(done.stdout.count("exit code 0\n"), 2, done.stdout)
            self.assertIn("copy E:\\DRIVERS\\PNTDD.000 E:\\DRIVERS\\PNTDD.SYS\n", done.stdout)


if __name__ == "__main__":
    main()
