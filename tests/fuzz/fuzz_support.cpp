/*
 * Gives each fuzz process its own working directory, starts an engine in it when the target needs
 * one, and supplies the input and position checks the targets share. Set-up runs once, in a fixed
 * order: command-line paths are made absolute, the directory is created and entered, the log and
 * data files are linked, and only then may an engine start. The results stay in file-level
 * variables that the exit handlers read. A failed set-up step or position check aborts, which the
 * fuzzer reports as a crash.
 */
#include "fuzz_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <mutex>
#include <vector>

#include "frontend/engine.h"
#include "frontend/platform.h"
#include "frontend/startup.h"
#include "hashing/hash_codes.h"
#include "rules/fen.h"

#ifndef TOLVAR_FUZZ_DATA_DIR
#error "TOLVAR_FUZZ_DATA_DIR must name the build directory with the data files"
#endif

namespace {

// Empty until a directory has been created, which both ends the search for a free name and tells
// the exit handler there is something to remove.
std::filesystem::path ScratchDirectory;

// Steps out to the parent first, so the directory is not removed while it is the current one. The
// data files are symbolic links, and remove_all deletes links without following them.
void RemoveScratchDirectory() {
    std::error_code ignored;
    if (!ScratchDirectory.empty()) {
        std::filesystem::current_path(ScratchDirectory.parent_path(), ignored);
        std::filesystem::remove_all(ScratchDirectory, ignored);
    }
}

[[noreturn]] void Fail(const char* what, const std::string& detail) {
    std::fprintf(stderr, "fuzz set-up: %s %s\n", what, detail.c_str());
    std::abort();
}

// The fuzzer's options whose values are paths.
constexpr std::string_view PathOptions[] = {"-dict=", "-artifact_prefix=", "-exact_artifact_path=",
                                            "-merge_control_file=", "-features_dir=", "-seed_inputs="};

// An empty value stays empty instead of becoming the current directory. A trailing slash survives:
// in /work, "out/" gives "/work/out/".
std::string AbsolutePath(std::string_view path) {
    if (path.empty() || path.front() == '/') return std::string(path);
    return (std::filesystem::current_path() / path).string();
}

// Rewritten arguments, kept for the life of the process as the fuzzer expects.
std::vector<std::string> Arguments;
std::vector<char*>       ArgumentPointers;

void MakePathsAbsolute(int* argc, char*** argv) {
    if (!argc || !argv) return;
    for (int i = 0; i < *argc; ++i) {
        const std::string_view argument = (*argv)[i];
        std::string            rewritten(argument);
        if (i > 0 && !argument.empty() && argument.front() != '-') rewritten = AbsolutePath(argument);
        for (std::string_view option : PathOptions) {
            if (argument.substr(0, option.size()) != option) continue;
            std::string_view value = argument.substr(option.size());
            rewritten              = std::string(option);
            // -seed_inputs= takes a comma-separated list, or @ and a file of one.
            if (option == "-seed_inputs=" && !value.empty() && value.front() == '@') {
                rewritten += '@';
                value.remove_prefix(1);
            }
            for (;;) {
                // Only -seed_inputs= is split, so a comma in another option's path is kept. In
                // /work, "-seed_inputs=a,/b" becomes "-seed_inputs=/work/a,/b".
                const std::size_t comma = option == "-seed_inputs=" ? value.find(',') : value.npos;
                rewritten += AbsolutePath(value.substr(0, comma));
                if (comma == value.npos) break;
                rewritten += ',';
                value.remove_prefix(comma + 1);
            }
        }
        Arguments.push_back(rewritten);
    }
    // Pointers are taken only once Arguments has stopped growing, since a reallocation would move
    // the strings they point into.
    for (std::string& argument : Arguments) ArgumentPointers.push_back(argument.data());
    ArgumentPointers.push_back(nullptr);
    *argv = ArgumentPointers.data();
}

constexpr std::int32_t FuzzHashEntries = 1 << 14;

EngineContext* StartedEngine = nullptr;

void StopEngine() {
    if (StartedEngine) ShutdownEngine(*StartedEngine);
}

// The FEN without its two counters: ReadFen takes counters of up to four digits, and a
// game set up at move 9999 goes past them.
std::string FenWithoutCounters(const Position& position) {
    std::string fen = WriteFen(position);
    // Each pass cuts the last field: "w - - 0 1" becomes "w - - 0", then "w - -". With no blank
    // left, min keeps the text whole.
    for (int field = 0; field < 2; ++field) fen.resize(std::min(fen.rfind(' '), fen.size()));
    return fen;
}

}   // namespace

