#!/usr/bin/env bash
# Runs an engine with the "cores" commands taken out of what the front end sends it, so
# that it searches with the threads of its own settings (one by default). xboard sends
# one "cores" value to both engines of a match; with this in front of one of them, a
# thread count can be played against another.
#
# usage: without_cores.sh ENGINE [ARGUMENTS...]
set -u
[ $# -ge 1 ] || { echo "usage: $(basename "$0") ENGINE [ARGUMENTS...]" >&2; exit 2; }
# The front end's interrupts are meant for the engine; the filter must not die of them.
trap '' INT
grep --line-buffered -v '^cores\([[:space:]]\|$\)' | "$@"
