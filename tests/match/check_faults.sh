#!/usr/bin/env bash
# Shows that run_match.sh catches the faults it is there to catch: it plays one short game
# against Fairy-Max for each fault of faulty_engine.sh and wants the match to fail with
# the right complaint, and one game without a fault that must pass; then a few with the
# stand-in as the peer, whose faults must be told apart from ours.
#
# usage: check_faults.sh [ENGINE [OUT_DIR]]     (defaults build/tolvar, build/match-check)
set -uo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
engine="${1:-$root/build/tolvar}"
out="${2:-$root/build/match-check}"
[ -x "$engine" ] || { echo "check_faults: no engine at $engine" >&2; exit 2; }
engine="$(cd "$(dirname "$engine")" && pwd)/$(basename "$engine")"

# The stand-in runs the engine in a directory of its own, which takes the engine's logs.
rm -rf "$out"
mkdir -p "$out/engine"
out="$(cd "$out" && pwd)"
cp "$here/faulty_engine.sh" "$out/engine/"
if [ -f "$(dirname "$engine")/hashcodes.bin" ]; then cp "$(dirname "$engine")/hashcodes.bin" "$out/engine/"; fi

# fault, the move it spoils, and a text the match script must report (empty: must pass).
cases=(
    "none 3 "
    "illegal 3 illegal move by our engine"
    "twice 2 illegal move by our engine"
    "silent 3 our engine lost on time"
    "crash 3 our engine crashed: process"
    "dead 1 before the first game"
    "error 2 our engine said \"Error"
    "nodone 1 no \"feature done=1\""
    "claim 2 false result claim"
    "nopong 1 xboard stuck"
    "sanitizer 2 our engine crashed: =="
    "report 2 our engine crashed: sanitizer report"
)

failed=0
for entry in "${cases[@]}"; do
    read -r fault after expected <<<"$entry"
    status=0
    MATCH_FAULT="$fault" MATCH_FAULT_AFTER="$after" MATCH_FAULT_REPORT_DIR="$out/$fault" MATCH_FAULT_ENGINE="$engine" MATCH_STALL_LIMIT=20 \
        "$here/run_match.sh" --games 1 --moves 0 --time 0:05 --engine "$out/engine/faulty_engine.sh" \
        --out "$out/$fault" </dev/null >"$out/$fault.out" 2>&1 || status=$?
    if [ -z "$expected" ]; then
        if [ "$status" -eq 0 ]; then verdict=ok; else verdict="FAIL: the match failed"; fi
    elif [ "$status" -ne 1 ]; then
        verdict="FAIL: exit status $status, not 1"
    elif ! grep -qF "$expected" "$out/$fault.out"; then
        verdict="FAIL: no \"$expected\" in the report"
    else
        verdict=ok
    fi
    echo "check_faults: $fault: $verdict"
    if [ "$verdict" != ok ]; then
        failed=$((failed + 1))
        sed 's/^/    /' "$out/$fault.out"
    fi
done

# The same stand-in as the peer, against our real engine: its faults must be reported as
# the peer's, and must not fail the match. The crash comes late enough for the watch,
# which looks once a second, to have seen the peer's process alive.
peer_cases=(
    "illegal 3 peer fault: game 1: illegal move by Faulty"
    "silent 3 peer fault: game 1: Faulty lost on time"
    "crash 12 peer fault: game 1: Faulty crashed"
)
for entry in "${peer_cases[@]}"; do
    read -r fault after expected <<<"$entry"
    name="peer-$fault"
    mkdir -p "$out/$name-dir"
    status=0
    MATCH_FAULT="$fault" MATCH_FAULT_AFTER="$after" MATCH_FAULT_ENGINE="$engine" MATCH_STALL_LIMIT=20 \
        "$here/run_match.sh" --games 1 --moves 0 --time 0:05 --engine "$engine" \
        --peer "$out/engine/faulty_engine.sh" --peer-dir "$out/$name-dir" --peer-name Faulty \
        --out "$out/$name" </dev/null >"$out/$name.out" 2>&1 || status=$?
    if [ "$status" -ne 0 ]; then
        verdict="FAIL: exit status $status, not 0"
    elif ! grep -qF "$expected" "$out/$name.out"; then
        verdict="FAIL: no \"$expected\" in the report"
    else
        verdict=ok
    fi
    echo "check_faults: $name: $verdict"
    if [ "$verdict" != ok ]; then
        failed=$((failed + 1))
        sed 's/^/    /' "$out/$name.out"
    fi
done

echo "check_faults: $((${#cases[@]} + ${#peer_cases[@]} - failed)) passed, $failed failed"
[ "$failed" -eq 0 ]
