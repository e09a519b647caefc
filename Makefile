# Thin wrapper over CMake: `make run` builds Release and starts the engine in build/,
# `make test` builds and runs the whole suite.
BUILD      ?= build
SAN_BUILD  ?= build-sanitize
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all build run test test-sanitize bench format clean

all: build

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

run: build
	cd $(BUILD) && exec ./tolvar

test: build
	rm -f $(BUILD)/test-work/tolvar-*.log
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-sanitize:
	cmake -S . -B $(SAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DTOLVAR_SANITIZE=ON $(CMAKE_FLAGS)
	cmake --build $(SAN_BUILD) -j $(JOBS)
	rm -f $(SAN_BUILD)/test-work/tolvar-*.log
	cd $(SAN_BUILD) && ctest --output-on-failure -j $(JOBS) -L fast

bench: build
	cd $(BUILD) && ./perft_bench

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD) $(SAN_BUILD)
