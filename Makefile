# Thin wrapper over CMake: `make run` builds Release and starts the engine in build/,
# `make test` builds and runs the whole suite.
BUILD      ?= build
SAN_BUILD  ?= build-sanitize
TSAN_BUILD ?= build-tsan
FUZZ_BUILD ?= build-fuzz
EXE_BUILD  ?= build-exe
PGO_BUILD  ?= build-pgo
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)

MATCH      = tests/match/run_match.sh --engine $(BUILD)/tolvar
# Pondering in the second run of `make match`.
MATCH_PONDER ?= on

# Fuzzing: `make fuzz` runs each target for FUZZ_SECONDS, keeping what it finds in
# $(FUZZ_BUILD)/corpus/<target>; `make fuzz-smoke` runs each for FUZZ_SMOKE_SECONDS from
# the committed corpus alone. Crashes, leaks, time-outs and sanitizer reports end either
# with a failure and leave the input in $(FUZZ_BUILD)/findings/.
FUZZ_TARGETS       ?= fen notation command_loop uci_loop configuration book pgn
FUZZ_SECONDS       ?= 600
FUZZ_SMOKE_SECONDS ?= 60
FUZZ_OPTIONS       ?= -timeout=10 -rss_limit_mb=2048 -close_fd_mask=1 -print_final_stats=1
# fuzz_run(target, new-inputs directory, seconds)
fuzz_run = mkdir -p $(2) $(FUZZ_BUILD)/findings && \
	dict=; [ -f tests/fuzz/$(1).dict ] && dict=-dict=$(CURDIR)/tests/fuzz/$(1).dict; \
	echo "fuzz $(1): $(3) s, log in $(FUZZ_BUILD)/$(1).fuzz-log"; \
	$(FUZZ_BUILD)/$(1)_fuzz $(2) $(CURDIR)/tests/fuzz/corpus/$(1) $$dict $(FUZZ_OPTIONS) \
	    -max_total_time=$(3) -artifact_prefix=$(FUZZ_BUILD)/findings/$(1)- \
	    >$(FUZZ_BUILD)/$(1).fuzz-log 2>&1 || { tail -n 80 $(FUZZ_BUILD)/$(1).fuzz-log; exit 1; }; \
	grep -E '^(Done|stat::number_of_executed_units)' $(FUZZ_BUILD)/$(1).fuzz-log | tail -n 1

.PHONY: all exe build profile-build run test test-sanitize test-tsan match-tsan bench bench-threads match match-uci match-960 match-check strength strength-threads \
	soak soak-short fuzz-build fuzz fuzz-smoke format clean

# The profile-guided engine: built instrumented, trained on `tolvar bench` (run where no
# data files are, as the benchmark needs none), then built again from the counts.
# PGO_LTO=ON adds link-time optimisation. Neither pays on this engine (the README has the
# figures), so `make run` and `make EXE=` keep the plain Release build.
PGO_LTO ?= OFF
# profile_build(build directory, targets)
profile_build = \
	cmake -S . -B $(1) -DCMAKE_BUILD_TYPE=Release -DTOLVAR_TESTS=OFF -DTOLVAR_PGO=generate \
	    -DTOLVAR_LTO=$(PGO_LTO) $(CMAKE_FLAGS) && \
	cmake --build $(1) -j $(JOBS) --target $(2) && \
	find $(1) -name '*.gcda' -delete && \
	rm -rf $(1)/training && mkdir -p $(1)/training && \
	echo "profile-build: training run (tolvar bench, instrumented)" && \
	(cd $(1)/training && ../tolvar bench >bench.out) && tail -n 1 $(1)/training/bench.out && \
	cmake -S . -B $(1) -DTOLVAR_PGO=use && \
	cmake --build $(1) -j $(JOBS) --target $(2)

# `make EXE=PATH` (as distributed testers call it): the engine alone, Release, at PATH.
ifdef EXE
all: exe
else
all: build
endif

exe:
	cmake -S . -B $(EXE_BUILD) -DCMAKE_BUILD_TYPE=Release -DTOLVAR_TESTS=OFF $(CMAKE_FLAGS)
	cmake --build $(EXE_BUILD) -j $(JOBS) --target tolvar
	cp $(EXE_BUILD)/tolvar $(EXE)

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

