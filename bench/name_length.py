#!/usr/bin/env python3
"""Times a request by name against one bundle whose display name is N bytes long, for N doubling
from 32 KiB to 2 MiB, in two shapes: combining marks (a letter, then U+0301 and U+0316 in turn,
two classes that canonical ordering must sort) and plain letters. The request's name is short and
not ASCII, so the bundle's whole name is brought to its canonical form at each request. Prints the
median time of each run, less that of a bundle with a one-letter name, and the ratio of each step
to the one before it: about 2 for time linear in the length.

Goal: both shapes linear (n log n at most), marks within a small factor of plain letters.

Usage: bench/name_length.py [RUNS] [KIB ...]   (defaults: 5 runs; 32 64 128 256 512 1024 2048)
The launcher is found (and built when missing) as bench/resolution.py finds it.
"""

import os
import shutil
import statistics
import subprocess
import sys
import tempfile

from resolution import HOME_VARIABLE, launcher, run

REQUEST = '{"name":"\\u00dcnknown"}'  # "Ünknown": not ASCII, so no shortcut on bytes
NOT_FOUND = '{"error":"APPLICATION_NOT_FOUND"}\n'
MARKS = "\u0301\u0316".encode()  # classes 230 and 220: each pair must be reordered
LETTERS = b"bc"


def info_plist(name):
    return (b'<?xml version="1.0" encoding="UTF-8"?>\n<plist version="1.0"><dict>'
            b"<key>CFBundleIdentifier</key><string>org.example.long</string>"
            b"<key>CFBundleName</key><string>" + name + b"</string></dict></plist>\n")


def median_seconds(tovrin, name, runs):
    home = tempfile.mkdtemp(prefix="tovrin-bench-")
    try:
        contents = os.path.join(home, "Applications", "Long.app", "Contents")
        os.makedirs(contents)
        with open(os.path.join(contents, "Info.plist"), "wb") as out:
            out.write(info_plist(name))
        env = {HOME_VARIABLE: home}
        request = [tovrin, REQUEST, str(os.getpid())]
        answer = subprocess.run(request, env=env, capture_output=True, text=True, check=False)
        if answer.stdout != NOT_FOUND:
            sys.exit(f"unexpected answer: {answer.stdout!r}")
        return statistics.median(run(request, env) for _ in range(runs))
    finally:
        shutil.rmtree(home, ignore_errors=True)


def main():
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 5
    sizes = [int(k) for k in sys.argv[2:]] or [32, 64, 128, 256, 512, 1024, 2048]
    tovrin = launcher()
    floor = median_seconds(tovrin, b"a", runs)
    print(f"median of {runs} runs, less {floor * 1e3:.1f} ms for a one-letter name")
    print(f"{'KiB':>6} {'marks ms':>9} {'ratio':>6} {'letters ms':>10} {'ratio':>6}")
    previous = {}
    for kib in sizes:
        row = f"{kib:>6}"
        for shape, unit, width in (("marks", MARKS, 9), ("letters", LETTERS, 10)):
            name = b"a" + unit * (kib * 1024 // len(unit))
            seconds = max(median_seconds(tovrin, name, runs) - floor, 1e-6)
            ratio = f"{seconds / previous[shape]:.2f}" if shape in previous else "-"
            previous[shape] = seconds
            row += f" {seconds * 1e3:>{width}.1f} {ratio:>6}"
        print(row)


if __name__ == "__main__":
    main()
