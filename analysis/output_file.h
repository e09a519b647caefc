// Writing the commands' results: every write checked, so that a full disk or a closed
// pipe ends the run with its reason instead of an empty file and a good exit status.
#pragma once
#include <cstdio>
#include <string>

// Writes the whole text and flushes it: false on any failure, errno saying why.
bool WriteWhole(std::FILE* file, const std::string& text);

// "tolvar COMMAND: cannot write NAME: REASON" on standard error, the reason errno's;
// returns 1, the exit status of such a failure.
int ReportWriteFailure(const char* command, const std::string& name);

// A closed pipe is an error a write returns, not a signal that ends the process silently.
void TakeBrokenPipesAsErrors();
