#!/usr/bin/env python3
"""Fails when a library includes or links against one that lies above it.

The picture (docs/ARCHITECTURE.md) is STANDS_ON below: each library names
the libraries directly beneath it, and may use everything those stand on.
The links come from CMake's dependency graph (cmake --graphviz), the includes
from the sources themselves:

- a quoted include without a folder is the library's own header; one that
  names a folder ("settings/Settings.h") must name a library beneath; host/
  and tests/ folders and ../ are never included by a library;
- <halvix/...> is a public header of the host, owned by the family named in
  HEADERS or holding the source of the same name, which must lie beneath
  the includer (or be the includer);
- the public headers themselves follow the same rule;
- the paths docs/ARCHITECTURE.md names exist;
- only tests, fuzz targets and benchmarks link a family's <name>_private
  target, and they never climb out of an include directory with ../.

After a build, --symbols also reads the libraries' archives: no library
takes a symbol that only a library above it defines.
A display backend the build's options leave out (hx_x11 with HX_X11 off,
hx_wayland with HX_WAYLAND off) is simply absent from the graph and the
archives; its folder's includes are still held to the picture.

Usage: scripts/check-layering.py [--symbols] [BUILD_DIR]
       (default: a scratch configure; with --symbols, build/)
"""

import os
import re
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# Each library and the ones directly beneath it in the picture.
STANDS_ON = {
    # host, bottom up
    "hx_kernel": [],
    "hx_files": ["hx_kernel"],
    "hx_window": ["hx_kernel"],
    "hx_devices": ["hx_files"],
    "hx_profile": ["hx_files"],
    "hx_messages": ["hx_files"],
    "hx_graphics": ["hx_window"],
    "hx_samples": ["hx_graphics"],
    "hx_shell": ["hx_graphics", "hx_devices", "hx_profile", "hx_messages"],
    "hx_x11": ["hx_graphics"],
    # the code wayland-scanner generates (host/wayland/CMakeLists.txt)
    "hx_wayland_protocols": [],
    "hx_wayland": ["hx_graphics", "hx_wayland_protocols"],
    "hx_assembly": ["hx_shell", "hx_samples", "hx_x11", "hx_wayland"],
    "halvix_host": ["hx_assembly"],
    # the system, on the whole host
    "base": [],
    "settings": ["base", "halvix_host"],
    "lite": ["halvix_host"],
    "input": ["settings", "lite"],
    "actions": ["input"],
    "server": ["actions"],
    # pelvor uses nothing of velmar, base included
    "installer": ["halvix_host"],
    # programs
    "velmar": ["server"],
    "pelvor": ["installer"],
    # the halvix command reads velmar's settings through their own code
    "halvix": ["settings"],
}

# Folders of the libraries and programs whose sources are scanned.
FOLDERS = {
    "host/kernel": "hx_kernel",
    "host/files": "hx_files",
    "host/window": "hx_window",
    "host/devices": "hx_devices",
    "host/profile": "hx_profile",
    "host/messages": "hx_messages",
    "host/graphics": "hx_graphics",
    "host/shell/samples": "hx_samples",
    "host/shell": "hx_shell",
    "host/x11": "hx_x11",
    "host/wayland": "hx_wayland",
    "host/assembly": "hx_assembly",
    "base": "base",
    "settings": "settings",
    "lite": "lite",
    "input": "input",
    "actions": "actions",
    "server": "server",
    "installer": "installer",
    "server/main": "velmar",
    "installer/main": "pelvor",
    "tools/halvix": "halvix",
}

# The family each public header of host/include/halvix/ belongs to, where
# no source of the same name in a family's folder tells.
HEADERS = {
    "hx_kernel": """kernel.h types.h errors.h host/Beeps.h host/Descriptor.h
        host/HandleTable.h host/LocalSocket.h host/OrdinaryPointer.h host/Prefix.h
        host/SystemValues.h host/TemporaryPrefix.h host/ThreadControl.h host/Trace.h""",
    # DosDevIOCtl is a call on a file handle, so the file family declares
    # the device calls; DosDevConfig is the device family's.
    "hx_files": """files.h devices.h host/Device.h host/DeviceOverride.h host/Fault.h
        host/HostPath.h""",
    "hx_devices": """mousedriver.h host/DeviceNames.h host/MouseDriver.h host/PointerEvent.h
        host/SerialMouseLine.h""",
    "hx_profile": "profile.h",
    "hx_messages": "messages.h",
    "hx_window": """window.h host/DesktopPointer.h host/DisplaySide.h host/DesktopInput.h host/ForeignWindow.h host/ScrollDelivery.h
        host/FirstQueueHook.h host/ScreenChange.h host/LastError.h host/WindowPainter.h""",
    "hx_graphics": "graphics.h host/GraphicsPainter.h host/Screenshot.h",
    "hx_samples": "host/Scene.h host/SceneFile.h",
    "hx_shell": "shell.h",
    "hx_x11": "host/X11Display.h",
}

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)
SOURCE = (".cpp", ".h")
# Top-level folders that hold no library.
SKIPPED = {"tests", "bench", "fuzz", "examples", "docs", "scripts", "cmake"}


