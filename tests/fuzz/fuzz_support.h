// Set-up shared by the fuzz targets: each process works in a scratch directory of its
// own, so that the engine's log and any files a target writes stay out of the build.
#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

struct EngineContext;

// Enters a new scratch directory, removed again when the process exits, holding links
// to the named data files of the build. The log this process would write there goes to
// /dev/null: a long run would otherwise fill the disk with every line it was fed. Called
// from LLVMFuzzerInitialize with its arguments, before the fuzzer reads its command
// line: relative paths in it (corpus directories, input files, -dict=,
// -artifact_prefix= and the like) are made absolute, so that they still name what they
// named before the change of directory.
void EnterScratchDirectory(int* argc, char*** argv, std::initializer_list<const char*> data_files);

// The scratch directory with the engine's data files, and the engine started there with
// a small table, shut down at exit. Called from LLVMFuzzerInitialize with its arguments.
EngineContext& StartFuzzEngine(int* argc, char*** argv);

// Writes the bytes as the named file in the current directory; false when it cannot.
bool WriteScratchFile(const char* name, const std::uint8_t* data, std::size_t size);

// The input as text: a NUL byte ends it, as it ends a line the engine reads.
std::string InputText(const std::uint8_t* data, std::size_t size);

// Whatever the lines did, the game must stand in a position that is valid, whose hash is
// its own and whose FEN reads back to the same text; aborts otherwise.
void CheckGamePosition(EngineContext& engine);
