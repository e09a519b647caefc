#!/usr/bin/env bash
# Plays a match between the engine and a peer engine (Fairy-Max unless --peer names
# another) with xboard as the front end, under a virtual X server, then reads xboard's PGN
# and debug log for faults of our engine.
#
# Exit status: 0 when the match ran to its end without a fault of ours, 1 on any fault
# (one line per fault on stderr), 2 on a usage error.
set -euo pipefail
# One block, so that bash reads all of it before it runs: a checkout during a long match
# must not change the script under the running one.
{
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"

usage() {
    cat <<EOF
usage: $(basename "$0") [options]

  -n, --games N          games to play, colours alternating               [MATCH_GAMES, 2]
  -t, --time BASE        base time as minutes or MIN:SEC                   [MATCH_TIME, 0:20]
  -m, --moves N          moves per session; 0 for a game in BASE           [MATCH_MOVES, 40]
  -i, --increment SEC    seconds added per move (needs --moves 0)          [MATCH_INC, 0]
  -p, --ponder on|off    let both engines think on the opponent's time     [MATCH_PONDER, off]
  -o, --out DIR          where the PGN, the debug log and engine logs go   [MATCH_OUT, build/match]
  -e, --engine PATH      our engine                                        [MATCH_ENGINE, build/tolvar]
  -u, --uci on|off       run it as a UCI engine, through polyglot          [MATCH_UCI, off]
  -c, --cores N          search threads: xboard sends "cores N" to every   [MATCH_CORES, none]
                         engine that asks for it (ours, not Fairy-Max)
  -d, --engine-dir DIR   its working directory (holds its data files)      [MATCH_ENGINE_DIR, PATH's dir]
      --openings FILE    PGN of openings, each played with both colours    [MATCH_OPENINGS]
      --variant NAME     the variant xboard plays, e.g. fischerandom with   [MATCH_VARIANT, normal]
                         an openings file of its start positions
      --first-opening K  start at the K-th opening of the file             [MATCH_FIRST_OPENING, 1]
      --peer COMMAND     the peer's command line, as xboard starts it      [MATCH_PEER, fairymax]
                         (xboard splits it at blanks; its first word is looked up on PATH,
                         /usr/games included, or relative to the peer's directory)
      --peer-dir DIR     the peer's working directory, not our engine's    [MATCH_PEER_DIR, OUT/peer]
      --peer-name NAME   the peer's name in the PGN; not Tolvar            [MATCH_PEER_NAME, from COMMAND]
      --peer-options TXT more xboard options for the second engine, split  [MATCH_PEER_OPTIONS]
                         at blanks, e.g. "-sUCI" or "-secondProtocolVersion 1"

A sanitizer told to write its reports to OUT/sanitizer-report (log_path=OUT/sanitizer-report
in its options) has each report file counted as a crash of ours, since xboard may not pass
on what the engine prints to its standard error.

A run ends early when xboard's debug log stops growing for MATCH_STALL_LIMIT seconds
(default: twice the base time plus the increment plus 30 s), and in any case after a bound
worked out from the clock and the number of games.
EOF
}

games="${MATCH_GAMES:-2}"
base="${MATCH_TIME:-0:20}"
moves="${MATCH_MOVES:-40}"
increment="${MATCH_INC:-0}"
ponder="${MATCH_PONDER:-off}"
out="${MATCH_OUT:-$root/build/match}"
engine="${MATCH_ENGINE:-$root/build/tolvar}"
uci="${MATCH_UCI:-off}"
cores="${MATCH_CORES:-}"
engine_dir="${MATCH_ENGINE_DIR:-}"
openings="${MATCH_OPENINGS:-$here/openings.pgn}"
first_opening="${MATCH_FIRST_OPENING:-1}"
variant="${MATCH_VARIANT:-normal}"
peer="${MATCH_PEER:-fairymax}"
peer_dir="${MATCH_PEER_DIR:-}"
peer_name="${MATCH_PEER_NAME:-}"
peer_options="${MATCH_PEER_OPTIONS:-}"

bad_usage() {
    echo "run_match: $1" >&2
    usage >&2
    exit 2
}

while [ $# -gt 0 ]; do
    case "$1" in
        -u | --uci)
            [ $# -ge 2 ] || bad_usage "$1 needs a value"
            uci="$2"
            shift 2 ;;
        -h | --help) usage; exit 0 ;;
        -n | --games | -t | --time | -m | --moves | -i | --increment | -p | --ponder | -o | --out | \
            -e | --engine | -c | --cores | -d | --engine-dir | --openings | --first-opening | \
            --variant | --peer | --peer-dir | --peer-name | --peer-options)
            [ $# -ge 2 ] || bad_usage "$1 needs a value"
            case "$1" in
                -n | --games) games="$2" ;;
                -t | --time) base="$2" ;;
                -m | --moves) moves="$2" ;;
                -i | --increment) increment="$2" ;;
                -p | --ponder) ponder="$2" ;;
                -o | --out) out="$2" ;;
                -e | --engine) engine="$2" ;;
                -c | --cores) cores="$2" ;;
                -d | --engine-dir) engine_dir="$2" ;;
                --openings) openings="$2" ;;
                --first-opening) first_opening="$2" ;;
                --variant) variant="$2" ;;
                --peer) peer="$2" ;;
                --peer-dir) peer_dir="$2" ;;
                --peer-name) peer_name="$2" ;;
                --peer-options) peer_options="$2" ;;
            esac
            shift 2 ;;
        *) bad_usage "unknown option $1" ;;
    esac