def closure():
    below = {}

    def walk(name, seen):
        for lower in STANDS_ON[name]:
            if lower not in seen:
                seen.add(lower)
                walk(lower, seen)
        return seen

    for name in STANDS_ON:
        below[name] = walk(name, set())
    return below


def header_owners(problems):
    """HEADERS, and for a header not named there the family whose folder
    holds the source of the same name (Prefix.h: host/kernel/Prefix.cpp)."""
    owners = {}
    for family, names in HEADERS.items():
        for name in names.split():
            owners["halvix/" + name] = family
    sources = {}
    for folder, lib in FOLDERS.items():
        if folder.startswith("host/") and os.path.isdir(os.path.join(ROOT, folder)):
            for f in os.listdir(os.path.join(ROOT, folder)):
                if f.endswith(".cpp"):
                    sources.setdefault(f[:-4], set()).add(lib)
    public = os.path.join(ROOT, "host", "include")
    for folder, _, files in os.walk(public):
        for f in files:
            rel = os.path.relpath(os.path.join(folder, f), public)
            if rel in owners:
                continue
            found = sources.get(os.path.splitext(f)[0], set())
            if len(found) == 1:
                owners[rel] = found.pop()
            else:
                problems.append(
                    f"host/include/{rel} belongs to no family: add it to HEADERS in scripts/check-layering.py"
                )
    return owners


def placed_libraries(problems):
    """Every library of the tree and every host folder with sources is placed."""
    for folder, dirs, files in os.walk(ROOT):
        rel = os.path.relpath(folder, ROOT)
        if rel == ".":
            dirs[:] = [d for d in dirs if d not in SKIPPED and not d.startswith((".", "build"))]
            continue
        if rel == "host":
            dirs[:] = [d for d in dirs if d != "include"]
            continue
        if "CMakeLists.txt" in files:
            with open(os.path.join(folder, "CMakeLists.txt"), encoding="utf-8") as text:
                for name in re.findall(r"hx_library\(\s*(\w+)", text.read()):
                    if FOLDERS.get(rel) != name or name not in STANDS_ON:
                        problems.append(f"{name} ({rel}/) is in no layer: place it in STANDS_ON and FOLDERS")
        if rel.startswith("host/") and rel not in FOLDERS and any(f.endswith(".cpp") for f in files):
            problems.append(f"{rel}/ is in no layer: place its library in STANDS_ON and FOLDERS")


def check_include(lib, path, kind, target, owners, below, problems):
    where = f"{path}: #include {'<' if kind == '<' else chr(34)}{target}{'>' if kind == '<' else chr(34)}"
    allowed = below[lib] | {lib}
    if target.startswith("halvix/"):
        owner = owners.get(target)
        if owner and owner not in allowed:
            problems.append(f"{where} is {owner}'s, which lies above {lib} or beside it")
        return
    if kind == "<":
        return  # the standard library, Linux and other packages
    first = target.split("/", 1)[0]
    if first in ("host", "tests", "..", "."):
        problems.append(f"{where} reaches into another library's private headers")
    elif "/" not in target:
        if not os.path.exists(os.path.join(os.path.dirname(os.path.join(ROOT, path)), target)):
            problems.append(f"{where} is not a header of {lib}'s own folder")
    else:
        owner = FOLDERS.get(first)
        if owner is None:
            problems.append(f"{where} names a folder that is no library")
        elif owner not in allowed:
            problems.append(f"{where} is {owner}'s, which lies above {lib} or beside it")


def scan_includes(owners, below, problems):
    count = 0
    for folder, lib in FOLDERS.items():
        full = os.path.join(ROOT, folder)
        if not os.path.isdir(full):
            continue
        for f in sorted(os.listdir(full)):
            if not f.endswith(SOURCE):
                continue
            path = os.path.join(folder, f)
            with open(os.path.join(ROOT, path), encoding="utf-8", errors="replace") as text:
                for kind, target in INCLUDE.findall(text.read()):
                    check_include(lib, path, kind, target, owners, below, problems)
                    count += 1
    # Tests reach what they need through the targets they link; a climb
    # out of an include directory would reach past them.
    for top in ("tests", "bench", "fuzz"):
        for folder, _, files in os.walk(os.path.join(ROOT, top)):
            for f in files:
                if not f.endswith(SOURCE):
                    continue
                path = os.path.relpath(os.path.join(folder, f), ROOT)
                with open(os.path.join(folder, f), encoding="utf-8", errors="replace") as text:
                    for kind, target in INCLUDE.findall(text.read()):
                        count += 1
                        if kind == '"' and ".." in target.split("/"):
                            problems.append(f'{path}: #include "{target}" climbs out of the include directories')
    public = os.path.join(ROOT, "host", "include")
    for folder, _, files in os.walk(public):
        for f in files:
            rel = os.path.relpath(os.path.join(folder, f), public)
            lib = owners.get(rel)
            if lib is None:
                continue
            with open(os.path.join(folder, f), encoding="utf-8", errors="replace") as text:
                for kind, target in INCLUDE.findall(text.read()):
                    if kind == '"':
                        problems.append(f"host/include/{rel}: #include \"{target}\": public headers use <halvix/...>")
                    check_include(lib, f"host/include/{rel}", kind, target, owners, below, problems)
                    count += 1
    return count


