#!/usr/bin/env python3
"""The book vetting's per-move check, against a stand-in UCI engine that answers from a
table, so that no real engine is needed.

  book_vetting_test.py BUILD_DIR
"""
import json
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
VETTING = os.path.join(HERE, "..", "..", "tools", "book_vetting.py")
BUILD = None

# Answers the `go` of each position (the moves from the start) with a best move and a
# score, and `go ... searchmoves M` with M's score. Unknown positions get no move.
FAKE_ENGINE = r'''#!/usr/bin/env python3
import json, sys
table = json.load(open(sys.argv[1]))
moves = ""
for line in sys.stdin:
    words = line.split()
    if not words:
        continue
    if words[0] == "uci":
        print("id name stand-in\nuciok", flush=True)
    elif words[0] == "isready":
        print("readyok", flush=True)
    elif words[0] == "position":
        moves = " ".join(words[3:]) if "moves" in words else ""
    elif words[0] == "go":
        depth = words[words.index("depth") + 1]
        entry = table.get(moves)
        if entry is None:
            print("bestmove (none)", flush=True)
            continue
        move = words[words.index("searchmoves") + 1] if "searchmoves" in words else entry["best"]
        cp = entry["scores"][move]
        print(f"info depth {depth} score cp {cp} nodes 1 pv {move}\nbestmove {move}", flush=True)
    elif words[0] == "quit":
        break
'''

TOURNAMENT = """\
1. e4 e5 2. Nf3 Nc6 3. Bc4 Nd4 4. Nxe5   # the losing move: 4.Nxd4 is best
1. e4 e5 2. Nf3 Nc6 3. Bc4 Bc5 4. c3
1. e4 e5 2. Nf3 Nc6 3. Ng5               # a second candidate at move 3: never played
1. d4 d5 2. c4
"""
MAIN = "1. e4 c5 2. Nf3 d6 3. d4\n"

# Scores for the side to move, from the moves played.
TABLE = {
    "": {"best": "e2e4", "scores": {"e2e4": 30}},
    "e2e4": {"best": "e7e5", "scores": {"e7e5": -30}},
    "e2e4 e7e5": {"best": "g1f3", "scores": {"g1f3": 35}},
    "e2e4 e7e5 g1f3": {"best": "b8c6", "scores": {"b8c6": -35}},
    # Within the limit: 70 cp below the best passes.
    "e2e4 e7e5 g1f3 b8c6": {"best": "f1b5", "scores": {"f1b5": 40, "f1c4": -30, "f3g5": -200}},
    "e2e4 e7e5 g1f3 b8c6 f1c4": {"best": "f8c5", "scores": {"f8c5": -30, "c6d4": -60}},
    "e2e4 e7e5 g1f3 b8c6 f1c4 c6d4": {"best": "f3d4", "scores": {"f3d4": 60, "f3e5": -150}},
    "e2e4 e7e5 g1f3 b8c6 f1c4 c6d4 f3d4": {"best": "e5d4", "scores": {"e5d4": -60}},
    "e2e4 e7e5 g1f3 b8c6 f1c4 f8c5": {"best": "c2c3", "scores": {"c2c3": 30}},
    "d2d4": {"best": "d7d5", "scores": {"d7d5": -25}},
    "d2d4 d7d5": {"best": "c2c4", "scores": {"c2c4": 25}},
    # The main book answers where the tournament book has nothing.
    "e2e4 c7c5": {"best": "g1f3", "scores": {"g1f3": 40}},
    "e2e4 c7c5 g1f3": {"best": "d7d6", "scores": {"d7d6": -40}},
    "e2e4 c7c5 g1f3 d7d6": {"best": "d2d4", "scores": {"d2d4": 40}},
}


class PerMoveCheck(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        d = self.dir.name
        self.engine = os.path.join(d, "engine")
        with open(self.engine, "w") as f:
            f.write(FAKE_ENGINE.replace("sys.argv[1]", repr(os.path.join(d, "table.json"))))
        os.chmod(self.engine, 0o755)
        with open(os.path.join(d, "table.json"), "w") as f:
            json.dump(TABLE, f)
        self.tournament, self.main = os.path.join(d, "tb.txt"), os.path.join(d, "main.txt")
        with open(self.tournament, "w") as f:
            f.write(TOURNAMENT)
        with open(self.main, "w") as f:
            f.write(MAIN)
        self.report = os.path.join(d, "report.txt")

    def tearDown(self):
        self.dir.cleanup()

    def vet(self, *options):
        run = subprocess.run([sys.executable, VETTING, "--engine", self.engine, "--build", BUILD,
                              "--cache", os.path.join(self.dir.name, "cache.json"), "--workers", "2",
                              "vet", "--depth", "18", *options, self.report, self.tournament, self.main],
                             capture_output=True, text=True)
        self.assertTrue(os.path.exists(self.report), run.stderr)
        with open(self.report) as f:
            return run.returncode, f.read()

    def test_the_losing_move_fails_and_only_it(self):
        status, report = self.vet()
        self.assertEqual(status, 1, report)
        self.assertIn("failed (more than 80): 1\n", report)
        failed = report.split("Failed moves:\n")[1].split("\n\n")[0].splitlines()
        self.assertEqual(len(failed), 1, failed)
        self.assertRegex(failed[0], r"^\* t +210 1\. e4 e5 2\. Nf3 Nc6 3\. Bc4 Nd4 : Nxe5 +best Nxd4 \+60$")
        # Every position the book plays from is listed, the main book's answers too; a
        # second candidate is not asked (the engine never plays it).
        self.assertIn("positions checked: 13 (10 where the tournament book answers, 3 where", report)
        self.assertRegex(report, r"\n\* t +70 1\. e4 e5 2\. Nf3 Nc6 : Bc4 +best Bb5 \+40")
        self.assertRegex(report, r"\n\* m +0 1\. e4 c5 2\. Nf3 d6 : d4 +best = \+40")
        self.assertNotIn("Ng5", report)

    def test_mending_marks_the_move_and_adds_the_best_one(self):
        status, _ = self.vet("--mend")
        self.assertEqual(status, 1)
        with open(self.tournament) as f:
            text = f.read()
        self.assertIn("4. Nxe5?", text)
        self.assertIn("4. Nxd4 exd4", text)   # the replacement line, the engine's moves
        status, report = self.vet()
        self.assertEqual(status, 0, report)
        self.assertIn("failed (more than 80): 0\n", report)
        self.assertRegex(report, r"\n\* t +0 1\. e4 e5 2\. Nf3 Nc6 3\. Bc4 Nd4 : Nxd4 +best = \+60")


if __name__ == "__main__":
    BUILD = os.path.abspath(sys.argv.pop(1))
    unittest.main()