done

is_count() { [[ "$1" =~ ^[0-9]+$ ]]; }
is_count "$games" && [ "$games" -ge 1 ] || bad_usage "games must be a positive number: $games"
is_count "$moves" || bad_usage "moves per session must be a number: $moves"
is_count "$first_opening" && [ "$first_opening" -ge 1 ] || bad_usage "bad opening number: $first_opening"
[[ "$increment" =~ ^[0-9]+(\.[0-9]+)?$ ]] || bad_usage "increment must be seconds: $increment"
[[ "$base" =~ ^[0-9]+(:[0-5][0-9])?$ ]] || bad_usage "base time must be MIN or MIN:SEC: $base"
case "$ponder" in on | off) ;; *) bad_usage "ponder must be on or off: $ponder" ;; esac
case "$uci" in on | off) ;; *) bad_usage "uci must be on or off: $uci" ;; esac
[[ "$variant" =~ ^[a-z0-9]+$ ]] || bad_usage "bad variant name: $variant"
if [ "$moves" -gt 0 ] && [ "$increment" != 0 ]; then
    bad_usage "give either moves per session or an increment, not both"
fi
[ -x "$engine" ] || bad_usage "no engine at $engine (build it with make build)"
engine="$(cd "$(dirname "$engine")" && pwd)/$(basename "$engine")"
engine_dir="$(cd "${engine_dir:-$(dirname "$engine")}" && pwd)"
[ -f "$openings" ] || bad_usage "no openings file $openings"
# xboard splits the engine command at blanks. It starts the engine in its directory, so
# the program's own name does when the two are the same.
if [ "$(dirname "$engine")" = "$engine_dir" ]; then
    engine_command="./$(basename "$engine")"
else
    engine_command="$engine"
fi
[[ "$engine_command" =~ ^[A-Za-z0-9._+/-]+$ ]] ||
    bad_usage "the engine's path may hold no blanks or quotes: $engine_command"

export PATH="$PATH:/usr/games"
for tool in xboard xvfb-run timeout; do
    command -v "$tool" >/dev/null 2>&1 || bad_usage "$tool is not installed"
done
read -r peer_program _ <<<"$peer" || true
[ -n "$peer_program" ] || bad_usage "the peer's command is empty"
if [ -z "$peer_name" ]; then
    case "$(basename "$peer_program")" in
        fairymax) peer_name=Fairy-Max ;;
        phalanx) peer_name=Phalanx ;;
        sjeng) peer_name=Sjeng ;;
        *) peer_name="$(basename "$peer_program")" ;;
    esac
fi
# Our engine is known in the PGN by its name, so the peer needs another one.
[ "$peer_name" != Tolvar ] || bad_usage "the peer needs a name other than Tolvar (--peer-name)"
[[ "$peer_name" =~ ^[A-Za-z0-9._+-]+$ ]] || bad_usage "the peer's name may hold only letters, digits and ._+-: $peer_name"
read -r -a peer_option_words <<<"$peer_options" || true