def graph(build):
    dot = os.path.join(tempfile.mkdtemp(prefix="hx-layering-"), "deps.dot")
    args = ["cmake", f"--graphviz={dot}"]
    if build:
        args.append(build)
    else:
        scratch = os.path.join(os.path.dirname(dot), "build")
        args += ["-S", ROOT, "-B", scratch, "-G", "Ninja"]
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL)
    with open(dot, encoding="utf-8") as text:
        content = text.read()
    subprocess.run(["rm", "-rf", os.path.dirname(dot)], check=True)
    labels = dict(re.findall(r'"(node\d+)" \[ label = "([^"]+)"', content))
    edges = re.findall(r'"(node\d+)" -> "(node\d+)"', content)
    return [(labels[a], labels[b]) for a, b in edges if a in labels and b in labels]


def check_links(edges, below, problems):
    count = 0
    for user, used in edges:
        if user not in STANDS_ON:
            continue  # tests, fuzz targets, benchmarks, helpers
        count += 1
        if used.endswith("_private"):
            problems.append(f"{user} links {used}: only tests, fuzz targets and benchmarks may")
        elif used in STANDS_ON and used not in below[user]:
            problems.append(f"{user} links {used}, which lies above it or beside it")
    return count


def symbols(archive, *flags):
    out = subprocess.run(["nm", "-g", *flags, archive], check=True, capture_output=True, text=True).stdout
    return [line.split() for line in out.splitlines() if line.strip() and not line.endswith(":")]


def check_symbols(build, below, problems):
    """After a build: no library takes a symbol that only a library above it
    defines (a hand-written declaration passes the include scan)."""
    defined, wanted = {}, {}
    for folder, lib in FOLDERS.items():
        archive = os.path.join(build, folder, f"lib{lib}.a")
        if not os.path.exists(archive):
            continue
        wanted[lib] = {fields[-1] for fields in symbols(archive, "-u")}
        for fields in symbols(archive, "--defined-only"):
            # Weak definitions (inline functions, templates) are everyone's.
            if len(fields) == 3 and fields[1] in "TDBRG":
                defined.setdefault(fields[2], set()).add(lib)
    if not wanted:
        problems.append(f"{build} holds no library archives: build it first")
    for lib, names in sorted(wanted.items()):
        for name in sorted(names):
            for owner in sorted(defined.get(name, ())):
                if owner != lib and owner not in below[lib]:
                    problems.append(f"{lib} takes {name} from {owner}, which lies above it or beside it")
    return len(wanted)


def check_map(problems):
    """The paths docs/ARCHITECTURE.md names exist, so the map keeps to the tree."""
    doc = os.path.join(ROOT, "docs", "ARCHITECTURE.md")
    with open(doc, encoding="utf-8") as text:
        named = set(re.findall(r"`([A-Za-z_.][\w./-]*/[\w./-]*)`", text.read()))
    for path in sorted(named):
        if not path.startswith("build/") and not os.path.exists(os.path.join(ROOT, path)):
            problems.append(f"docs/ARCHITECTURE.md names {path}, which is not in the tree")


def main():
    args = sys.argv[1:]
    after_build = bool(args) and args[0] == "--symbols"
    if after_build:
        args = args[1:]
    build = args[0] if args else None
    problems = []
    below = closure()
    owners = header_owners(problems)
    placed_libraries(problems)
    check_map(problems)
    includes = scan_includes(owners, below, problems)
    links = check_links(graph(build), below, problems)
    archives = check_symbols(build or "build", below, problems) if after_build else 0
    for p in problems:
        print(f"layering: {p}", file=sys.stderr)
    if problems:
        print(f"layering: {len(problems)} problem(s); the picture is in docs/ARCHITECTURE.md", file=sys.stderr)
        return 1
    extra = f" and the symbols of {archives} libraries" if after_build else ""
    print(f"layering: {links} links and {includes} includes{extra}, none upward")
    return 0


if __name__ == "__main__":
    sys.exit(main())
