#include <string_view>

#include "analysis/annotate.h"
#include "analysis/epd_command.h"
#include "frontend/startup.h"

int main(int argc, char** argv) {
    // `tolvar annotate ...` and `tolvar epd ...`: analysis from the command line.
    if (argc >= 2 && std::string_view(argv[1]) == "annotate") return RunAnnotateProgram(argc - 2, argv + 2);
    if (argc >= 2 && std::string_view(argv[1]) == "epd") return RunEpdProgram(argc - 2, argv + 2);
    return RunProgram(argc, argv);
}
