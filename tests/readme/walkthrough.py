#!/usr/bin/env python3
"""Runs the walkthrough of README.md as it stands and checks what it says.

The walkthrough is every fenced block whose info string is
"console walkthrough" (with --x11, "console x11-quick-start"), taken from
README.md itself. In it a line "$ CMD" is
a command typed into one shell; the lines after it, up to the next command,
are lines it prints, in that order, among others ("..." stands for any
text; blank lines are layout). Every command must end with status 0.

The commands run on a fresh prefix in a private temporary directory (mode
0700), in a working directory of their own whose examples/ is the
examples of the tree under test. The test gives the environment the README
asks the reader for: "export PATH=..." puts the programs under test first,
"export HALVIX_PREFIX=..." names the fresh prefix (and the README's prefix
path in expected lines stands for it). Besides, "cd DIR" changes the
directory of the commands that follow, "export NAME=VALUE" sets a variable,
a command ending in "&" runs in the background (its output goes to a log
of its own), and "wait" waits for the background commands to end.

Each command runs once, as a reader types it: what has to wait for a
server that is still starting says so itself. A background command still
running at the end fails the test. The run stops at the first command
that fails.

  walkthrough.py README BUILD_DIR           programs of the build tree
  walkthrough.py README BUILD_DIR --install programs installed from it with
                                            cmake --install under a DESTDIR,
                                            then moved elsewhere; the
                                            commands run in a copy of the
                                            installed examples, as the
                                            README says for that case
  walkthrough.py README BUILD_DIR --x11 RECORDER
                                            the X11 quick start on a fresh
                                            account (a HOME of its own,
                                            no HALVIX_PREFIX) and a private
                                            Xvfb, whose whole screen is the
                                            window of the X client RECORDER
                                            (it logs the buttons it gets):
                                            the wheel must have turned
  walkthrough.py README BUILD_DIR --sway RECORDER
                                            the sway quick start likewise,
                                            under a private headless sway
                                            (run as nobody where the test
                                            runs as root) whose one window
                                            is the Wayland client RECORDER,
                                            the cursor over it
"""
import os
import pwd
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

WAIT_SECONDS = 15
XVFB_SECONDS = 15
SWAY_SECONDS = 15


def walkthrough_blocks(readme_text, kind="walkthrough"):
    steps = []
    inside = False
    for line in readme_text.splitlines():
        if not inside:
            inside = re.match(r"^```console " + re.escape(kind) + r"\s*$", line) is not None
            continue
        if line.startswith("```"):
            inside = False
            continue
        if line.startswith("$ "):
            steps.append({"command": line[2:].strip(), "expected": []})
        elif line.strip() and steps:
            steps[-1]["expected"].append(line.rstrip())
    return steps


def line_pattern(expected):
    return re.compile("^" + ".*".join(re.escape(part) for part in expected.split("...")) + "$")


def matches(expected, output):
    lines = output.splitlines()
    at = 0
    for want in expected:
        pattern = line_pattern(want)
        while at < len(lines) and not pattern.match(lines[at].rstrip()):
            at += 1
        if at == len(lines):
            return False, want
        at += 1
    return True, None


