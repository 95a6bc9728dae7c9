#!/usr/bin/env bash
# Times the probe as a whole process against a minimal program that only checks its parent and
# writes "null", in one run, and prints the ratios. Goal, off a Mac: time within 1.3x, peak memory
# within 1.5x. On a Mac that floor says little: the probe loads AppKit and asks LaunchServices and
# the window server, which no probe can do without. There it is also timed against
# bench/macos_probe_floor.mm, which checks its parent and asks the same three questions (the
# settings application's instances, the frontmost application, the window list), and the ratios
# to that floor are what tell the probe's own cost.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-2000}
# The preset "programs" builds into build-programs/ unless BUILD_DIR says another folder.
build=${BUILD_DIR:-build-programs}
if [ ! -x "$build/bin/pelsor" ]; then
  cmake --preset programs -B "$build" >/dev/null
  cmake --build "$build" --target pelsor >/dev/null
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cc -O2 -o "$work/spawn_bench" bench/spawn_bench.c
cc -O2 -o "$work/minimal_null" bench/minimal_null.c
# An empty home folder: off a Mac the probe would otherwise read a desktop described in the user's.
HOME="$work" "$work/spawn_bench" "$runs" "$work/minimal_null" "$build/bin/pelsor"
if [ "$(uname -s)" = Darwin ]; then
  c++ -O2 -fobjc-arc -o "$work/macos_probe_floor" bench/macos_probe_floor.mm \
    -framework AppKit -framework CoreGraphics
  echo "against a program that asks the system the same three questions and prints nothing:"
  "$work/spawn_bench" "$runs" "$work/macos_probe_floor" "$build/bin/pelsor"
fi
