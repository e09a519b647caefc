#!/usr/bin/env bash
# Stands in for the engine in a match to show that the match script catches its faults:
# it runs the real engine and spoils its side of the dialogue the way MATCH_FAULT says,
# from its MATCH_FAULT_AFTER-th move on (default 3).
#
#   none      pass everything through
#   illegal   replace that move by a move no piece can make
#   silent    send no move from then on, so the clock runs out
#   crash     kill the engine with SIGSEGV instead of sending that move
#   dead      exit at once, before the handshake
#   error     answer that move's request with an error message as well
#   nodone    never send "feature done=1"
#   nopong    answer no "ping"
#   claim     claim a draw by repetition after that move
#   twice     send that move twice
#   sanitizer report a memory error on standard error before that move, as a sanitizer would
#   report    write a sanitizer's report file (to MATCH_FAULT_REPORT_DIR) and play on, as a
#             sanitizer whose standard error does not reach xboard would
#
# MATCH_FAULT_ENGINE names the real engine (default build/tolvar); it runs in the current
# directory, so its log goes where the match script looks for it.
set -u
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
real="${MATCH_FAULT_ENGINE:-$here/../../build/tolvar}"
fault="${MATCH_FAULT:-none}"
after="${MATCH_FAULT_AFTER:-3}"

# Like the engine, outlive the interrupts xboard sends.
trap '' INT
# The shell's own notes (a job killed by a signal) would tell xboard of a crash that the
# engine alone would not: keep them out of the pipe xboard reads, but not the engine's.
exec 3>&2 2>/dev/null
[ "$fault" = dead ] && exit 3

pipe="$(mktemp -u "${TMPDIR:-/tmp}/faulty_engine.XXXXXX")"
mkfifo "$pipe"
"$real" <&0 >"$pipe" 2>&3 3>&- &
pid=$!
# A shell loop rather than awk: some awks read a pipe in blocks and would hold lines back.
moves=0
while IFS= read -r line; do
    case "$fault:$line" in
        nodone:feature*done=1*) continue ;;
        nopong:pong\ *) continue ;;
    esac
    if [[ "$line" == "move "* ]]; then
        moves=$((moves + 1))
        if [ "$moves" -ge "$after" ]; then
            [ "$fault" = silent ] && continue
            if [ "$moves" -eq "$after" ]; then
                case "$fault" in
                    illegal) line="move a1c4" ;;
                    crash) kill -SEGV "$pid"; break ;;
                    error) echo "Error (engine fault): go" ;;
                    claim) echo "$line"; line="1/2-1/2 {Draw by repetition}" ;;
                    twice) echo "$line" ;;
                    sanitizer) echo "==$pid==ERROR: AddressSanitizer: heap-use-after-free on address 0x602000000010" >&3 ;;
                    report) echo "WARNING: ThreadSanitizer: data race (pid=$pid)" \
                        >"${MATCH_FAULT_REPORT_DIR:-.}/sanitizer-report.$pid" ;;
                esac
            fi
        fi
    fi
    printf '%s\n' "$line"
done <"$pipe"
rm -f "$pipe"
wait "$pid"