mkdir -p "$out"
out="$(cd "$out" && pwd)"
rm -rf "$out/xboard-home"
rm -f "$out"/games.pgn "$out"/debug.log "$out"/xboard.out "$out"/xvfb.log "$out"/tolvar-*.log \
    "$out"/sanitizer-report.*
mkdir -p "$out/xboard-home"
# The default peer directory is fresh for every run; one given is used as it is.
if [ -z "$peer_dir" ]; then
    peer_dir="$out/peer"
    rm -rf "$peer_dir"
    mkdir -p "$peer_dir"
fi
[ -d "$peer_dir" ] || bad_usage "no peer directory $peer_dir"
peer_dir="$(cd "$peer_dir" && pwd)"
# The two engines' processes are told apart by their working directories.
[ "$peer_dir" != "$engine_dir" ] || bad_usage "the peer needs a directory other than our engine's"
if [[ "$peer_program" == */* ]]; then
    [ -x "$peer_program" ] || [ -x "$peer_dir/$peer_program" ] || bad_usage "no peer program $peer_program"
else
    command -v "$peer_program" >/dev/null 2>&1 || bad_usage "$peer_program is not installed"
fi

# The openings from the K-th on, then the ones before it, so that runs of few games can
# start at different openings.
awk -v first="$first_opening" '
    /^\[Event / { n++ }
    n > 0 { text[n] = text[n] $0 "\n" }
    END {
        if (n == 0) exit 1
        k = (first - 1) % n
        for (i = 0; i < n; i++) printf "%s", text[(k + i) % n + 1]
        print n > "/dev/stderr"
    }' "$openings" >"$out/openings.pgn" 2>"$out/openings.count" ||
    bad_usage "no games in $openings"
opening_count="$(cat "$out/openings.count")"
rm -f "$out/openings.count"

# Where our engine's banner and its quit show: in xboard's debug log, or with --uci in the
# log of polyglot, which speaks UCI to our engine and xboard's protocol to xboard.
banner_log="$out/debug.log"
banner_pattern='^[0-9]+ <first : Logging initialized to tolvar-[0-9]+\.log'
quit_pattern='^[0-9]+ >first : quit$'
rm -f "$out/polyglot.ini" "$out/polyglot.log"
if [ "$uci" = on ]; then
    command -v polyglot >/dev/null 2>&1 || bad_usage "polyglot is not installed"
    [[ "$out" =~ ^[A-Za-z0-9._+/-]+$ ]] || bad_usage "with --uci the output path may hold no blanks or quotes: $out"
    # Our own book, not polyglot's; polyglot resigns and accepts draws for nobody.
    cat >"$out/polyglot.ini" <<EOF
[PolyGlot]
EngineName = Tolvar
EngineDir = $engine_dir
EngineCommand = $engine_command
Log = true
LogFile = $out/polyglot.log
Book = false
Resign = false
Handledraws = false
[Engine]
OwnBook = true
EOF
    engine_command="polyglot $out/polyglot.ini"
    banner_log="$out/polyglot.log"
    banner_pattern='Engine->Adapter: Logging initialized to tolvar-[0-9]+\.log'
    quit_pattern='Adapter->Engine: quit$'
fi

# No game may run past this many moves: xboard then adjudicates a draw. It makes the
# bound on the whole run below a real bound.
max_moves=200
bound="$(awk -v b="$base" -v m="$moves" -v i="$increment" -v g="$games" -v max="$max_moves" '
    BEGIN {
        split(b, p, ":")
        base = (b ~ /:/) ? p[1] * 60 + p[2] : b * 60
        sessions = (m > 0) ? int((max + m - 1) / m) : 1
        per_side = base * sessions + i * max
        # Both clocks, plus start-up, the pause between games and the engines saying goodbye.
        printf "%d\n", g * (2 * per_side + 15) + 60
    }')"

clock=(-timeControl "$base")
if [ "$moves" -gt 0 ]; then
    clock+=(-movesPerSession "$moves")
else
    clock+=(-timeIncrement "$increment")
fi
if [ "$ponder" = on ]; then pondering=-ponder; else pondering=-xponder; fi
variant_args=() variant_text=""
if [ "$variant" != normal ]; then
    variant_args=(-variant "$variant")
    variant_text=", variant $variant"
fi
smp=()
if [ -n "$cores" ]; then
    is_count "$cores" || bad_usage "--cores must be a number: $cores"
    smp=(-smpCores "$cores")
fi

xboard_args=(
    -matchGames "$games" "${variant_args[@]}"
    -fcp "$engine_command" -fd "$engine_dir" -fn Tolvar
    -scp "$peer" -sd "$peer_dir" -sn "$peer_name" "${peer_option_words[@]}"
    "${clock[@]}" "$pondering" "${smp[@]}"
    -loadGameFile "$out/openings.pgn" -loadGameIndex -2 -rewindIndex "$opening_count"
    -adjudicateDrawMoves "$max_moves"
    -autoCallFlag true -testClaims true -matchPause 1000
    -popupExitMessage false -saveSettingsOnExit false -noGUI -soundProgram "" -timeDelay 0
    -saveGameFile "$out/games.pgn" -debugMode true -nameOfDebugFile "$out/debug.log"
)

clock_text="$base"
if [ "$moves" -gt 0 ]; then clock_text="$moves moves in $base"; else clock_text="$base + $increment s"; fi
echo "run_match: $games games against $peer_name ($peer) at $clock_text, pondering $ponder${cores:+, cores $cores}${variant_text}, output in $out (bound ${bound}s)"

# xboard can wait for ever: on a pop-up it cannot show (an engine that failed to start),
# or for a "pong" that never comes. It writes its debug log all the time while it plays:
# some output at least once a move, and a flag falls within the time left on a clock,
# which time saved in one session can take to twice the base. So a log that has not
# grown for longer means it is stuck.
stall_limit="${MATCH_STALL_LIMIT:-$(awk -v b="$base" -v i="$increment" 'BEGIN {
    split(b, p, ":"); printf "%d\n", 2 * ((b ~ /:/) ? p[1] * 60 + p[2] : b * 60) + i + 30 }')}"
is_count "$stall_limit" || bad_usage "MATCH_STALL_LIMIT must be seconds: $stall_limit"

# What the watch over the running match found, one line each: game, kind, text.
watch_file="$out/watch.tsv"
: >"$watch_file"
runner=""
stop_runner() {
    # timeout passes the signal on to everything it started: X server, xboard, engines.
    if [ -n "$runner" ]; then kill -TERM "$runner" 2>/dev/null || true; fi
}
trap stop_runner EXIT
trap 'stop_runner; exit 130' INT
trap 'stop_runner; exit 143' TERM

count_lines() { grep -a -c -E "$1" "$2" 2>/dev/null || true; }
note() { printf '%s\t%s\t%s\n' "$(count_lines '^New game \(' "$out/debug.log")" "$1" "$2" >>"$watch_file"; }
process_dead() {
    local state
    state="$(sed 's/^.*) //' "/proc/$1/stat" 2>/dev/null | cut -c1)" || true
    [ -z "$state" ] || [ "$state" = Z ] || [ "$state" = X ]
}

# A sanitizer's report files, each noted once as a crash in the game under way when it
# is first seen.
declare -A reported=()
note_sanitizer_reports() {
    local report
    for report in "$out"/sanitizer-report.*; do
        [ -f "$report" ] && [ -z "${reported[$report]:-}" ] || continue
        reported[$report]=1
        note crash "sanitizer report $(basename "$report"): $(grep -a -m1 -E 'WARNING|ERROR' "$report" | head -c 200)"
    done
}

# Watches the match while it runs. Our engine's processes, known by the log file each
# names in its banner, must each be sent "quit" before they end: xboard itself notices a
# dead engine only when it next writes to it, and not at all at the end of the match.
watch_match() {
    local -A ordinal=() alive=() peer_quits_seen=()
    local engines=0 quiet=0 size=0 last_size=-1 pid quits link
    while kill -0 "$runner" 2>/dev/null; do
        sleep 1
        note_sanitizer_reports
        while read -r pid; do
            if [ -z "${ordinal[$pid]:-}" ]; then
                engines=$((engines + 1))
                ordinal[$pid]=$engines
                alive[$pid]=1
            fi
        done < <(grep -a -o -E "$banner_pattern" "$banner_log" 2>/dev/null |
            sed 's/.*tolvar-\([0-9]*\)\.log$/\1/')
        # The peer's processes are known by their working directory; one that ends
        # before xboard has told it to quit has crashed, though xboard would only see it
        # as a loss on time.
        for link in /proc/[0-9]*/cwd; do
            [ "$link" -ef "$peer_dir" ] || continue
            pid="${link#/proc/}"
            pid="${pid%/cwd}"
            if [ -z "${peer_quits_seen[$pid]:-}" ]; then
                peer_quits_seen[$pid]="$(count_lines '^[0-9]+ >second ?: quit$' "$out/debug.log")"
            fi
        done
        for pid in "${!peer_quits_seen[@]}"; do
            process_dead "$pid" || continue
            quits="$(count_lines '^[0-9]+ >second ?: quit$' "$out/debug.log")"
            if [ "$quits" -le "${peer_quits_seen[$pid]}" ]; then
                note peer_crash "process $pid ended before it was told to quit"
            fi
            unset "peer_quits_seen[$pid]"
        done
        for pid in "${!alive[@]}"; do
            process_dead "$pid" || continue
            unset "alive[$pid]"
            quits="$(count_lines "$quit_pattern" "$banner_log")"
            if [ "$quits" -lt "${ordinal[$pid]}" ]; then
                note crash "process $pid ended before it was told to quit"
            fi
        done
        # The message is read from xboard's output after the run.
        if grep -q 'Failed to start' "$out/xboard.out" 2>/dev/null; then
            sleep 2
            stop_runner
            break
        fi
        size="$(stat -c %s "$out/debug.log" 2>/dev/null || echo 0)"
        if [ "$size" = "$last_size" ]; then quiet=$((quiet + 1)); else quiet=0; fi
        last_size="$size"
        if [ "$quiet" -ge "$stall_limit" ]; then
            note stall "xboard stuck: its debug log did not grow for ${quiet}s (last line: $(tail -n1 "$out/debug.log" 2>/dev/null))"
            stop_runner
            break
        fi
    done
}

# xvfb-run -a picks a free display, but two runs that start together can pick the same
# one; the loser's server fails to start, and then a retry on another number helps.
xboard_status=0
for attempt in 1 2 3; do
    xboard_status=0
    # A simple command, so that $! is timeout itself and not a shell around it.
    timeout --kill-after=10 "$bound" env -C "$out/xboard-home" HOME="$out/xboard-home" \
        xvfb-run -a -n $((100 + RANDOM % 800)) -e "$out/xvfb.log" \
        xboard "${xboard_args[@]}" </dev/null >"$out/xboard.out" 2>&1 &
    runner=$!
    watch_match
    wait "$runner" || xboard_status=$?
    runner=""
    note_sanitizer_reports
    grep -q 'Xvfb failed to start' "$out/xboard.out" || break
    : >"$watch_file"
    reported=()
    sleep $((attempt * 2))
done

# Our engine's log files, named in its banner, go next to the PGN.
if [ -f "$banner_log" ]; then
    { grep -a -o -E "$banner_pattern" "$banner_log" || true; } | sed 's/.*\(tolvar-[0-9]*\.log\)$/\1/' |
        while read -r log; do
            if [ -f "$engine_dir/$log" ]; then mv "$engine_dir/$log" "$out/"; fi
        done
fi

faults=()
fault() { faults+=("$1"); }

stalled="$(awk -F'\t' '$2 == "stall" { print $3; exit }' "$watch_file")"
case "$xboard_status" in
    0) ;;
    124 | 137) fault "xboard did not finish within ${bound}s" ;;
    *)
        if [ -n "$stalled" ]; then
            fault "$stalled"
        elif ! grep -q 'Failed to start' "$out/xboard.out"; then
            fault "xboard exited with status $xboard_status: $(grep -v '^xboard: Match' "$out/xboard.out" | head -1 || true)"
        fi ;;
