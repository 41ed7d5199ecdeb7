#!/usr/bin/env python3
"""Runs clang's thread-safety analysis over every source file of a build.

Usage: scripts/thread_safety.py BUILD_DIR [JOBS]

The build (any compiler) must have been configured with a compilation
database (BUILD_DIR/compile_commands.json, which CMakeLists.txt always asks
for) and built, so that the files it generates (Qt's moc output) exist. Each
of its own source files is then parsed again by clang++ with -fsyntax-only:
no code is generated, and every warning but -Wthread-safety is off, so only
the analysis of the locks (the GUARDED_BY, REQUIRES and ACQUIRE annotations of
platform/threads/thread_annotations.h) can fail the run. A file whose list of
headers, as the build's compiler wrote it beside the object file (the ".d"
file), does not name that header is left out: with no annotation in it the
analysis has nothing to check (the standard library's and Qt's locks carry
none). A file without such a list is parsed. Fails (exit status 1) with
clang's messages, file and line, on any finding; exit status 2 when the
database or clang++ is missing.
"""

import concurrent.futures
import json
import os
import shlex
import shutil
import subprocess
import sys

CLANG = os.environ.get("CLANGXX", "clang++")

# Options that make no sense for a parse alone, and the one argument each
# takes.
DROP_WITH_ARG = {"-o", "-MF", "-MT", "-MQ"}
DROP = {"-c", "-MD", "-MMD", "-Werror", "-Winvalid-pch"}


def clang_command(entry, root):
    args = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
    out = [CLANG]
    skip = False
    for arg in args[1:]:
        if skip:
            skip = False
            continue
        if arg in DROP_WITH_ARG:
            skip = True
            continue
        if arg in DROP or arg.startswith("-W") or arg.startswith("-fsanitize"):
            continue
        out.append(arg)
    out += ["-fsyntax-only", "-Qunused-arguments", "-Wno-everything", "-Wthread-safety",
            "-Werror=thread-safety"]
    return out


ANNOTATIONS = "platform/threads/thread_annotations.h"


def may_use_annotations(entry, root):
    """False only when the compiler's header list of the entry's object file
    exists and does not name the annotations header."""
    args = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
    if "-o" not in args[:-1]:
        return True
    depfile = os.path.join(entry["directory"], args[args.index("-o") + 1] + ".d")
    try:
        with open(depfile) as f:
            headers = f.read()
    except OSError:
        return True
    return os.path.join(root, ANNOTATIONS) in headers or ANNOTATIONS in headers


def own_source(path, root, build):
    path = os.path.realpath(path)
    return (path.startswith(root + os.sep) and not path.startswith(build + os.sep)
            and "_autogen" not in path)


def check(entry, root):
    command = clang_command(entry, root)
    done = subprocess.run(command, cwd=entry["directory"], stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, text=True)
    return entry["file"], done.returncode, done.stdout


def main():
    if len(sys.argv) < 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    build = os.path.realpath(sys.argv[1])
    jobs = int(sys.argv[2]) if len(sys.argv) > 2 else (os.cpu_count() or 2)
    root = os.path.realpath(os.path.join(os.path.dirname(__file__), ".."))
    database = os.path.join(build, "compile_commands.json")
    if not os.path.isfile(database):
        print(f"thread_safety: {database} is missing: configure and build {build} first", file=sys.stderr)
        return 2
    if shutil.which(CLANG) is None:
        print(f"thread_safety: {CLANG} is not installed", file=sys.stderr)
        return 2
    with open(database) as f:
        entries = json.load(f)
    # One parse per file: a source built into two targets is checked once.
    seen = set()
    chosen = []
    skipped = 0
    for entry in entries:
        path = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
        if own_source(path, root, build) and path not in seen:
            seen.add(path)
            if may_use_annotations(entry, root):
                chosen.append(entry)
            else:
                skipped += 1
    failed = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        for name, status, output in pool.map(lambda e: check(e, root), chosen):
            if status != 0:
                failed += 1
                print(output, end="" if output.endswith("\n") else "\n")
    print(f"thread_safety: {len(chosen)} files parsed, {failed} with findings; "
          f"{skipped} files include no annotations")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
