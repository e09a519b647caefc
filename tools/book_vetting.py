#!/usr/bin/env python3
"""Grows, vets and mends the opening books' move text with a UCI engine (Debian's stockfish).

  book_vetting.py generate SEEDS OUT     extends every seed line with the engine's best moves
                                         and branches into its near-best alternatives
  book_vetting.py vet REPORT TB MAIN [--mend] [--coverage] [--depth 18] [--workers 3]
                                         checks every move the book plays against the
                                         engine's best move and writes the report; exits 1
                                         when a move fails
  book_vetting.py fill TB MAIN           answers the opponent's unanswered first and
                                         second moves (tournament book) and its deviations
                                         from the repertoire (main book) with new lines

Legality, SAN and the piece placements come from book_lines (our rules code), so the engine
is asked only for scores and moves.

The per-move rule. The engine plays the first playable candidate that the book offers at a
position (the tournament book first, the main book when the tournament book has none), and
the lookup knows a position by its piece placement and side to move. Every such position
that a book line reaches is checked: the engine's best move and its score at the depth, and
the score of the book's move searched alone at the same depth (`go depth D searchmoves M`).
The move fails when it scores more than 80 centipawns below the best. --mend marks a failing
move with '?' in every line (the line stays, so the opponent's move is still answered, but
the book no longer offers it) and, where the book's side reaches that position by its own
book moves and no other candidate is left, adds a line with the engine's best move. Rerun
vet until nothing fails.

Coverage, for each colour the tournament book plays: every legal first move of the
opponent, and every second move within 50 centipawns of the best after the opponent's
first moves within 50 centipawns of the best (with the book's answer between them); a move
is answered when the book has a move for the position after it.

Results are kept in a cache (by default build/book_vetting_cache.json), so that a rerun
searches only positions it has not seen.

Rebuilding the books' text:
  book_vetting.py generate --depth 12 tools/book_seeds.txt data/super.txt
  book_vetting.py fill data/tbclassc.txt data/super.txt
  book_vetting.py vet --mend --coverage data/book_vetting.txt data/tbclassc.txt data/super.txt
"""
import argparse
import json
import os
import queue
import re
import subprocess
import sys
import threading

HERE = os.path.dirname(os.path.abspath(__file__))
LIMIT_CP = -50           # generate: the lowest score a grown line may end on
MOVE_LOSS_LIMIT_CP = 80  # vet: a book move may score this much below the best move
NEAR_BEST_CP = 50        # coverage: the opponent's moves that count
MATE_CP = 10000


class Uci:
    def __init__(self, path, hash_mb=64):
        self.proc = subprocess.Popen([path], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     text=True, bufsize=1)
        self.send("uci")
        self.wait("uciok")
        self.send("setoption name Threads value 1")
        self.send(f"setoption name Hash value {hash_mb}")
        self.multipv = 1
        self.send("isready")
        self.wait("readyok")

    def send(self, text):
        self.proc.stdin.write(text + "\n")

    def wait(self, word):
        lines = []
        while True:
            line = self.proc.stdout.readline()
            if not line:
                raise RuntimeError("engine ended")
            lines.append(line.strip())
            if line.split() and line.split()[0] == word:
                return lines

    def analyse(self, moves, depth, multipv=1, searchmoves=None, clear=False):
        """[(score in centipawns for the side to move, move)] best first; mates as +-10000."""
        if multipv != self.multipv:
            self.send(f"setoption name MultiPV value {multipv}")
            self.multipv = multipv
        if clear:
            self.send("ucinewgame")
        self.send("isready")
        self.wait("readyok")
        self.send("position startpos moves " + " ".join(moves) if moves else "position startpos")
        self.send(f"go depth {depth}" + (" searchmoves " + " ".join(searchmoves) if searchmoves else ""))
        best = {}
        for line in self.wait("bestmove"):
            words = line.split()
            if not words or words[0] != "info" or "pv" not in words or "score" not in words:
                continue
            if int(words[words.index("depth") + 1]) != depth:
                continue
            k = int(words[words.index("multipv") + 1]) if "multipv" in words else 1
            kind, value = words[words.index("score") + 1], int(words[words.index("score") + 2])
            cp = value if kind == "cp" else (MATE_CP if value > 0 else -MATE_CP)
            best[k] = (cp, words[words.index("pv") + 1])
        return [best[k] for k in sorted(best)]

    def close(self):
        self.send("quit")
        self.proc.wait()