class Walkthrough:
    def __init__(self, scratch, bin_dirs, examples, readme_prefix):
        self.scratch = scratch
        self.cwd = os.path.join(scratch, "work")
        os.mkdir(self.cwd)
        if examples:
            os.symlink(examples, os.path.join(self.cwd, "examples"))
        self.prefix = os.path.join(scratch, "prefix")
        self.readme_prefix = readme_prefix
        self.env = dict(os.environ)
        for name in ("HALVIX_PREFIX", "HALVIX_TRACE", "HALVIX_SCENE", "HALVIX_DISPLAY"):
            self.env.pop(name, None)
        self.env["HALVIX_BEEP_DELAY"] = "0"
        self.bin_dirs = bin_dirs
        self.background = []
        self.started = 0
        self.failures = []

    def expand(self, text):
        done = subprocess.run(["bash", "-c", 'printf "%s" ' + text], cwd=self.cwd, env=self.env,
                              capture_output=True, text=True)
        return done.stdout

    def run_step(self, step):
        command = step["command"]
        expected = [e.replace(self.readme_prefix, self.prefix) for e in step["expected"]] if self.readme_prefix else step["expected"]
        print("$ " + command, flush=True)
        if command.startswith("export PATH="):
            self.env["PATH"] = os.pathsep.join(self.bin_dirs + [os.environ["PATH"]])
            return
        if command.startswith("export HALVIX_PREFIX="):
            self.env["HALVIX_PREFIX"] = self.prefix
            return
        m = re.match(r"^export (\w+)=(.*)$", command)
        if m:
            self.env[m.group(1)] = self.expand(m.group(2))
            return
        if command.startswith("cd "):
            self.cwd = os.path.normpath(os.path.join(self.cwd, self.expand(command[3:])))
            return
        if command == "wait":
            self.wait_background()
            return
        if command.endswith("&"):
            self.started += 1
            log = open(os.path.join(self.scratch, "background-%d.log" % self.started), "w")
            process = subprocess.Popen(["bash", "-c", command[:-1]], cwd=self.cwd, env=self.env, stdin=subprocess.DEVNULL,
                                       stdout=log, stderr=subprocess.STDOUT, start_new_session=True)
            self.background.append((command, process, log))
            return
        done = subprocess.run(["bash", "-c", command], cwd=self.cwd, env=self.env, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=60)
        ok, missing = matches(expected, done.stdout)
        sys.stdout.write(done.stdout)
        if done.returncode != 0:
            self.failures.append("%s: exit status %d" % (command, done.returncode))
        if not ok:
            self.failures.append("%s: no line matching %r in its output" % (command, missing))

    def wait_background(self):
        for command, process, log in self.background:
            try:
                process.wait(timeout=WAIT_SECONDS)
            except subprocess.TimeoutExpired:
                self.failures.append("%s: still running %d s after it was told to end" % (command, WAIT_SECONDS))
                os.killpg(process.pid, signal.SIGKILL)
                process.wait()
            log.close()
            if process.returncode != 0:
                self.failures.append("%s: exit status %d" % (command, process.returncode))
        self.background = []

    def finish(self):
        if self.background and self.failures:
            # Stopped early: what was left running is no finding of its own.
            for _, process, log in self.background:
                os.killpg(process.pid, signal.SIGTERM)
                process.wait()
                log.close()
            self.background = []
        if self.background:
            names = ", ".join(command for command, _, _ in self.background)
            self.failures.append("background commands not waited for: " + names)
            self.wait_background()
        for name in sorted(os.listdir(self.scratch)):
            if name.startswith("background-"):
                with open(os.path.join(self.scratch, name)) as log:
                    print("--- %s\n%s" % (name, log.read()), end="")


def readme_prefix(steps):
    for step in steps:
        m = re.match(r"^export HALVIX_PREFIX=(\S+)$", step["command"])
        if m:
            return os.path.expanduser(m.group(1))
    return None


def install(build_dir, scratch, home):
    """cmake --install under a DESTDIR, then the tree moved to ~/.local of
    the test's own HOME: the programs must not depend on where they were
    installed, and the README's lines for an installed tree name that place."""
    stage = os.path.join(scratch, "stage")
    env = dict(os.environ, DESTDIR=stage)
    # The one component there is, named: its list goes to a file of its own
    # and build/install_manifest.txt stays the user's.
    subprocess.run(["cmake", "--install", build_dir, "--prefix", "/usr", "--component", "Unspecified"], env=env,
                   check=True, stdout=subprocess.DEVNULL)
    moved = os.path.join(home, ".local")
    os.rename(os.path.join(stage, "usr"), moved)
    return [os.path.join(moved, "bin")]