esac

# One record per game: round, White, Black, result and the comment that gives the reason.
games_file="$out/games.tsv"
: >"$games_file"
if [ -f "$out/games.pgn" ]; then
    awk '
        function flush() {
            if (!started) return
            reason = ""
            if (match(moves, /\{[^{}]*\}[ \t]*(1-0|0-1|1\/2-1\/2|\*)[ \t]*$/)) {
                reason = substr(moves, RSTART + 1, RLENGTH)
                sub(/\}[^}]*$/, "", reason)
            }
            result = moves
            sub(/[ \t]+$/, "", result)
            sub(/.*[ \t}]/, "", result)
            printf "%s\t%s\t%s\t%s\t%s\n", round, white, black, result, reason
        }
        function tag(line) { sub(/^[^"]*"/, "", line); sub(/"\][ \t]*$/, "", line); return line }
        /^\[Event / { flush(); started = 1; moves = ""; round = white = black = "?"; next }
        /^\[Round / { round = tag($0); next }
        /^\[White / { white = tag($0); next }
        /^\[Black / { black = tag($0); next }
        /^\[/ { next }
        { moves = moves " " $0 }
        END { flush() }' "$out/games.pgn" >"$games_file"
fi

# Crash evidence by the game that was under way (0 before the first), for one side
# ("first" is ours, "second" the peer): xboard's complaints about the engine's pipes, what
# a crashing program prints on its standard error (which xboard reads with its output),
# and for ours what the watch saw.
crash_evidence() {
    local side="$1" kind
    if [ -f "$out/debug.log" ]; then
        awk -v side="$side" '
            BEGIN { tag = "^[0-9]+ <" side " ?: " }
            /^New game \([0-9]+\)/ { game = $3; gsub(/[()]/, "", game); game += 0 }
            $0 ~ ("Error (writing to|reading from) " side " chess program|" side " chess program .* exited unexpectedly") {
                printf "%d\t%s\n", game, $0
            }
            $0 ~ (tag ".*(Sanitizer|runtime error:|terminate called|Assertion .* failed|Segmentation fault|core dumped|\\*\\*\\* .* \\*\\*\\*|double free|malloc\\(\\))") {
                line = $0
                sub(tag, "", line)
                printf "%d\t%s\n", game, line
            }' "$out/debug.log"
    fi
    # xboard's own error messages give no game; they come from the last one.
    grep -a -E "Failed to start $side chess program|$side chess program .* exited unexpectedly" \
        "$out/xboard.out" 2>/dev/null |
        sed "s/^/$(count_lines '^New game \(' "$out/debug.log")\t/" || true
    if [ "$side" = first ]; then kind=crash; else kind=peer_crash; fi
    awk -F'\t' -v kind="$kind" '$2 == kind { print $1 "\t" $3 }' "$watch_file"
}
crash_file="$out/crashes.tsv"
crash_evidence first | awk -F'\t' '!($1 in seen) { seen[$1] = 1; print }' >"$crash_file"
peer_crash_file="$out/peer-crashes.tsv"
crash_evidence second | awk -F'\t' '!($1 in seen) { seen[$1] = 1; print }' >"$peer_crash_file"

# The peer's faults are reported and counted, but do not fail the match.
peer_faults=()
# A peer that is our engine too (Tolvar-...) must make no fault either.
peer_fault() {
    peer_faults+=("$1")
    if [[ "$peer_name" == Tolvar* ]]; then fault "our engine as $peer_name: $1"; fi
}
if grep -q 'Failed to start second chess program' "$out/xboard.out" 2>/dev/null; then
    fault "$peer_name did not start: $(grep -m1 'Failed to start second' "$out/xboard.out")"
fi

wins=0 draws=0 losses=0 illegal=0 forfeits=0 crashes=0 protocol=0 played=0
peer_illegal=0 peer_forfeits=0 peer_crashes=0 peer_protocol=0
while IFS=$'\t' read -r round white black result reason; do
    played=$((played + 1))
    if [ "$white" = Tolvar ]; then ours=white; elif [ "$black" = Tolvar ]; then ours=black; else ours=none; fi
    case "$result" in
        1-0) [ $ours = white ] && outcome=win || outcome=loss ;;
        0-1) [ $ours = black ] && outcome=win || outcome=loss ;;
        1/2-1/2) outcome=draw ;;
        *) outcome=unfinished ;;
    esac
    echo "run_match: game $round: Tolvar $ours, $result ${outcome}${reason:+ ($reason)}"
    crashed="$(awk -F'\t' -v g="$round" '$1 == g { print $2 }' "$crash_file")"
    if [ -z "$crashed" ] && [[ "$reason" =~ first\ chess\ program ]]; then crashed="$reason"; fi
    peer_crashed="$(awk -F'\t' -v g="$round" '$1 == g { print $2 }' "$peer_crash_file")"
    if [ -z "$peer_crashed" ] && [[ "$reason" =~ second\ chess\ program ]]; then peer_crashed="$reason"; fi
    case $outcome in
        win) wins=$((wins + 1)) ;;
        draw) draws=$((draws + 1)) ;;
        loss) losses=$((losses + 1)) ;;
        unfinished)
            # A game the peer broke off by crashing is the peer's fault alone.
            if [ -z "$peer_crashed" ] || [ -n "$crashed" ]; then fault "game $round unfinished: ${reason:-no result}"; fi ;;
    esac
    if [ -n "$peer_crashed" ]; then
        peer_crashes=$((peer_crashes + 1))
        peer_fault "game $round: $peer_name crashed: $peer_crashed${reason:+ (result: $reason)}"
    fi
    if [ -n "$crashed" ]; then
        crashes=$((crashes + 1))
        fault "game $round: our engine crashed: $crashed${reason:+ (result: $reason)}"
        continue
    fi
    # Who made the fault that ended the game: the side that lost by it.
    case $outcome in
        loss) who=ours ;;
        win) [ -z "$peer_crashed" ] && who=peer || continue ;;
        *) continue ;;
    esac
    kind=""
    shopt -s nocasematch
    if [[ "$reason" =~ (invalid|illegal)\ move ]]; then
        kind=illegal
    elif [[ "$reason" =~ wins\ on\ time ]]; then
        kind=forfeit
    elif [[ "$reason" =~ false.*claim ]]; then
        kind=claim
    fi
    shopt -u nocasematch
    case "$who:$kind" in
        ours:illegal) illegal=$((illegal + 1)); fault "game $round: illegal move by our engine: $reason" ;;
        ours:forfeit) forfeits=$((forfeits + 1)); fault "game $round: our engine lost on time: $reason" ;;
        ours:claim) protocol=$((protocol + 1)); fault "game $round: false result claim by our engine: $reason" ;;
        peer:illegal) peer_illegal=$((peer_illegal + 1)); peer_fault "game $round: illegal move by $peer_name: $reason" ;;
        peer:forfeit) peer_forfeits=$((peer_forfeits + 1)); peer_fault "game $round: $peer_name lost on time: $reason" ;;
        peer:claim) peer_protocol=$((peer_protocol + 1)); peer_fault "game $round: false result claim by $peer_name: $reason" ;;
    esac