class Analyser:
    """Searches on several engine processes at once, with a cache of every answer."""

    def __init__(self, engine, workers, cache_path):
        self.engine, self.workers, self.cache_path = engine, workers, cache_path
        self.cache = {}
        if cache_path and os.path.exists(cache_path):
            with open(cache_path) as f:
                self.cache = json.load(f)
        self.searched = 0

    @staticmethod
    def key(moves, depth, multipv, searchmoves):
        return f"{' '.join(moves)}|{depth}|{multipv}|{' '.join(searchmoves or [])}"

    def run(self, jobs):
        """jobs: [(moves, depth, multipv, searchmoves)] -> the results in that order."""
        todo = [j for j in dict.fromkeys((tuple(m), d, k, tuple(s or ())) for m, d, k, s in jobs)
                if self.key(*j) not in self.cache]
        if todo:
            work = queue.Queue()
            for job in todo:
                work.put(job)
            lock = threading.Lock()
            failure = []

            def worker():
                try:
                    uci = Uci(self.engine)
                except OSError as error:
                    failure.append(error)
                    return
                while True:
                    try:
                        moves, depth, multipv, searchmoves = work.get_nowait()
                    except queue.Empty:
                        break
                    found = uci.analyse(list(moves), depth, multipv, list(searchmoves) or None)
                    with lock:
                        self.cache[self.key(moves, depth, multipv, searchmoves)] = found
                        self.searched += 1
                        if self.searched % 200 == 0:
                            print(f"  {self.searched} searches", file=sys.stderr, flush=True)
                            self.save()
                uci.close()

            threads = [threading.Thread(target=worker) for _ in range(min(self.workers, len(todo)))]
            for t in threads:
                t.start()
            for t in threads:
                t.join()
            if failure:
                sys.exit(f"cannot start {self.engine}: {failure[0]}")
            self.save()
        return [self.cache[self.key(m, d, k, s)] for m, d, k, s in jobs]

    def save(self):
        if self.cache_path:
            os.makedirs(os.path.dirname(os.path.abspath(self.cache_path)), exist_ok=True)
            with open(self.cache_path + ".tmp", "w") as f:
                json.dump(self.cache, f)
            os.replace(self.cache_path + ".tmp", self.cache_path)


def book_lines_tool(build):
    return os.path.join(build, "book_lines")


def read_lines(build, path):
    """Rows (location, moves, playable marks, placements) of a book text; exits on errors."""
    run = subprocess.run([book_lines_tool(build), "check", path], capture_output=True, text=True)
    if run.returncode != 0:
        sys.stderr.write(run.stderr)
        sys.exit(f"{path}: not a valid book text")
    rows = []
    for row in run.stdout.splitlines():
        location, moves, marks, placements = row.split("\t")
        rows.append((location, moves.split(), [m == "1" for m in marks], placements.split(",")))
    return rows


def to_san(build, lines):
    run = subprocess.run([book_lines_tool(build), "san"], input="".join(" ".join(l) + "\n" for l in lines),
                         capture_output=True, text=True)
    if run.returncode != 0:
        sys.exit(run.stderr)
    return run.stdout.splitlines()


def legal_moves(build, lines):
    """The legal moves (coordinates) after each line of coordinate moves."""
    run = subprocess.run([book_lines_tool(build), "moves"], input="".join(" ".join(l) + "\n" for l in lines),
                         capture_output=True, text=True)
    if run.returncode != 0:
        sys.exit(run.stderr)
    return [row.split() for row in run.stdout.split("\n")[:len(lines)]]


def tree_order(rows):
    """The rows in the order the compiled book holds them: depth first, children in the
    order the text first gives them."""
    first_seen = {}
    for n, (_, moves, _, _) in enumerate(rows):
        for d in range(1, len(moves) + 1):
            first_seen.setdefault(tuple(moves[:d]), n)
    return sorted(rows, key=lambda r: [first_seen[tuple(r[1][:d])] for d in range(1, len(r[1]) + 1)])