class PrivateX:
    """A private Xvfb whose whole screen is the recorder's window, where the
    ordinary pointer rests; stopped by pid, also on failure."""

    def __init__(self, scratch, recorder):
        self.processes = []
        self.log = os.path.join(scratch, "recorder.log")
        open(self.log, "w").close()
        read_end, write_end = os.pipe()
        self.start(["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp", "-noreset", "-screen", "0",
                    "1024x768x24"], os.environ, pass_fds=(write_end,))
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + XVFB_SECONDS
        while not number.endswith(b"\n") and time.monotonic() < deadline:
            ready, _, _ = select.select([read_end], [], [], max(0.0, deadline - time.monotonic()))
            chunk = os.read(read_end, 16) if ready else b""
            if ready and not chunk:
                break
            number += chunk
        os.close(read_end)
        if not number.strip():
            raise RuntimeError("Xvfb did not start (scripts/deps.sh installs it)")
        self.display = ":" + number.decode().strip()
        env = dict(os.environ, DISPLAY=self.display)
        self.start([recorder, "0", "0", "1024", "768", "ffffff", self.log], env)
        while time.monotonic() < deadline:
            shown = subprocess.run(["xwininfo", "-name", "recorder"], env=env, capture_output=True, text=True)
            if "IsViewable" in shown.stdout:
                return
            time.sleep(0.05)
        raise RuntimeError("the recorder's window did not appear")

    def start(self, argv, env, pass_fds=()):
        self.processes.append(subprocess.Popen(argv, env=env, pass_fds=pass_fds, stdin=subprocess.DEVNULL,
                                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))

    def wheel_clicks(self):
        with open(self.log) as f:
            return [line for line in f if re.match(r"^press [4-7] ", line)]

    def stop(self):
        for process in reversed(self.processes):
            process.terminate()
            try:
                process.wait(timeout=WAIT_SECONDS)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()


class PrivateSway:
    """A private headless sway whose one window, the recorder, fills the
    screen with the cursor over it; stopped by pid, also on failure. sway
    refuses root: under root it runs as nobody, its runtime directory
    handed to that user, and root's clients still connect."""

    def __init__(self, scratch, recorder):
        self.processes = []
        self.runtime = tempfile.mkdtemp(prefix="hx-sway-run-")
        try:
            self.bring_up(scratch, recorder)
        except Exception:
            self.stop()
            raise

    def bring_up(self, scratch, recorder):
        self.log = os.path.join(scratch, "recorder.log")
        open(self.log, "w").close()
        self.socket = os.path.join(self.runtime, "sway-ipc.sock")
        config = os.path.join(self.runtime, "config")
        with open(config, "w") as f:
            f.write("xwayland disable\noutput HEADLESS-1 mode --custom 1024x768@240Hz\n")
        base = {k: v for k, v in os.environ.items()
                if not k.startswith(("WAYLAND_", "WLR_")) and k not in ("DISPLAY", "XDG_RUNTIME_DIR", "SWAYSOCK", "I3SOCK")}
        argv = ["sway", "--config", config]
        if os.geteuid() == 0:
            nobody = pwd.getpwnam("nobody")
            for path in (self.runtime, config):
                os.chown(path, nobody.pw_uid, nobody.pw_gid)
            argv = ["setpriv", "--reuid=%d" % nobody.pw_uid, "--regid=%d" % nobody.pw_gid, "--clear-groups"] + argv
        # Without the headless backend sway waits for a seat's session for ever.
        self.start(argv, dict(base, WLR_BACKENDS="headless", WLR_RENDERER="pixman", WLR_LIBINPUT_NO_DEVICES="1",
                              XDG_RUNTIME_DIR=self.runtime, SWAYSOCK=self.socket, HOME=self.runtime))
        deadline = time.monotonic() + SWAY_SECONDS
        display = None
        while display is None and time.monotonic() < deadline:
            if self.processes[0].poll() is not None:
                raise RuntimeError("sway ended while starting (scripts/deps.sh installs it)")
            if '"active": true' in self.swaymsg("-t", "get_outputs"):
                names = [n for n in os.listdir(self.runtime) if n.startswith("wayland-") and "." not in n]
                display = names[0] if names else None
            time.sleep(0.02)
        if display is None:
            raise RuntimeError("sway did not show an active output")
        self.env = dict(base, XDG_RUNTIME_DIR=self.runtime, WAYLAND_DISPLAY=display, SWAYSOCK=self.socket)
        self.start([recorder, "recorder", "ffffff", "1024", "768", self.log], self.env)
        while '"app_id": "recorder"' not in self.swaymsg("-t", "get_tree"):
            if time.monotonic() > deadline:
                raise RuntimeError("the recorder's window did not appear")
            time.sleep(0.02)
        self.swaymsg("seat seat0 cursor set 512 384")

    def start(self, argv, env):
        self.processes.append(subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL,
                                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))

    def swaymsg(self, *args):
        try:
            done = subprocess.run(["swaymsg", "--socket", self.socket, "--raw"] + list(args),
                                  capture_output=True, text=True, timeout=5)
        except subprocess.TimeoutExpired:
            return ""
        return done.stdout

    def wheel_clicks(self):
        with open(self.log) as f:
            return [line for line in f if line.startswith("axis ")]

    def stop(self):
        for process in reversed(self.processes):
            process.terminate()
            try:
                process.wait(timeout=WAIT_SECONDS)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        shutil.rmtree(self.runtime, ignore_errors=True)


