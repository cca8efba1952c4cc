"""The systemd user unit and the autostart entry, installed into a real
prefix, pass the checks of systemd and of the desktop-entry tools, and name
the installed program."""
import configparser
import os
import tempfile
import unittest

from dist_support import InstalledTree, main, require, run


def desktop_entry(path):
    entry = configparser.ConfigParser(interpolation=None)
    entry.optionxform = str
    entry.read(path)
    return entry["Desktop Entry"]


class SessionFiles(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tree = InstalledTree().__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.tree.__exit__(None, None, None)

    def test_unit_starts_the_installed_server_with_the_session(self):
        unit = self.tree.path("share", "systemd", "user", "velmar.service")
        with open(unit) as f:
            text = f.read()
        self.assertIn(f"ExecStart={self.tree.path('bin', 'velmar')} -h\n", text)
        for line in ("PartOf=graphical-session.target", "After=graphical-session.target",
                     "KillSignal=SIGTERM", "WantedBy=graphical-session.target"):
            self.assertIn(line + "\n", text)

    def test_unit_passes_systemd_analyze(self):
        require("systemd-analyze")
        unit = self.tree.path("share", "systemd", "user", "velmar.service")
        with tempfile.TemporaryDirectory(prefix="hx-xdg-") as runtime:
            os.chmod(runtime, 0o700)
            env = dict(os.environ, XDG_RUNTIME_DIR=runtime, MANPATH=self.tree.path("share", "man"))
            done = run(["systemd-analyze", "--user", "verify", unit], env=env)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertEqual(done.stderr.strip(), "")

    def test_autostart_entry_is_valid_and_starts_the_installed_server(self):
        require("desktop-file-validate")
        path = self.tree.path("share", "velmar-pelvor", "velmar.desktop")
        done = run(["desktop-file-validate", path])
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertEqual(done.stdout.strip(), "", "desktop-file-validate warns")
        entry = desktop_entry(path)
        self.assertEqual(entry["Exec"], self.tree.path("bin", "velmar") + " -h")
        self.assertEqual(entry["Type"], "Application")
        # Not a menu entry: only the session starts it.
        self.assertEqual(entry["NoDisplay"], "true")

    def test_the_other_files_are_where_their_tools_look(self):
        for parts in (("share", "man", "man1", "velmar.1"), ("share", "man", "man1", "pelvor.1"),
                      ("share", "man", "man1", "halvix.1"),
                      ("share", "bash-completion", "completions", "halvix"),
                      ("share", "bash-completion", "completions", "velmar"),
                      ("share", "bash-completion", "completions", "pelvor"),
                      ("share", "doc", "velmar-pelvor", "LICENSE"),
                      ("share", "doc", "velmar-pelvor", "copyright")):
            with self.subTest(path=os.path.join(*parts)):
                self.assertTrue(os.path.isfile(self.tree.path(*parts)))


if __name__ == "__main__":
    main()