def first_choices(rows):
    """{(placement, side): (move, path)} the book's first playable candidate, as the lookup
    finds it (each line replayed to the first ply whose placement matches), with the first
    path of moves that reaches it."""
    choice = {}
    for _, moves, marks, placements in tree_order(rows):
        seen = set()
        for j, placement in enumerate(placements):
            if placement in seen:
                continue
            seen.add(placement)
            key = (placement, j % 2)
            if key not in choice and marks[j]:
                choice[key] = (moves[j], tuple(moves[:j]))
    return choice


def book_choices(tb_rows, main_rows):
    """What the engine plays: the tournament book's choice, else the main book's, with the
    book that gives it."""
    combined = {k: v + ("main",) for k, v in first_choices(main_rows).items()}
    combined.update({k: v + ("tournament",) for k, v in first_choices(tb_rows).items()})
    return combined


def reached_by_own_moves(rows_list, choice):
    """The positions whose side to move got there playing only the book's choices."""
    reached = set()
    for rows in rows_list:
        for _, moves, _, placements in rows:
            own_ok = [True, True]
            seen = set()
            for j, placement in enumerate(placements):
                side = j % 2
                if placement not in seen and own_ok[side]:
                    reached.add((placement, side))
                seen.add(placement)
                picked = choice.get((placement, side))
                if not picked or picked[0] != moves[j]:
                    own_ok[side] = False
    return reached


def check_moves(choice, results, limit=MOVE_LOSS_LIMIT_CP):
    """The per-move check. results: {key: (best_cp, best_move, move_cp)} for the keys of
    choice, scores for the side to move. Returns [(key, loss)] of every position checked."""
    checked = []
    for key, (move, _path, _book) in choice.items():
        best_cp, best_move, move_cp = results[key]
        loss = 0 if move == best_move else max(0, best_cp - move_cp)
        checked.append((key, loss))
    return checked


def evaluate_choices(analyser, choice, depth):
    """{key: (best_cp, best_move, move_cp)} for every position of choice."""
    # The tournament book first, each book in its tree order, so that a cut-short run has
    # searched what matters most.
    keys = sorted(choice, key=lambda k: (choice[k][2] != "tournament", choice[k][1]))
    best = analyser.run([(choice[k][1], depth, 1, None) for k in keys])
    results = {}
    second = []
    for k, found in zip(keys, best):
        cp, move = found[0] if found else (0, None)
        results[k] = (cp, move, cp)
        # No move from the engine (mate or stalemate): nothing to compare.
        if move is not None and move != choice[k][0]:
            second.append(k)
    alone = analyser.run([(choice[k][1], depth, 1, [choice[k][0]]) for k in second])
    for k, found in zip(second, alone):
        cp, move = results[k][:2]
        results[k] = (cp, move, found[0][0] if found else -MATE_CP)
    return results


def san_texts(build, paths_and_moves):
    """SAN of each (path, move): the path as numbered SAN and the move alone."""
    sans = to_san(build, [list(p) + [m] for p, m in paths_and_moves])
    out = []
    for san in sans:
        words = san.split()
        head = words[:-1]
        if head and head[-1].endswith("."):
            head = head[:-1]
        out.append((" ".join(head), words[-1]))
    return out