void EnterScratchDirectory(int* argc, char*** argv, std::initializer_list<const char*> data_files) {
    namespace fs = std::filesystem;
    MakePathsAbsolute(argc, argv);
    std::error_code error;
    const fs::path  base = fs::temp_directory_path(error);
    if (error) Fail("no temporary directory:", error.message());
    for (int attempt = 0; ScratchDirectory.empty(); ++attempt) {
        const fs::path candidate =
            base / ("tolvar-fuzz-" + std::to_string(ProcessId()) + "-" + std::to_string(attempt));
        // An existing name returns false without an error, so the next number is tried; a real
        // error, or a clash at attempt 101, gives up.
        if (fs::create_directory(candidate, error)) ScratchDirectory = candidate;
        else if (error || attempt > 100) Fail("cannot create a directory in", base.string());
    }
    std::atexit(RemoveScratchDirectory);
    fs::current_path(ScratchDirectory, error);
    if (error) Fail("cannot enter", ScratchDirectory.string());
    fs::create_symlink("/dev/null", "tolvar-" + std::to_string(ProcessId()) + ".log", error);
    if (error) Fail("cannot link the log to /dev/null:", error.message());
    for (const char* name : data_files) {
        const fs::path source = fs::path(TOLVAR_FUZZ_DATA_DIR) / name;
        // Checked here because a symbolic link can be created even when its target does not exist.
        if (!fs::exists(source)) Fail("missing data file", source.string());
        fs::create_symlink(source, name, error);
        if (error) Fail("cannot link", source.string());
    }
}

// Exit handlers run in reverse order of registration, so the engine stops before its directory is
// removed.
EngineContext& StartFuzzEngine(int* argc, char*** argv) {
    EnterScratchDirectory(argc, argv, {"hashcodes.bin", "random1.bin", "random2.bin", "super.bin", "tbclassc.bin"});
    EngineOptions options{};
    options.hash_entries = FuzzHashEntries;
    StartedEngine        = &StartEngine(options);
    // Before the engine object's own destruction at exit.
    std::atexit(StopEngine);
    return *StartedEngine;
}

bool WriteScratchFile(const char* name, const std::uint8_t* data, std::size_t size) {
    std::FILE* file = std::fopen(name, "wb");
    if (!file) return false;
    const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
    // fclose comes first so that the file is closed even after a short write, and a failed flush
    // also counts as failure.
    return std::fclose(file) == 0 && written;
}

std::string InputText(const std::uint8_t* data, std::size_t size) {
    const void* nul = size ? std::memchr(data, 0, size) : nullptr;
    if (nul) size = std::size_t(static_cast<const std::uint8_t*>(nul) - data);
    return std::string(reinterpret_cast<const char*>(data), size);
}

void CheckGamePosition(EngineContext& engine) {
    Position position;
    {
        // The position is copied under the lock, and the slower checks then work on the copy.
        std::lock_guard lock(engine.game_mutex);
        position = engine.game.record.position;
    }
    const std::string fen = WriteFen(position);
    Position          again{};
    if (position.hash != ComputePositionHash(position) || !ReadFen(fen.c_str(), again, nullptr) ||
        FenWithoutCounters(again) != FenWithoutCounters(position) || !ValidatePosition(position, nullptr))
        std::abort();
}
