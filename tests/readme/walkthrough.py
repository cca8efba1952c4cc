#!/usr/bin/env python3
"""Runs the walkthrough of README.md as it stands and checks what it says.

The walkthrough is every fenced block whose info string is
"console walkthrough", taken from README.md itself. In it a line "$ CMD" is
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

A command whose output does not match yet is run again until it does or
ten seconds have passed, as a reader who looks twice would (a server that
is still starting); a background command still running at the end fails
the test. The run stops at the first command that fails.

  walkthrough.py README BUILD_DIR           programs of the build tree
  walkthrough.py README BUILD_DIR --install programs installed from it with
                                            cmake --install under a DESTDIR,
                                            then moved elsewhere
"""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

RETRY_SECONDS = 10
WAIT_SECONDS = 15


def walkthrough_blocks(readme_text):
    steps = []
    inside = False
    for line in readme_text.splitlines():
        if not inside:
            inside = re.match(r"^```console walkthrough\s*$", line) is not None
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
        deadline = time.monotonic() + RETRY_SECONDS
        while True:
            done = subprocess.run(["bash", "-c", command], cwd=self.cwd, env=self.env, stdin=subprocess.DEVNULL,
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=60)
            ok, missing = matches(expected, done.stdout)
            if (ok and done.returncode == 0) or time.monotonic() > deadline:
                break
            time.sleep(0.2)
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


def install(build_dir, scratch):
    """cmake --install under a DESTDIR, then the tree moved: the programs
    must not depend on where they were installed."""
    stage = os.path.join(scratch, "stage")
    env = dict(os.environ, DESTDIR=stage)
    subprocess.run(["cmake", "--install", build_dir, "--prefix", "/usr"], env=env, check=True,
                   stdout=subprocess.DEVNULL)
    moved = os.path.join(scratch, "moved")
    os.rename(os.path.join(stage, "usr"), moved)
    return [os.path.join(moved, "bin")], os.path.join(moved, "share", "velmar-pelvor", "examples")


def main():
    readme, build_dir = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    installed = "--install" in sys.argv[3:]
    with open(readme) as f:
        steps = walkthrough_blocks(f.read())
    if not steps:
        print("README.md has no walkthrough block")
        return 1
    scratch = tempfile.mkdtemp(prefix="hx-walkthrough-")
    try:
        if installed:
            bin_dirs, examples = install(build_dir, scratch)
        else:
            bin_dirs = [os.path.join(build_dir, d) for d in ("server/main", "installer/main", "tools")]
            examples = os.path.join(os.path.dirname(os.path.abspath(readme)), "examples")
        walk = Walkthrough(scratch, bin_dirs, examples, readme_prefix(steps))
        # What follows a failed step builds on it: the first failure is the one.
        for step in steps:
            walk.run_step(step)
            if walk.failures:
                break
        walk.finish()
        if walk.failures:
            print("\nThe README's walkthrough does not work as written:")
            for failure in walk.failures:
                print("  " + failure)
            return 1
        print("\n%d commands of the README's walkthrough work as written" % len(steps))
        return 0
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