def coverage(analyser, build, choice, depth):
    """For each colour the tournament book plays from the start: (first moves answered,
    legal first moves, unanswered), (second moves answered, near-best second moves,
    unanswered, common first moves)."""
    start = ("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR", 0)
    results = {}
    plans = []
    if start in choice:
        plans.append(("White", [choice[start][0]]))
    plans.append(("Black", []))
    # Positions the opponent moves from first, and all its first moves.
    first_paths = [tuple(p) for _, p in plans]
    firsts = legal_moves(build, [list(p) for p in first_paths])
    near = analyser.run([(p, depth, len(m), None) for p, m in zip(first_paths, firsts)])
    all_paths = []
    for p, ms in zip(first_paths, firsts):
        all_paths += [p + (m,) for m in ms]
    keys = position_keys(build, all_paths)
    for (colour, base), ms, found in zip(plans, firsts, near):
        base = tuple(base)
        top = found[0][0] if found else 0
        common = [m for cp, m in found if cp >= top - NEAR_BEST_CP]
        answered_first = [m for m in ms if keys[base + (m,)] in choice]
        unanswered_first = [m for m in ms if keys[base + (m,)] not in choice]
        results[colour] = {"first": (answered_first, ms, unanswered_first, base), "common": common}
    # Second moves after the common first moves and the book's answer.
    second_bases = []
    for colour in results:
        base = results[colour]["first"][3]
        for m in results[colour]["common"]:
            key = keys[base + (m,)]
            if key in choice:
                second_bases.append((colour, base + (m, choice[key][0])))
    seconds = legal_moves(build, [list(p) for _, p in second_bases])
    near2 = analyser.run([(p, depth, min(len(ms), 16), None) for (_, p), ms in zip(second_bases, seconds)])
    paths2 = []
    for (_, p), found in zip(second_bases, near2):
        paths2 += [p + (m,) for _, m in found]
    keys2 = position_keys(build, paths2)
    for colour in results:
        results[colour]["second"] = ([], [], [])
    for (colour, p), found in zip(second_bases, near2):
        top = found[0][0] if found else 0
        for cp, m in found:
            if cp < top - NEAR_BEST_CP:
                continue
            entry = results[colour]["second"]
            entry[1].append(p + (m,))
            (entry[0] if keys2[p + (m,)] in choice else entry[2]).append(p + (m,))
    return results


def position_keys(build, paths):
    """{path: (placement, side)} after each path, from book_lines."""
    run = subprocess.run([book_lines_tool(build), "placements"],
                         input="".join(" ".join(p) + "\n" for p in paths), capture_output=True, text=True)
    if run.returncode != 0:
        sys.exit(run.stderr)
    rows = run.stdout.split("\n")
    return {tuple(p): (rows[i], len(p) % 2) for i, p in enumerate(paths)}


def read_books(args):
    tb_rows = read_lines(args.build, args.tournament)
    main_rows = read_lines(args.build, args.main)
    return tb_rows, main_rows


def command_vet(args):
    analyser = Analyser(args.engine, args.workers, args.cache)
    tb_rows, main_rows = read_books(args)
    choice = book_choices(tb_rows, main_rows)
    results = evaluate_choices(analyser, choice, args.depth)
    checked = check_moves(choice, results)
    reached = reached_by_own_moves([tb_rows, main_rows], choice)
    failures = [(k, loss) for k, loss in checked if loss > MOVE_LOSS_LIMIT_CP]

    order = sorted(checked, key=lambda kl: (choice[kl[0]][2] != "tournament", len(choice[kl[0]][1]),
                                            choice[kl[0]][1]))
    sans = dict(zip([k for k, _ in order],
                    san_texts(args.build, [(choice[k][1], choice[k][0]) for k, _ in order])))
    best_sans = {}
    differing = [k for k, _ in order if results[k][1] and results[k][1] != choice[k][0]]
    for k, text in zip(differing, san_texts(args.build, [(choice[k][1], results[k][1]) for k in differing])):
        best_sans[k] = text[1]

    def row(k, loss):
        head, move = sans[k]
        best = best_sans.get(k, "=")
        mark = "*" if k in reached else " "
        return f"{mark} {choice[k][2][0]} {loss:5d} {head or 'start'} : {move}  best {best} {results[k][0]:+d}"

    counts = {b: sum(1 for k in choice if choice[k][2] == b) for b in ("tournament", "main")}
    losses = sorted(checked, key=lambda kl: -kl[1])
    report = [
        "Vetting of every move the opening books play (tools/book_vetting.py vet)",
        f"Reference engine: {args.engine} at depth {args.depth}, 1 thread a process. For every",
        "position (piece placement and side to move) at which the engine would play a book move,",
        "its best move and score, and the book move's score searched alone at the same depth.",
        f"A move fails when it scores more than {MOVE_LOSS_LIMIT_CP} centipawns below the best.",
        "",
        f"positions checked: {len(checked)} ({counts['tournament']} where the tournament book answers, "
        f"{counts['main']} where the main book answers)",
        f"  reached by the book's side through its own book moves: {len(reached & set(choice))}",
        f"  book move the reference's best: {sum(1 for k, _ in checked if results[k][1] == choice[k][0])}",
        f"  losing 1 to 20 cp: {sum(1 for _, l in checked if 0 < l <= 20)}, 21 to 50: "
        f"{sum(1 for _, l in checked if 20 < l <= 50)}, 51 to 80: {sum(1 for _, l in checked if 50 < l <= 80)}",
        f"  failed (more than {MOVE_LOSS_LIMIT_CP}): {len(failures)}",
        "",
    ]
    if failures:
        report.append("Failed moves:")
        report += [row(k, l) for k, l in sorted(failures, key=lambda kl: -kl[1])]
        report.append("")
    report.append("The twenty moves that lose most:")
    report += [row(k, l) for k, l in losses[:20]]
    report.append("")
    if args.coverage:
        report += coverage_report(analyser, args, choice)
    report += ["Every position checked: '*' reached by the book's side through its own book moves,",
               "t/m the book that answers, the loss in centipawns, the line and the book move, the",
               "reference's best move ('=' the same) and its score for the side to move.", ""]
    report += [row(k, l) for k, l in order]
    with open(args.report, "w") as f:
        f.write("\n".join(report) + "\n")
    print("\n".join(report[:report.index("Every position checked: '*' reached by the book's side through its own book moves,")]))
    print(f"({analyser.searched} new searches)", file=sys.stderr)
    if args.mend and failures:
        mend(args, tb_rows, main_rows, choice, results, failures, reached, analyser)
    return 1 if failures else 0


