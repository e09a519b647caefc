#!/usr/bin/env python3
"""Grows and vets the opening books' move text with a UCI engine (Debian's stockfish).

  book_vetting.py generate SEEDS OUT     extends every seed line with the engine's best moves
                                         and branches into its near-best alternatives
  book_vetting.py vet REPORT TB MAIN [--mend]
                                         evaluates the last position of every line and writes
                                         the report; --mend rewrites failing lines in place

Legality, SAN and the piece placements come from book_lines (our rules code), so the engine
is asked only for evaluations and moves.

The vetting rule. The engine plays the first playable candidate that the book offers at a
position (the tournament book first, the main book when the tournament book has none), so
for each line we know which colours the book itself plays along it: colour C is "played"
on a line when every move of C in it is the book's first choice at that position. The line
fails when, at its last position, a played colour, or the colour that made the line's last
move, is worse than -0.5 pawns at the fixed depth. A failing line is mended by cutting it
back to its longest prefix that passes by 0.1 pawns and still has the minimum number of plies,
or dropped (turned into a comment) when there is none. Rerun vet until nothing fails.

Rebuilding the books' text:
  book_vetting.py generate --depth 12 tools/book_seeds.txt data/super.txt
  book_vetting.py vet --mend data/book_vetting.txt data/tbclassc.txt data/super.txt
"""
import argparse
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
LIMIT_CP = -50
# A mended line must clear the limit by this much, so that the next run's slightly
# different evaluations do not fail it again.
MEND_MARGIN_CP = 10


class Uci:
    def __init__(self, path, hash_mb=32):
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

    def analyse(self, moves, depth, multipv=1):
        """[(score in centipawns for the side to move, move)] best first; mates as +-10000."""
        if multipv != self.multipv:
            self.send(f"setoption name MultiPV value {multipv}")
            self.multipv = multipv
        # A cleared hash makes the score of a position the same in every run.
        self.send("ucinewgame")
        self.send("isready")
        self.wait("readyok")
        self.send("position startpos moves " + " ".join(moves) if moves else "position startpos")
        self.send(f"go depth {depth}")
        best = {}
        for line in self.wait("bestmove"):
            words = line.split()
            if not words or words[0] != "info" or "pv" not in words or "score" not in words:
                continue
            if int(words[words.index("depth") + 1]) != depth:
                continue
            k = int(words[words.index("multipv") + 1]) if "multipv" in words else 1
            kind, value = words[words.index("score") + 1], int(words[words.index("score") + 2])
            cp = value if kind == "cp" else (10000 if value > 0 else -10000)
            best[k] = (cp, words[words.index("pv") + 1])
        return [best[k] for k in sorted(best)]

    def close(self):
        self.send("quit")
        self.proc.wait()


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


def tree_order(rows):
    """The rows in the order the compiled book holds them: depth first, children in the
    order the text first gives them."""
    first_seen = {}
    for n, (_, moves, _, _) in enumerate(rows):
        for d in range(1, len(moves) + 1):
            first_seen.setdefault(tuple(moves[:d]), n)
    return sorted(rows, key=lambda r: [first_seen[tuple(r[1][:d])] for d in range(1, len(r[1]) + 1)])


def first_choices(rows):
    """{(placement, side): move} the book's first playable candidate, as the lookup finds it:
    each line is replayed to the first ply whose placement matches."""
    choice = {}
    blocked = set()
    for _, moves, marks, placements in tree_order(rows):
        seen = set()
        for j, placement in enumerate(placements):
            if placement in seen:
                continue
            seen.add(placement)
            side = j % 2
            key = (placement, side)
            if key in choice or key in blocked:
                continue
            if marks[j]:
                choice[key] = moves[j]
    return choice


def played_colours(row, choice):
    _, moves, _, placements = row
    colours = []
    for colour in (0, 1):
        if all(choice.get((placements[j], colour)) == moves[j] for j in range(colour, len(moves), 2)):
            colours.append(colour)
    return colours


def checked_colours(row, choice):
    colours = set(played_colours(row, choice))
    _, moves, marks, _ = row
    if marks[-1]:
        colours.add((len(moves) - 1) % 2)
    return sorted(colours)


def passes(score_white, colours, limit=LIMIT_CP):
    return all((score_white if c == 0 else -score_white) >= limit for c in colours)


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
                found = uci.analyse(line, args.depth, fan)
                top = found[0][0] if found else 0
                picks = [m for cp, m in found if cp >= top - args.margin and abs(cp) < 150]
                grown += [line + [m] for m in picks] or [line]
            frontier = grown
        for line in frontier:
            while len(line) < args.plies:
                found = uci.analyse(line, args.depth, 1)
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


