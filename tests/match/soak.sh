#!/usr/bin/env bash
# A soak match: many fast games between the engine and several peer engines, split over
# two clocks and pondering off and on, each part played by run_match.sh. Prints one table
# of the results and of the faults, ours apart from the peers', and fails on any of ours.
#
# Exit status: 0 when no fault of ours was seen, 1 on any (listed on stderr), 2 on a
# usage error.
set -euo pipefail
# One block, so that bash reads all of it before it runs (see run_match.sh).
{
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"

usage() {
    cat <<EOF
usage: $(basename "$0") [options]

  -n, --games N        games in all, split over peers, clocks and pondering  [SOAK_GAMES, 200]
      --peers LIST     peers, blank-separated, of fairymax phalanx sjeng     [SOAK_PEERS, all three]
  -o, --out DIR        one directory per part, and the table in summary.txt  [SOAK_OUT, build/soak]
  -e, --engine PATH    our engine                                            [SOAK_ENGINE, build/tolvar]
      --time-limit S   stop starting parts after S seconds and cut the one   [SOAK_TIME_LIMIT]
                       under way; games of a cut part are not counted
      --jobs J         parts played at the same time                         [SOAK_JOBS, 1]
      --opening-shift K  start every part K openings further on, so that a    [SOAK_OPENING_SHIFT, 0]
                       second soak plays other openings
      --cores N        search threads in every fifth part (the second, seventh  [SOAK_CORES, 2]
                       and twelfth): xboard sends "cores N"; 1 keeps all on one

The clocks are 40 moves in 10 s and a game in 5 s with 0.1 s a move; each peer plays
both, with pondering off and on. Games go to the parts two at a time (one with each
colour) in an order that reaches every peer, both clocks and both ponder settings early,
so that a short soak covers them too. Each part starts at another opening of
tests/match/openings.pgn.
Without --time-limit the whole run is still bounded: by the sum of the parts' own bounds.
EOF
}

games="${SOAK_GAMES:-200}"
peers="${SOAK_PEERS:-fairymax phalanx sjeng}"
out="${SOAK_OUT:-$root/build/soak}"
engine="${SOAK_ENGINE:-$root/build/tolvar}"
time_limit="${SOAK_TIME_LIMIT:-}"
jobs="${SOAK_JOBS:-1}"
opening_shift="${SOAK_OPENING_SHIFT:-0}"
cores="${SOAK_CORES:-2}"

bad_usage() {
    echo "soak: $1" >&2
    usage >&2
    exit 2
}
while [ $# -gt 0 ]; do
    case "$1" in
        -h | --help) usage; exit 0 ;;
        -n | --games | --peers | -o | --out | -e | --engine | --time-limit | --jobs | --opening-shift | --cores)
            [ $# -ge 2 ] || bad_usage "$1 needs a value"
            case "$1" in
                -n | --games) games="$2" ;;
                --peers) peers="$2" ;;
                -o | --out) out="$2" ;;
                -e | --engine) engine="$2" ;;
                --time-limit) time_limit="$2" ;;
                --cores) cores="$2" ;;
                --jobs) jobs="$2" ;;
                --opening-shift) opening_shift="$2" ;;
            esac
            shift 2 ;;
        *) bad_usage "unknown option $1" ;;
    esac
done
is_count() { [[ "$1" =~ ^[0-9]+$ ]]; }
is_count "$games" && [ "$games" -ge 1 ] || bad_usage "games must be a positive number: $games"
is_count "$jobs" && [ "$jobs" -ge 1 ] || bad_usage "jobs must be a positive number: $jobs"
is_count "$cores" && [ "$cores" -ge 1 ] || bad_usage "cores must be a positive number: $cores"
is_count "$opening_shift" || bad_usage "the opening shift must be a number: $opening_shift"
[ -z "$time_limit" ] || is_count "$time_limit" || bad_usage "the time limit must be seconds: $time_limit"
[ -x "$engine" ] || bad_usage "no engine at $engine (build it with make build)"
engine="$(cd "$(dirname "$engine")" && pwd)/$(basename "$engine")"