def coverage_report(analyser, args, choice):
    cov = coverage(analyser, args.build, choice, args.depth)
    lines = [f"Coverage (reference at depth {args.depth}; near-best: within {NEAR_BEST_CP} cp of the best):"]
    for colour, c in cov.items():
        answered, legal, missing, base = c["first"]
        base_text = to_san(args.build, [list(base)])[0] if base else "the start"
        lines.append(f"  {colour} (after {base_text}): first moves answered {len(answered)} of {len(legal)}"
                     + (f"; unanswered: {' '.join(missing_sans(args.build, base, missing))}" if missing else ""))
        got, near, gaps = c["second"]
        share = 100.0 * len(got) / len(near) if near else 100.0
        lines.append(f"    common first moves: {len(c['common'])}; near-best second moves answered "
                     f"{len(got)} of {len(near)} ({share:.1f} %)")
        for text in to_san(args.build, [list(p) for p in gaps]):
            lines.append(f"      unanswered: {text}")
    lines.append("")
    return lines


def missing_sans(build, base, moves):
    return [to_san(build, [list(base) + [m]])[0].split()[-1] for m in moves]


def continuations(analyser, starts, depth):
    """[(path, plies)] -> each path extended with the engine's best moves to `plies` moves,
    all lines a move at a time so that the searches run side by side. Searched at the
    vetting's depth, a new line's moves are its best moves by the vetting's own measure."""
    lines = [list(path) for path, _ in starts]
    open_lines = [i for i, (_, plies) in enumerate(starts) if len(lines[i]) < plies]
    while open_lines:
        found = analyser.run([(tuple(lines[i]), depth, 1, None) for i in open_lines])
        still = []
        for i, f in zip(open_lines, found):
            if not f or abs(f[0][0]) >= MATE_CP or f[0][1] in ("0000", "(none)"):
                continue
            lines[i].append(f[0][1])
            if len(lines[i]) < starts[i][1]:
                still.append(i)
        open_lines = still
    return lines


def append_lines(build, path, lines, comment):
    """Appends coordinate lines to a book text in SAN, each move that the text already
    marks '?' on the same path marked again (a mark holds for every line through it)."""
    if not lines:
        return
    unoffered = {tuple(moves[:j + 1]) for _, moves, marks, _ in read_lines(build, path)
                 for j in range(len(moves)) if not marks[j]}
    with open(path, "a") as f:
        f.write(f"# ---- {comment}\n")
        for line, san in zip(lines, to_san(build, lines)):
            tokens, k = san.split(), 0
            for i, t in enumerate(tokens):
                if t.endswith("."):
                    continue
                if tuple(line[:k + 1]) in unoffered:
                    tokens[i] = t + "?"
                k += 1
            f.write(" ".join(tokens) + "\n")


