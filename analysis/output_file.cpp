/*
 * Hands the reason of a failed write to the report through errno, so nothing that may change errno
 * belongs between the two calls.
 */
#include "analysis/output_file.h"

#include <cerrno>
#include <csignal>
#include <cstring>

bool WriteWhole(std::FILE* file, const std::string& text) {
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), file) != text.size() || std::fflush(file) != 0) {
        // A short write that sets no errno still gets a reason, an I/O error.
        if (errno == 0) errno = EIO;
        return false;
    }
    return true;
}

int ReportWriteFailure(const char* command, const std::string& name) {
    const int error = errno != 0 ? errno : EIO;
    std::fprintf(stderr, "tolvar %s: cannot write %s: %s\n", command, name.c_str(),
                 std::strerror(error));
    return 1;
}

void TakeBrokenPipesAsErrors() {
#if defined(SIGPIPE)
    std::signal(SIGPIPE, SIG_IGN);
#endif
}