# Each peer's command line for xboard. Phalanx learns from its games into a file shared
# by every run on the machine unless told not to; the others need nothing.
peer_command() {
    case "$1" in
        fairymax) echo fairymax ;;
        phalanx) echo "phalanx -l-" ;;
        sjeng) echo sjeng ;;
        *) return 1 ;;
    esac
}
read -r -a peer_list <<<"$peers" || true
[ ${#peer_list[@]} -gt 0 ] || bad_usage "no peers"
export PATH="$PATH:/usr/games"
for peer in "${peer_list[@]}"; do
    peer_command "$peer" >/dev/null || bad_usage "unknown peer $peer (fairymax, phalanx or sjeng)"
    command -v "$peer" >/dev/null 2>&1 || bad_usage "$peer is not installed"
done

# The clocks: name, then run_match's options for it.
clock_names=(40/10s 5s+0.1)
clock_options=("--moves 40 --time 0:10" "--moves 0 --time 0:05 --increment 0.1")

# The parts, in the order that games are dealt to them. In a round of 2P parts every
# peer meets both clocks once (for an odd P the clock simply alternates); pondering goes
# off, off, on, on, ... and the second round has the other setting for each. So all 4P
# parts differ, and a short soak that reaches only the first few still covers every
# peer, both clocks and both settings.
npeers=${#peer_list[@]}
round_length=$((npeers * 2))
parts=()
for ((i = 0; i < round_length * 2; i++)); do
    p=$((i % npeers))
    if [ $((npeers % 2)) -eq 1 ]; then c=$((i % 2)); else c=$(((i / npeers) % 2)); fi
    o=$((((i % round_length) / 2 + i / round_length) % 2))
    # Threads in every fifth part from the second: they meet every peer, pondering off and
    # on, and the first falls within a short soak.
    if [ $((i % 5)) -eq 1 ]; then t="$cores"; else t=1; fi
    parts+=("$p $c $o $t")
done
nparts=${#parts[@]}

# Games dealt two at a time; an odd one goes to the first part.
declare -a part_games
for ((k = 0; k < nparts; k++)); do part_games[k]=0; done
pairs=$((games / 2))
for ((j = 0; j < pairs; j++)); do
    k=$((j % nparts))
    part_games[k]=$((part_games[k] + 2))
done
[ $((games % 2)) -eq 0 ] || part_games[0]=$((part_games[0] + 1))

opening_count="$(grep -c '^\[Event ' "$here/openings.pgn")"

mkdir -p "$out"
out="$(cd "$out" && pwd)"
rm -rf "$out"/part-* "$out/summary.txt" "$out/faults.txt"

# The bound on the whole run: the time limit, or the sum of the parts' own bounds, which
# run_match.sh works out the same way (200 moves a game at most, both clocks, 15 s a game
# and 60 s a run on top).
bound=0
for ((k = 0; k < nparts; k++)); do
    read -r p c o t <<<"${parts[k]}"
    g=${part_games[k]}
    [ "$g" -gt 0 ] || continue
    if [ "$c" -eq 0 ]; then per_side=$((10 * 5)); else per_side=$((5 + 20)); fi
    bound=$((bound + g * (2 * per_side + 15) + 60 + 30))
done
if [ -n "$time_limit" ]; then bound="$time_limit"; fi
start_time="$(date +%s)"
deadline=$((start_time + bound))

part_dir() {
    local p c o t
    read -r p c o t <<<"${parts[$1]}"
    printf '%s/part-%02d-%s-%s-ponder-%s%s' "$out" "$(($1 + 1))" "${peer_list[p]}" \
        "$(echo "${clock_names[c]}" | tr '/+' '__')" "$([ "$o" -eq 1 ] && echo on || echo off)" \
        "$([ "$t" -gt 1 ] && echo "-cores-$t")"
}

# The parts under way: the process id of each one's timeout, which passes a signal on
# to the match and everything it started.
running=()
declare -A part_of=()
stop_all() {
    local pid
    for pid in "${running[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
}
trap stop_all EXIT
trap 'stop_all; exit 130' INT
trap 'stop_all; exit 143' TERM

# Plays part k in the background.
start_part() {
    local k="$1" p c o t dir left first smp=()
    read -r p c o t <<<"${parts[k]}"
    [ "$t" -le 1 ] || smp=(--cores "$t")
    dir="$(part_dir "$k")"
    mkdir -p "$dir"
    left=$((deadline - $(date +%s)))
    first=$(((k * 7 + opening_shift) % opening_count + 1))
    # shellcheck disable=SC2086 # the clock's options are words
    timeout --kill-after=20 "$left" "$here/run_match.sh" --engine "$engine" \
        --games "${part_games[k]}" ${clock_options[c]} \
        --ponder "$([ "$o" -eq 1 ] && echo on || echo off)" --first-opening "$first" \
        --peer "$(peer_command "${peer_list[p]}")" --out "$dir" "${smp[@]}" \
        </dev/null >"$dir/run.out" 2>"$dir/run.err" &
    running+=($!)
    part_of[$!]="$k"
    echo "soak: part $((k + 1)) of $nparts: ${part_games[k]} games against ${peer_list[p]} at ${clock_names[c]}, pondering $([ "$o" -eq 1 ] && echo on || echo off)${smp[*]:+, ${t} threads}"
}

# Waits for one part to end and records its status in its directory.
wait_part() {
    local done_pid="" status=0 pid left=()
    wait -n -p done_pid "${running[@]}" || status=$?
    [ -n "$done_pid" ] || return 0
    echo "$status" >"$(part_dir "${part_of[$done_pid]}")/status.txt"
    for pid in "${running[@]}"; do [ "$pid" = "$done_pid" ] || left+=("$pid"); done
    running=("${left[@]}")
}

cut_short=""
for ((k = 0; k < nparts; k++)); do
    [ "${part_games[k]}" -gt 0 ] || continue
    while [ ${#running[@]} -ge "$jobs" ]; do wait_part; done
    if [ "$(date +%s)" -ge "$deadline" ]; then
        cut_short="the time ran out before part $((k + 1))"
        break
    fi
    start_part "$k"
done
while [ ${#running[@]} -gt 0 ]; do wait_part; done
running=()
elapsed=$(($(date +%s) - start_time))

# The table: one row a part, then the totals. A part that did not run, or was cut before
# it could count its games, shows as such.
faults=()
columns=(played wins draws losses illegal forfeits crashes protocol other
    peer_illegal peer_forfeits peer_crashes peer_protocol)
declare -A total=()
# One row of the table from an array of the columns above, named by reference.
print_row() {
    local -n figures="$2"
    printf '%s %5s %4s %4s %4s %6s | %7s %4s %5s %5s %5s | %7s %4s %5s %5s\n' "$1" "${figures[played]}" \
        "${figures[wins]}" "${figures[draws]}" "${figures[losses]}" \
        "$(awk -v w="${figures[wins]}" -v d="${figures[draws]}" 'BEGIN { printf "%.1f", w + d / 2 }')" \
        "${figures[illegal]}" "${figures[forfeits]}" "${figures[crashes]}" "${figures[protocol]}" "${figures[other]}" \
        "${figures[peer_illegal]}" "${figures[peer_forfeits]}" "${figures[peer_crashes]}" "${figures[peer_protocol]}"
}
for name in "${columns[@]}"; do total[$name]=0; done
{
    printf '%-24s %5s %4s %4s %4s %6s | %-31s | %s\n' "" "" "" "" "" "" "faults of ours" "faults of the peer"
    printf '%-9s %-7s %-6s %5s %4s %4s %4s %6s | %7s %4s %5s %5s %5s | %7s %4s %5s %5s\n' peer clock ponder \
        games W D L score illegal time crash proto other illegal time crash proto
    for ((k = 0; k < nparts; k++)); do
        [ "${part_games[k]}" -gt 0 ] || continue
        read -r p c o t <<<"${parts[k]}"
        dir="$(part_dir "$k")"
        # Pondering, and the threads where there are several: "on/2t".
        label="$(printf '%-9s %-7s %-6s' "${peer_list[p]}" "${clock_names[c]}" \
            "$([ "$o" -eq 1 ] && echo on || echo off)$([ "$t" -gt 1 ] && echo "/${t}t")")"
        status="$(cat "$dir/status.txt" 2>/dev/null || echo "not run")"
        if [ ! -f "$dir/summary.tsv" ]; then
            case "$status" in
                "not run") printf '%s %5s   (not played)\n' "$label" "${part_games[k]}" ;;
                124 | 137 | 143)
                    printf '%s %5s   (cut at the time limit)\n' "$label" "${part_games[k]}"
                    if [ -z "$time_limit" ]; then
                        faults+=("${peer_list[p]} ${clock_names[c]}: stopped at the soak's bound")
                    fi ;;
                *)
                    printf '%s %5s   (failed, status %s)\n' "$label" "${part_games[k]}" "$status"
                    faults+=("${peer_list[p]} ${clock_names[c]}: run_match failed with status $status: $(head -c 300 "$dir/run.err")") ;;
            esac
            continue
        fi
        declare -A row=()
        read -r -a values < <(sed -n 2p "$dir/summary.tsv")
        for i in "${!columns[@]}"; do
            row[${columns[i]}]="${values[i]:-0}"
            total[${columns[i]}]=$((total[${columns[i]}] + ${values[i]:-0}))
        done
        print_row "$label" row
        while IFS= read -r line; do
            faults+=("${peer_list[p]} ${clock_names[c]} ponder $([ "$o" -eq 1 ] && echo on || echo off): ${line#run_match: FAIL: }")
        done < <(grep '^run_match: FAIL: ' "$dir/run.err" || true)
        if [ "$status" != 0 ] && ! grep -q '^run_match: FAIL: ' "$dir/run.err"; then
            faults+=("${peer_list[p]} ${clock_names[c]}: run_match ended with status $status")
        fi
    done
    print_row "$(printf '%-24s' total)" total
    echo "W/D/L and score are Tolvar's; other: unfinished games, a stuck or cut match and the like"
    echo "$((total[played])) games in ${elapsed}s${cut_short:+; $cut_short}"
} >"$out/summary.txt"
cat "$out/summary.txt"

# The peers' faults, for the record: they do not fail the soak.
for ((k = 0; k < nparts; k++)); do
    dir="$(part_dir "$k")"
    [ -f "$dir/run.out" ] || continue
    grep '^run_match: peer fault: ' "$dir/run.out" | sed "s|^run_match: peer fault: |soak: peer fault ($(basename "$dir")): |" || true
done

if [ -z "$time_limit" ] && [ -n "$cut_short" ]; then faults+=("the soak did not finish within its bound of ${bound}s"); fi
if [ ${#faults[@]} -gt 0 ]; then
    printf '%s\n' "${faults[@]}" >"$out/faults.txt"
    for f in "${faults[@]}"; do echo "soak: FAIL: $f" >&2; done
    exit 1
fi
echo "soak: passed"
exit 0
}