def mark_moves(path, rows, targets):
    """Marks with '?' the moves at the (placement, side, move) targets in every line of the
    text at path."""
    with open(path) as f:
        text = f.read().splitlines()
    for location, moves, marks, placements in rows:
        number = int(location.rsplit(":", 1)[1])
        hits = [j for j, m in enumerate(moves) if (placements[j], j % 2, m) in targets and marks[j]]
        if not hits:
            continue
        # '#' begins a comment only at the start of a word (Qxf7# keeps its mark).
        found = re.search(r"(^|\s)#", text[number - 1])
        body = text[number - 1][:found.start()] if found else text[number - 1]
        comment = text[number - 1][found.end():] if found else ""
        tokens = body.split()
        k = 0
        for i, t in enumerate(tokens):
            if t[0].isdigit() and (t.endswith(".") or "." not in t):
                continue
            if k in hits:
                tokens[i] = t + "?"
            k += 1
        text[number - 1] = " ".join(tokens) + ("   #" + comment if comment else "   # ? by vetting")
    with open(path, "w") as f:
        f.write("\n".join(text) + "\n")


def mend(args, tb_rows, main_rows, choice, results, failures, reached, analyser):
    # In both books: the main book answers where the tournament book no longer does.
    targets = {(k[0], k[1], choice[k][0]) for k, _ in failures}
    for rows, path in ((tb_rows, args.tournament), (main_rows, args.main)):
        mark_moves(path, rows, targets)
    # Where the book's own side needs an answer, the reference's best move in a new line.
    tb_rows, main_rows = read_books(args)
    new_choice = book_choices(tb_rows, main_rows)
    lines = {"tournament": [], "main": []}
    for k, _ in failures:
        if k in new_choice or k not in reached or not results[k][1]:
            continue
        path = choice[k][1]
        lines[choice[k][2]].append((tuple(path) + (results[k][1],), len(path) + 5))
    for book in lines:
        lines[book] = continuations(analyser, lines[book], args.depth)
    append_lines(args.build, args.tournament, lines["tournament"], "replacements of losing moves (vetting)")
    append_lines(args.build, args.main, lines["main"], "replacements of losing moves (vetting)")


def command_fill(args):
    """New lines: the tournament book's answers to the opponent's unanswered first moves and
    near-best second moves; main-book lines from the opponent's near-best deviations from the
    tournament repertoire (positions its book side reaches by its own moves, up to
    --deviation-plies)."""
    analyser = Analyser(args.engine, args.workers, args.cache)
    tb_rows, main_rows = read_books(args)
    choice = book_choices(tb_rows, main_rows)
    cov = coverage(analyser, args.build, choice, args.depth)
    starts = []
    for colour, c in cov.items():
        _, _, missing, base = c["first"]
        starts += [(tuple(base) + (m,), len(base) + 1 + args.plies) for m in missing]
        starts += [(p, len(p) + args.plies) for p in c["second"][2]]
    new_tb = continuations(analyser, starts, args.depth)
    append_lines(args.build, args.tournament, new_tb, "answers to the opponent's first and second moves (fill)")
    print(f"tournament book: {len(new_tb)} new lines", file=sys.stderr)
    if args.deviation_plies <= 0:
        return 0
    # The opponent's deviations: positions of the tournament repertoire where the opponent
    # is to move and the book's side got there by its own moves.
    tb_rows, main_rows = read_books(args)
    choice = book_choices(tb_rows, main_rows)
    reached = reached_by_own_moves([tb_rows], choice)
    opponent_positions = {}
    for _, moves, _, placements in tree_order(tb_rows):
        for j in range(1, min(len(moves), args.deviation_plies) + 1):
            if j >= len(placements):
                break
            own = (placements[j - 1], (j - 1) % 2)
            picked = choice.get(own)
            if own in reached and picked and picked[0] == moves[j - 1] and picked[2] == "tournament":
                opponent_positions.setdefault(tuple(moves[:j]), None)
    paths = list(opponent_positions)
    legal = legal_moves(args.build, [list(p) for p in paths])
    found = analyser.run([(p, args.fan_depth, min(len(ms), args.fan), None) for p, ms in zip(paths, legal)])
    candidates = []
    for p, f in zip(paths, found):
        top = f[0][0] if f else 0
        candidates += [p + (m,) for cp, m in f if cp >= top - NEAR_BEST_CP]
    keys = position_keys(args.build, candidates)
    starts, seen = [], set()
    for p in candidates:
        if keys[p] in choice or keys[p] in seen:
            continue
        seen.add(keys[p])
        starts.append((p, len(p) + args.deviation_line_plies))
    new_main = continuations(analyser, starts, args.depth)
    append_lines(args.build, args.main, new_main, "the opponent's deviations from the tournament repertoire (fill)")
    print(f"main book: {len(new_main)} new lines from {len(paths)} positions", file=sys.stderr)
    return 0