# The engine and its data files in $(PGO_BUILD), profile-guided.
profile-build:
	$(call profile_build,$(PGO_BUILD),tolvar data_files)

run: build
	cd $(BUILD) && exec ./tolvar

test: build
	rm -f $(BUILD)/test-work/tolvar-*.log $(BUILD)/bench-work/tolvar-*.log
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-sanitize:
	cmake -S . -B $(SAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DTOLVAR_SANITIZE=ON $(CMAKE_FLAGS)
	cmake --build $(SAN_BUILD) -j $(JOBS)
	rm -f $(SAN_BUILD)/test-work/tolvar-*.log
	cd $(SAN_BUILD) && ctest --output-on-failure -j $(JOBS) -L fast

# The whole fast label built with ThreadSanitizer, so that no test that starts a thread
# is left out (about 3.5 minutes on two cores, build included): any report ends the
# engine with status 66, which the protocol tests see as a failed exit, and fails a unit
# test.
test-tsan:
	cmake -S . -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVAR_TSAN=ON $(CMAKE_FLAGS)
	cmake --build $(TSAN_BUILD) -j $(JOBS)
	rm -f $(TSAN_BUILD)/test-work/tolvar-*.log
	cd $(TSAN_BUILD) && TSAN_OPTIONS="halt_on_error=1 exitcode=66 $(TSAN_OPTIONS)" \
	    setarch $$(uname -m) -R ctest --output-on-failure -j $(JOBS) -L fast

# Two games with pondering and two search threads against Fairy-Max, our engine built
# with ThreadSanitizer. A report ends the engine (status 66) and is written to the
# match's directory, where the match script finds it even when xboard hides the engine's
# standard error.
TSAN_MATCH_OUT = $(abspath $(TSAN_BUILD))/match/tsan
match-tsan:
	cmake -S . -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVAR_TSAN=ON $(CMAKE_FLAGS)
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target tolvar data_files
	TSAN_OPTIONS="halt_on_error=1 exitcode=66 log_path=$(TSAN_MATCH_OUT)/sanitizer-report $(TSAN_OPTIONS)" \
	    setarch $$(uname -m) -R tests/match/run_match.sh --engine $(TSAN_BUILD)/tolvar \
	    --games 2 --moves 40 --time 0:30 --ponder on --cores 2 --first-opening 5 --out $(TSAN_MATCH_OUT)

fuzz-build:
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVAR_FUZZ=ON \
	    -DCMAKE_CXX_COMPILER=clang++ $(CMAKE_FLAGS)
	cmake --build $(FUZZ_BUILD) -j $(JOBS)

fuzz: fuzz-build
	@set -e; for t in $(FUZZ_TARGETS); do \
	    $(call fuzz_run,$${t},$(abspath $(FUZZ_BUILD))/corpus/$${t},$(FUZZ_SECONDS)); \
	done

# New inputs go to a scratch directory emptied first, never into the committed corpus.
fuzz-smoke: fuzz-build
	@set -e; for t in $(FUZZ_TARGETS); do \
	    rm -rf $(FUZZ_BUILD)/smoke/$$t; \
	    $(call fuzz_run,$${t},$(abspath $(FUZZ_BUILD))/smoke/$${t},$(FUZZ_SMOKE_SECONDS)); \
	done

bench: build
	cd $(BUILD) && ./perft_bench && ./search_bench

# The parallel search: nodes per second and time to depth at 1, 2, 4 and 8 threads.
# BENCH_THREADS_FLAGS: milliseconds per position, the largest thread count, positions.
BENCH_THREADS_FLAGS ?= 1000 8
bench-threads: build
	cd $(BUILD) && ./threads_bench $(BENCH_THREADS_FLAGS)

# Games against Fairy-Max under xboard on a virtual X server; each fails on an illegal move,
# a time forfeit, a crash or a protocol error of ours. The third run has xboard give our
# engine two search threads.
match: build
	$(MATCH) --games 4 --moves 40 --time 0:20 --out $(BUILD)/match/classic
	$(MATCH) --games 2 --moves 0 --time 0:10 --increment 0.1 --ponder $(MATCH_PONDER) --first-opening 3 \
		--out $(BUILD)/match/increment
	$(MATCH) --games 2 --moves 0 --time 0:10 --increment 0.1 --ponder on --cores 2 --first-opening 7 \
		--out $(BUILD)/match/cores
	@grep -q "Search threads: 2" $(BUILD)/match/cores/tolvar-*.log || \
		{ echo "match: the engine never searched with the 2 threads xboard gave it"; exit 1; }

# Chess960 games against itself from the start positions in tests/match/chess960_openings.pgn:
# our engine over xboard against itself as a UCI engine through polyglot, then over
# xboard on both sides with pondering and two search threads. The peer gets a directory
# of its own with the data files.
CHESS960 = $(MATCH) --variant fischerandom --openings tests/match/chess960_openings.pgn --games 2 --moves 0 \
	--time 0:10 --increment 0.1 --peer-dir $(BUILD)/match/chess960-peer
match-960: build
	rm -rf $(BUILD)/match/chess960-peer && mkdir -p $(BUILD)/match/chess960-peer
	cp $(BUILD)/*.bin $(BUILD)/match/chess960-peer/
	$(CHESS960) --uci on --peer "$(abspath $(BUILD))/tolvar" --peer-name Tolvar-xboard --out $(BUILD)/match/chess960
	$(CHESS960) --ponder on --cores 2 --first-opening 3 --peer "$(abspath $(BUILD))/tolvar" \
		--peer-name Tolvar-960 --out $(BUILD)/match/chess960-threads

# Our engine as a UCI engine, with polyglot between it and xboard: against Fairy-Max, and
# against itself speaking xboard (whose faults count too).
match-uci: build
	$(MATCH) --uci on --games 2 --moves 40 --time 0:20 --out $(BUILD)/match/uci
	$(MATCH) --uci on --games 2 --moves 0 --time 0:10 --increment 0.1 --ponder on --first-opening 3 \
		--out $(BUILD)/match/uci-increment
	$(MATCH) --uci on --games 2 --moves 40 --time 0:20 --ponder on --first-opening 5 \
		--peer $(abspath $(BUILD))/tolvar --peer-name Tolvar-xboard --out $(BUILD)/match/uci-xboard

# One short game for each fault a stand-in engine can fake, to show that the match catches it.
match-check: build
	tests/match/check_faults.sh $(BUILD)/tolvar $(BUILD)/match-check

# Many fast games against Fairy-Max, Phalanx and Sjeng at 40 moves in 10 s and at 5 s +
# 0.1 s, pondering off and on; one table of results and faults, failing on any of ours.
SOAK_GAMES ?= 200
soak: build
	tests/match/soak.sh --engine $(BUILD)/tolvar --games $(SOAK_GAMES) --out $(BUILD)/soak $(SOAK_FLAGS)

# The same in short, for CI: ten games, every peer, both clocks and both settings.
soak-short: build
	tests/match/soak.sh --engine $(BUILD)/tolvar --games 10 --out $(BUILD)/soak-short $(SOAK_FLAGS)

strength: build
	$(MATCH) --games 20 --moves 40 --time 0:20 --out $(BUILD)/match/strength

# Four search threads against one (the peer keeps its one thread: the wrapper takes out the
# "cores" xboard sends both), then four against Sjeng, at 10 s + 0.1 s, STRENGTH_GAMES each.
STRENGTH_GAMES ?= 200
strength-threads: build
	rm -rf $(BUILD)/match/threads-peer && mkdir -p $(BUILD)/match/threads-peer
	cp $(BUILD)/*.bin $(BUILD)/match/threads-peer/
	$(MATCH) --games $(STRENGTH_GAMES) --moves 0 --time 0:10 --increment 0.1 --cores 4 \
		--peer "$(abspath tests/match/without_cores.sh) $(abspath $(BUILD))/tolvar" \
		--peer-dir $(BUILD)/match/threads-peer --peer-name Tolvar-1-thread --out $(BUILD)/match/threads
	$(MATCH) --games $(STRENGTH_GAMES) --moves 0 --time 0:10 --increment 0.1 --cores 4 --peer sjeng \
		--out $(BUILD)/match/threads-sjeng

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD) $(SAN_BUILD) $(TSAN_BUILD) $(EXE_BUILD) $(PGO_BUILD) $(FUZZ_BUILD)