def command_vet(args):
    uci = Uci(args.engine)
    books = [("tournament book", args.tournament, 8), ("main book", args.main, 10)]
    tb_rows = read_lines(args.build, args.tournament)
    main_rows = read_lines(args.build, args.main)
    tb_choice = first_choices(tb_rows)
    main_choice = first_choices(main_rows)
    # The main book answers only where the tournament book has nothing.
    combined = dict(main_choice)
    tb_keys = {k for k in tb_choice}
    for key in list(combined):
        if key in tb_keys:
            del combined[key]
    combined.update(tb_choice)
    cache = {}

    def evaluate(moves):
        key = tuple(moves)
        if key not in cache:
            found = uci.analyse(list(moves), args.depth)
            cp = found[0][0] if found else 0
            cache[key] = cp if len(moves) % 2 == 0 else -cp   # from White's side
        return cache[key]

    report = [f"Opening book vetting: stockfish at depth {args.depth}, 1 thread, "
              f"a line fails below {LIMIT_CP / 100:+.2f} pawns", "",
              "Rule: the book plays a colour on a line when every move of that colour in it is",
              "the book's first playable candidate at that position (the tournament book first,",
              "the main book where the tournament book has none). A line fails when, at its last",
              "position, a colour the book plays there, or the colour that made the line's last",
              "(playable) move, stands worse than the limit. A failing line is cut back to its",
              "longest prefix that passes by a margin of 0.10 with the book's minimum depth",
              "(8 plies in the tournament book, 10 in the main book), or dropped.", ""]
    for title, path, min_plies in books:
        rows = tb_rows if path == args.tournament else main_rows
        choice = tb_choice if path == args.tournament else combined
        failed, mended, dropped, details = 0, 0, 0, []
        replacement = {}
        for row in rows:
            location, moves, marks, _ = row
            colours = checked_colours(row, choice)
            score = evaluate(moves)
            if passes(score, colours):
                continue
            failed += 1
            fix = None
            for cut in range(len(moves) - 1, min_plies - 1, -1):
                sub = (location, moves[:cut], marks[:cut], row[3][:cut])
                if passes(evaluate(moves[:cut]), checked_colours(sub, choice), LIMIT_CP + MEND_MARGIN_CP):
                    fix = cut
                    break
            names = "".join("wb"[c] for c in colours)
            if fix is None:
                dropped += 1
                details.append(f"  {location}: {score / 100:+.2f} (checked {names}): dropped")
                replacement[location] = None
            else:
                mended += 1
                details.append(f"  {location}: {score / 100:+.2f} (checked {names}): cut to {fix} plies")
                replacement[location] = moves[:fix]
        report.append(f"{title} ({os.path.basename(path)}): {len(rows)} lines, {len(rows)} checked, "
                      f"{failed} failed, {mended} mended, {dropped} dropped")
        report += details
        scores = [evaluate(r[1]) for r in rows]
        lopsided = [(r[0], evaluate(r[1])) for r in rows if abs(evaluate(r[1])) >= 200]
        if lopsided:
            report.append("  last positions beyond 2 pawns (the side the book does not play there erred):")
            report += [f"    {location}: {score / 100:+.2f}" for location, score in lopsided]
        if scores:
            report.append(f"  last-position scores from White's side: min {min(scores) / 100:+.2f}, "
                          f"max {max(scores) / 100:+.2f}")
        report.append("")
        if args.mend and replacement:
            mend_file(args.build, path, replacement)
    uci.close()
    with open(args.report, "w") as f:
        f.write("\n".join(report))
    print("\n".join(report))


def mend_file(build, path, replacement):
    """Rewrites the failing lines of a text: a cut line in SAN with the old marks, a
    dropped one turned into a comment."""
    with open(path) as f:
        text = f.read().splitlines()
    by_number = {int(loc.rsplit(":", 1)[1]): moves for loc, moves in replacement.items()}
    cut = [m for m in by_number.values() if m]
    sans = iter(to_san(build, cut))
    for number in sorted(by_number):
        moves = by_number[number]
        old = text[number - 1]
        if moves is None:
            text[number - 1] = "# dropped by vetting: " + old
        else:
            # Keep the '?' marks of the moves that remain.
            old_tokens = [t for t in old.split("#")[0].split() if not t[0].isdigit()]
            new_tokens = next(sans).split()
            k = 0
            for i, t in enumerate(new_tokens):
                if t[0].isdigit():
                    continue
                if k < len(old_tokens) and old_tokens[k].endswith("?"):
                    new_tokens[i] = t + "?"
                k += 1
            text[number - 1] = " ".join(new_tokens) + "   # cut by vetting"
    with open(path, "w") as f:
        f.write("\n".join(text) + "\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--engine", default="/usr/games/stockfish")
    parser.add_argument("--build", default=os.path.join(HERE, "..", "build"))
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
    vet.add_argument("--depth", type=int, default=14)
    vet.add_argument("--mend", action="store_true")
    vet.set_defaults(func=command_vet)
    args = parser.parse_args()
    args.func(args)


if __name__ == "__main__":
    main()