def run_steps(walk, steps):
    # What follows a failed step builds on it: the first failure is the one.
    for step in steps:
        walk.run_step(step)
        if walk.failures:
            break
    walk.finish()


def main():
    readme, build_dir = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    installed = "--install" in sys.argv[3:]
    x11 = sys.argv[4] if sys.argv[3:4] == ["--x11"] else None
    sway = sys.argv[4] if sys.argv[3:4] == ["--sway"] else None
    with open(readme) as f:
        text = f.read()
    steps = walkthrough_blocks(text, "x11-quick-start" if x11 else "sway-quick-start" if sway else "walkthrough")
    if installed:
        steps = walkthrough_blocks(text, "walkthrough-installed") + steps
    if not steps:
        print("README.md has no such walkthrough block")
        return 1
    scratch = tempfile.mkdtemp(prefix="hx-walkthrough-")
    home = os.path.join(scratch, "home")
    os.mkdir(home, 0o700)
    screen = None
    try:
        examples = None
        if installed:
            bin_dirs = install(build_dir, scratch, home)
        else:
            bin_dirs = [os.path.join(build_dir, d) for d in ("server/main", "installer/main", "tools")]
            if not x11 and not sway:
                examples = os.path.join(os.path.dirname(os.path.abspath(readme)), "examples")
        walk = Walkthrough(scratch, bin_dirs, examples, readme_prefix(steps))
        # A fresh account: a home of its own, in which nothing of ours is.
        walk.env["HOME"] = home
        if x11:
            # The quick start takes the programs as found on PATH.
            walk.env["PATH"] = os.pathsep.join(bin_dirs + [os.environ["PATH"]])
            screen = PrivateX(scratch, x11)
            walk.env["DISPLAY"] = screen.display
        if sway:
            walk.env["PATH"] = os.pathsep.join(bin_dirs + [os.environ["PATH"]])
            screen = PrivateSway(scratch, sway)
            for name in ("XDG_RUNTIME_DIR", "WAYLAND_DISPLAY", "SWAYSOCK"):
                walk.env[name] = screen.env[name]
            walk.env.pop("DISPLAY", None)
        run_steps(walk, steps)
        if screen and not walk.failures and not screen.wheel_clicks():
            walk.failures.append("the window under the pointer got no wheel click")
        if walk.failures:
            print("\nThe README's walkthrough does not work as written:")
            for failure in walk.failures:
                print("  " + failure)
            return 1
        clicks = " (%d wheel clicks at the window under the pointer)" % len(screen.wheel_clicks()) if screen else ""
        print("\n%d commands of the README's walkthrough work as written%s" % (len(steps), clicks))
        return 0
    finally:
        if screen:
            screen.stop()
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