def command_generate(args):
    uci = Uci(args.engine)
    seeds = read_lines(args.build, args.seeds)
    out, seen = [], set()
    for location, seed, _, _ in seeds:
        frontier = [list(seed)]
        # Branch at the seed's end and the ply after it into the near-best moves.
        for fan in args.fan:
            grown = []
            for line in frontier:
                if len(line) >= args.max_plies:
                    grown.append(line)
                    continue
                found = uci.analyse(line, args.depth, fan, clear=True)
                top = found[0][0] if found else 0
                picks = [m for cp, m in found if cp >= top - args.margin and abs(cp) < 150]
                grown += [line + [m] for m in picks] or [line]
            frontier = grown
        for line in frontier:
            while len(line) < args.plies:
                found = uci.analyse(line, args.depth, 1, clear=True)
                if not found:
                    break
                line.append(found[0][1])
            key = tuple(line)
            if key not in seen:
                seen.add(key)
                out.append(line)
        print(f"{location}: {len(out)} lines", file=sys.stderr)
    uci.close()
    with open(args.out, "w") as f:
        f.write("# Main book: main lines of the common openings. Grown from the seed lines in\n"
                "# tools/book_seeds.txt by tools/book_vetting.py generate; vetted by its vet mode.\n")
        for san in to_san(args.build, out):
            f.write(san + "\n")
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--engine", default="/usr/games/stockfish")
    parser.add_argument("--build", default=os.path.join(HERE, "..", "build"))
    parser.add_argument("--cache", default=None, help="default: BUILD/book_vetting_cache.json")
    parser.add_argument("--workers", type=int, default=3, help="engine processes at once")
    sub = parser.add_subparsers(dest="command", required=True)
    gen = sub.add_parser("generate")
    gen.add_argument("seeds")
    gen.add_argument("out")
    gen.add_argument("--depth", type=int, default=10)
    gen.add_argument("--plies", type=int, default=14)
    gen.add_argument("--max-plies", type=int, default=16)
    gen.add_argument("--margin", type=int, default=35, help="centipawns behind the best move")
    gen.add_argument("--fan", type=int, nargs="*", default=[3, 2])
    gen.set_defaults(func=command_generate)
    vet = sub.add_parser("vet")
    vet.add_argument("report")
    vet.add_argument("tournament")
    vet.add_argument("main")
    vet.add_argument("--depth", type=int, default=18)
    vet.add_argument("--mend", action="store_true")
    vet.add_argument("--coverage", action="store_true")
    vet.set_defaults(func=command_vet)
    fill = sub.add_parser("fill")
    fill.add_argument("tournament")
    fill.add_argument("main")
    fill.add_argument("--depth", type=int, default=18, help="depth of the coverage searches")
    fill.add_argument("--plies", type=int, default=6, help="moves a new line goes on past the gap")
    fill.add_argument("--deviation-plies", type=int, default=6,
                      help="the opponent's deviations up to this ply become main-book lines")
    fill.add_argument("--deviation-line-plies", type=int, default=4,
                      help="moves a main-book line goes on past the deviation")
    fill.add_argument("--fan", type=int, default=8, help="opponent moves searched at each deviation")
    fill.add_argument("--fan-depth", type=int, default=14, help="depth of the deviation searches")
    fill.set_defaults(func=command_fill)
    args = parser.parse_args()
    if args.cache is None:
        args.cache = os.path.join(args.build, "book_vetting_cache.json")
    sys.exit(args.func(args))


if __name__ == "__main__":
    main()
