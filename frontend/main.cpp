#include <string_view>

#include "analysis/analysis_options.h"
#include "analysis/annotate.h"
#include "analysis/epd_command.h"
#include "frontend/startup.h"

int main(int argc, char** argv) {
    // `tolvar annotate ...` and `tolvar epd ...`: analysis from the command line.
    if (argc >= 2 && std::string_view(argv[1]) == "annotate") return RunAnnotateProgram(argc - 2, argv + 2);
    if (argc >= 2 && std::string_view(argv[1]) == "epd") return RunEpdProgram(argc - 2, argv + 2);
    // The usage, without starting the engine or opening its log.
    if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h"))
        return PrintProgramHelp();
    return RunProgram(argc, argv);
}
