#!/usr/bin/env python3
"""Checks the #include lines of the tree against the layers of ARCHITECTURE.md.

Usage: scripts/check_layers.py [SOURCE_ROOT]

Fails (exit status 1), naming the file and the line, on
  - an include of a header of a layer that the including layer may not use
    (a lower layer reaching up, the controls reaching into the core, ...);
  - a Qt header in the core, or ALSA or dlfcn.h outside platform/;
  - a circle between folders (folder A includes from B, and B from A,
    directly or through others);
  - a source folder that has no place in the layers below (a new folder
    must be given one here first).
Tests and benchmarks count as the layer of the code they exercise: tests/X
stands where X stands.
"""

import os
import re
import sys

# The layers from the bottom up. Each entry: a name, and the layers it may
# include from besides itself.
CORE = ["platform", "signal", "soundfile", "engine/model", "engine/io", "engine/realtime", "contraptions"]
LAYERS = {
    "platform": [],
    "signal": ["platform"],
    "soundfile": ["platform", "signal"],
    "engine/model": ["platform", "signal", "soundfile"],
    "engine/io": ["platform", "signal", "soundfile", "engine/model"],
    "engine/realtime": ["platform", "signal", "soundfile", "engine/model", "engine/io"],
    "contraptions": ["platform", "signal", "soundfile", "engine/model", "engine/io", "engine/realtime"],
    "controls": ["platform"],
    "forms": CORE + ["controls"],
    "windows": CORE + ["controls", "forms"],
    "app/services": CORE + ["controls", "forms", "windows"],
    "app/windows": CORE + ["controls", "forms", "windows", "app/services"],
    "app/main_window": CORE + ["controls", "forms", "windows", "app/services", "app/windows"],
    "app": CORE + ["controls", "forms", "windows", "app/services", "app/windows", "app/main_window"],
    # The offline render tool, the benchmarks and the fuzz targets use the
    # core alone.
    "bench": CORE,
}
GUI = {"controls", "forms", "windows", "app/services", "app/windows", "app/main_window", "app"}

SOURCE_SUFFIXES = (".h", ".cpp")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
SKIP_DIRS = {".git", ".ci", "cmake", "scripts", "help", "corpus", "fixtures", "patches"}


def layer_of(path):
    """The layer of a file, by its path relative to the root; None if it has none."""
    folder = os.path.dirname(path)
    if path.startswith("tests/"):
        # A test stands where the library it tests stands; the engine's and
        # the program's tests may use the whole of their library. Galleries
        # and the tests that need a window manager (x11/) stand with their
        # folder.
        rest = "/".join(p for p in path[len("tests/"):].split("/") if p not in ("gallery", "x11"))
        if "/" not in rest:
            return "controls"  # the widget tests' shared header
        top = rest.split("/", 1)[0]
        if top in ("bench", "fuzz"):
            return "bench"
        if top == "catalogue":
            return "contraptions"
        if top == "engine" and not rest.startswith("engine/ui/"):
            return "engine/realtime"
        if top == "app":
            return "app"
        if rest.startswith("contraptions/editors/"):
            return "windows"
        return layer_of(rest)
    if folder == "bench" or folder.startswith("bench/"):
        return "bench"
    if folder == "platform" or folder.startswith("platform/"):
        return "platform"
    if folder in ("signal", "soundfile", "engine/model", "engine/io", "engine/realtime", "controls", "forms"):
        return folder
    if folder == "controls/toolbars":
        return "controls"
    if folder in ("soundfile/ui", "engine/ui"):
        return "windows"
    if folder == "contraptions" or folder.startswith("contraptions/"):
        base = os.path.basename(path)
        return "windows" if re.search(r"_editor\.(h|cpp)$", base) else "contraptions"
    if folder in ("app/services", "app/windows", "app/main_window", "app"):
        return folder
    return None


def node_of(path):
    """The folder a file counts in for circles; editors apart from their types."""
    folder = os.path.dirname(path)
    if re.search(r"_editor\.(h|cpp)$", path) and "contraptions/" in path:
        return folder + " (editors)"
    return folder


def sources(root):
    for dirpath, dirnames, filenames in os.walk(root):
        rel = os.path.relpath(dirpath, root)
        dirnames[:] = sorted(d for d in dirnames if d not in SKIP_DIRS and not d.startswith("build"))
        for name in sorted(filenames):
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.normpath(os.path.join(rel, name))


def circles(edges):
    """Strongly connected components with more than one folder (Tarjan)."""
    index, low, stack, on, found = {}, {}, [], set(), []
    counter = [0]
    graph = {}
    for a, b in edges:
        graph.setdefault(a, set()).add(b)
        graph.setdefault(b, set())

    def visit(v):
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on.add(v)
        for w in sorted(graph[v]):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            component = []
            while True:
                w = stack.pop()
                on.discard(w)
                component.append(w)
                if w == v:
                    break
            if len(component) > 1:
                found.append(sorted(component))

    sys.setrecursionlimit(10000)
    for v in sorted(graph):
        if v not in index:
            visit(v)
    return found


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    root = os.path.abspath(root)
    problems = []
    edges = {}  # (folder, folder) -> first "file:line"
    for path in sources(root):
        layer = layer_of(path)
        if layer is None:
            problems.append(f"{path}: the folder {os.path.dirname(path)} has no place in the layers "
                            f"(give it one in scripts/check_layers.py and ARCHITECTURE.md)")
            continue
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            lines = f.readlines()
        for number, line in enumerate(lines, 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            where = f"{path}:{number}"
            kind, name = m.groups()
            if kind == "<":
                top = name.split("/", 1)[0]
                if layer in CORE and (name.startswith("Q") or top.startswith("Qt")):
                    problems.append(f"{where}: the core ({layer}) includes the Qt header <{name}>")
                if layer != "platform" and not path.startswith("tests/platform/") and (
                        top == "alsa" or name == "dlfcn.h"):
                    problems.append(f"{where}: <{name}> outside platform/")
                continue
            target = os.path.normpath(name)
            if not os.path.isfile(os.path.join(root, target)):
                # A header beside the file (generated or local), or a
                # missing one: the compiler reports those.
                continue
            used = layer_of(target)
            if used is None:
                continue
            if used != layer and used not in LAYERS[layer]:
                rule = ", ".join(LAYERS[layer]) or "nothing"
                problems.append(f"{where}: includes {name} ({used}), against the layer order: "
                                f"{layer} may include only {rule}")
            a, b = node_of(path), node_of(target)
            if a != b:
                edges.setdefault((a, b), where)
    for component in circles(edges):
        members = set(component)
        links = [f"{a} -> {b} ({where})" for (a, b), where in sorted(edges.items())
                 if a in members and b in members]
        problems.append("a circle between folders: " + ", ".join(component) + "\n    " + "\n    ".join(links))
    for p in problems:
        print(p)
    if problems:
        print(f"check_layers: {len(problems)} problem(s)", file=sys.stderr)
        return 1
    print("check_layers: the includes follow the layers")
    return 0


if __name__ == "__main__":
    sys.exit(main())
