// Memory of `tolvar annotate` on large game files: a PGN of the given size in megabytes
// is written to a scratch directory and annotated at depth 1, each size in a process of
// its own, and the peak resident memory of that process is printed. The games are read
// one at a time, so the peak should not grow with the file.
//
//   annotate_memory_bench [MB ...]   (default: 2 20)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/annotate.h"

namespace {

// A Ruy Lopez of 22 moves with the comments and tags real files carry, and a long comment
// of the kind annotated collections hold, so that a megabyte is some 250 games.
constexpr char GameMoves[] =
    "1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 {the main line} 4. Ba4 Nf6 5. O-O Be7 6. Re1 b5 7. Bb3 d6\n"
    "8. c3 O-O 9. h3 Nb8 {Breyer's regrouping} 10. d4 Nbd7 11. Nbd2 Bb7 12. Bc2 Re8 13. Nf1\n"
    "Bf8 14. Ng3 g6 15. a4 c5 16. d5 c4 17. Bg5 h6 18. Be3 Nc5 19. Qd2 h5 20. Bg5 Qc7\n"
    "21. Bxf6 Qd8 22. Bxd8 Rexd8 1/2-1/2\n\n";

// The peak resident set of this process in kB, as Linux reports it; 0 elsewhere.
long PeakKilobytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

int RunOne(const std::string& path) {
    std::string input = path, depth = "--depth", one = "1", output = "--output",
                sink = path + ".out";
    std::vector<char*> arguments = {input.data(), depth.data(), one.data(), output.data(),
                                    sink.data()};
    const auto start  = std::chrono::steady_clock::now();
    const int  status = RunAnnotateProgram(int(arguments.size()), arguments.data());
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::error_code ignored;
    const auto      written = std::filesystem::file_size(sink, ignored);
    std::filesystem::remove(sink, ignored);
    std::printf("  read %.1f MB, wrote %.1f MB in %.1f s, exit status %d, peak RSS %.1f MB\n",
                double(std::filesystem::file_size(path, ignored)) / 1e6, double(written) / 1e6,
                seconds, status, double(PeakKilobytes()) / 1024.0);
    return status;
}

}   // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string_view(argv[1]) == "--run") return RunOne(argv[2]);
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty()) sizes = {2, 20};

    const std::filesystem::path directory =
        std::filesystem::temp_directory_path() / "tolvar-annotate-memory-bench";
    std::filesystem::create_directories(directory);
    for (const int megabytes : sizes) {
        const std::string path  = (directory / ("games-" + std::to_string(megabytes) + ".pgn")).string();
        std::ofstream     file(path, std::ios::binary);
        long              games = 0;
        for (std::size_t bytes = 0; bytes < std::size_t(megabytes) * 1000000; ++games) {
            std::string game = "[Event \"Bench ";
            game += std::to_string(games + 1);
            game += "\"]\n[Site \"?\"]\n[White \"W\"]\n[Black \"B\"]\n[Result \"1/2-1/2\"]\n\n{";
            for (int line = 0; line < 40; ++line)
                game += "A quiet opening line, both sides keeping their pawns and pieces.\n";
            game += "}\n";
            game += GameMoves;
            file << game;
            bytes += game.size();
        }
        file.close();
        std::printf("%d MB, %ld games:\n", megabytes, games);
        std::fflush(stdout);
        // A process of its own for each size: the peak of one run is not the next one's.
        std::string command = "'";
        command += argv[0];
        command += "' --run '";
        command += path;
        command += "' 2>/dev/null";
        if (std::system(command.c_str()) != 0) std::printf("  the run failed\n");
        std::filesystem::remove(path);
    }
    std::filesystem::remove(directory);
    return 0;
}