done <"$games_file"

# A crash before the first game, or in a game that never reached the PGN.
while IFS=$'\t' read -r game text; do
    if ! awk -F'\t' -v g="$game" '$1 == g { found = 1 } END { exit !found }' "$games_file"; then
        crashes=$((crashes + 1))
        if [ "$game" = 0 ]; then where="before the first game"; else where="in game $game"; fi
        fault "our engine crashed $where: $text"
    fi
done <"$crash_file"
while IFS=$'\t' read -r game text; do
    if ! awk -F'\t' -v g="$game" '$1 == g { found = 1 } END { exit !found }' "$games_file"; then
        peer_crashes=$((peer_crashes + 1))
        if [ "$game" = 0 ]; then where="before the first game"; else where="in game $game"; fi
        peer_fault "$peer_name crashed $where: $text"
    fi
done <"$peer_crash_file"

if [ "$played" -lt "$games" ]; then
    # A match the peer's crash cut short is the peer's doing.
    if [ "$peer_crashes" -gt 0 ] && [ "$crashes" -eq 0 ]; then
        peer_fault "xboard finished $played of $games games after $peer_name crashed"
    else
        fault "xboard finished $played of $games games"
    fi
fi

# Protocol faults: what our engine says in reply to xboard, and the opening handshake;
# then the same for the peer, apart from its "unknown command" errors, which are the
# protocol's own answer to a command an engine does not support.
if [ -f "$out/debug.log" ]; then
    while IFS= read -r line; do
        protocol=$((protocol + 1))
        fault "protocol error: $line"
    done < <(awk -v peer_ours="$([[ "$peer_name" == Tolvar* ]] && echo 1 || echo 0)" '
        /^[0-9]+ <first : ([Ee]rror|[Ii]llegal move|tellusererror)/ {
            sub(/^[0-9]+ <first : /, ""); print "our engine said \"" $0 "\""; next
        }
        peer_ours && /^[0-9]+ <second : ([Ee]rror|[Ii]llegal move|tellusererror)/ {
            sub(/^[0-9]+ <second : /, ""); print "our engine as the peer said \"" $0 "\""; next
        }
        /^[0-9]+ >first : rejected / { print "xboard rejected feature " $5; next }
        /^Ignoring extra move from first/ { print "xboard: " $0; next }
        /^Ignoring move out of turn by first/ && !/gameMode 8,/ { print "xboard: " $0; next }
        /^Bad FEN received from engine/ && !/second/ { print "xboard: " $0; next }
        /^[0-9]+ >first : xboard$/ { starts++ }
        /^[0-9]+ <first : feature (.* )?done=1( |$)/ { done++ }
        END {
            if (done < starts)
                print "no \"feature done=1\" from our engine (" starts - done " of " starts " starts)"
        }' "$out/debug.log")
    while IFS= read -r line; do
        peer_protocol=$((peer_protocol + 1))
        peer_fault "protocol error of $peer_name: $line"
    done < <(awk '
        # Some answer a command they lack with "Illegal move: WORD"; a move has a digit
        # or is castling.
        /^[0-9]+ <second ?: Illegal move: [A-Za-z]+$/ && !/: O-O/ { next }
        /^[0-9]+ <second ?: ([Ee]rror|[Ii]llegal move|tellusererror)/ && !/[Uu]nknown command/ {
            sub(/^[0-9]+ <second ?: /, ""); print "it said \"" $0 "\""; next
        }
        /^[0-9]+ >second ?: rejected / { print "xboard rejected feature " $5; next }
        /^Ignoring extra move from second/ { print "xboard: " $0; next }
        /^Ignoring move out of turn by second/ && !/gameMode 8,/ { print "xboard: " $0; next }' "$out/debug.log")
else
    fault "xboard wrote no debug log"
fi

# With --uci, our engine's own complaints about what polyglot sent it.
if [ "$uci" = on ] && [ -f "$banner_log" ]; then
    while IFS= read -r line; do
        protocol=$((protocol + 1))
        fault "protocol error: our engine said \"$line\" to polyglot"
    done < <(grep -a -o -E 'Engine->Adapter: info string (illegal|unknown|position|the engine thread|no hash).*' \
        "$banner_log" | sed 's/^Engine->Adapter: //' || true)
fi

summary="games $played, wins $wins, draws $draws, losses $losses, illegal moves $illegal"
summary+=", time forfeits $forfeits, crashes $crashes, protocol errors $protocol"
score="$(awk -v w="$wins" -v d="$draws" 'BEGIN { printf "%.1f", w + d / 2 }')"
echo "run_match: summary: $summary"
echo "run_match: score: Tolvar $score of $played against $peer_name"
if [ ${#peer_faults[@]} -gt 0 ]; then
    echo "run_match: $peer_name: illegal moves $peer_illegal, time forfeits $peer_forfeits, crashes $peer_crashes, protocol errors $peer_protocol (not ours)"
    shown=0
    for f in "${peer_faults[@]}"; do
        shown=$((shown + 1))
        if [ $shown -gt 10 ]; then
            echo "run_match: peer fault: ... and $((${#peer_faults[@]} - 10)) more"
            break
        fi
        echo "run_match: peer fault: $f"
    done
fi
# The figures for scripts that run many matches.
printf 'played	wins	draws	losses	illegal	forfeits	crashes	protocol	other	peer_illegal	peer_forfeits	peer_crashes	peer_protocol
%s	%s	%s	%s	%s	%s	%s	%s	%s	%s	%s	%s	%s
'     "$played" "$wins" "$draws" "$losses" "$illegal" "$forfeits" "$crashes" "$protocol"     "$((${#faults[@]} - illegal - forfeits - crashes - protocol))"     "$peer_illegal" "$peer_forfeits" "$peer_crashes" "$peer_protocol" >"$out/summary.tsv"

if [ ${#faults[@]} -gt 0 ]; then
    shown=0
    for f in "${faults[@]}"; do
        shown=$((shown + 1))
        if [ $shown -gt 20 ]; then
            echo "run_match: FAIL: ... and $((${#faults[@]} - 20)) more faults (see $out/debug.log)" >&2
            break
        fi
        echo "run_match: FAIL: $f" >&2
    done
    exit 1
fi
echo "run_match: passed"
exit 0
}
