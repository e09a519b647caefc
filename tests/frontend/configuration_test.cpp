/*
 * Checks how engine options are filled in from single ini lines, a whole ini file and command-line
 * pairs. The line tests hand ApplyIniLine one line at a time, while the others build an argv
 * through ReadWith and go through ReadConfiguration. Names match in any case, and log flags add
 * up.
 */
#include "frontend/configuration.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

EngineOptions Defaults() { return EngineOptions{1000001, 0, 1}; }

TEST(Configuration, IniLines) {
    struct Case {
        const char*  line;
        std::int32_t entries;
        std::int32_t flags;
    };
    // Sizes are in megabytes, and the expected counts come to three entries for each whole 64
    // bytes: 64 MB gives 1048576 * 3 = 3145728, and 4095.9 MB gives 67107225 * 3 = 201321675 once
    // the fraction is dropped.
    const Case cases[] = {
        {"HashSize:64", 3145728, 0},
        {"hashsize:64\r\n", 3145728, 0},
        {"HashSize:0.5", 24576, 0},
        {"HashSize:20", 983040, 0},
        {"HashSize: 64", 3145728, 0},        // the number reading skips the blank
        {"HashSize:0", 1000001, 0},
        {"HashSize:-5", 1000001, 0},
        {"HashSize:abc", 1000001, 0},
        {"HashSize:4096", 1000001, 0},       // the byte count would not fit in 32 bits
        {"HashSize:0.00001", 1000001, 0},    // no entry at all
        {"HashSize:4095.9", 201321675, 0},
        {"HashSize", 1000001, 0},            // missing value
        {"Log:LOG_CUTOFF", 1000001, 8},
        {"Log:log_root_moves", 1000001, 16},
        {"Log: LOG_CUTOFF", 1000001, 0},     // the blank belongs to the flag name
        {"Log:LOG_NOTHING", 1000001, 0},
        {"Log:", 1000001, 0},
        {"Unknown:3", 1000001, 0},
        {"", 1000001, 0},
    };
    for (const Case& c : cases) {
        EngineOptions options = Defaults();
        ApplyIniLine(c.line, options);
        EXPECT_EQ(c.entries, options.hash_entries) << c.line;
        EXPECT_EQ(c.flags, options.log_flags) << c.line;
    }
}

TEST(Configuration, ThreadsAreClampedAndBadValuesKeepThePrevious) {
    struct Case {
        const char*  line;
        std::int32_t threads;
    };
    const Case cases[] = {
        {"Threads:4", 4},   {"threads:8\r\n", 8}, {"Threads:1", 1},     {"Threads:0", 1},
        {"Threads:-3", 1},  {"Threads:256", 256}, {"Threads:999", 256}, {"Threads:abc", 2},
        {"Threads:", 2},    {"Threads: 3", 3},
    };
    for (const Case& c : cases) {
        EngineOptions options = Defaults();
        // Starting from 2 tells an ignored value, which leaves 2, from one clamped up to the
        // minimum of 1.
        options.threads       = 2;
        ApplyIniLine(c.line, options);
        EXPECT_EQ(c.threads, options.threads) << c.line;
        EXPECT_EQ(1000001, options.hash_entries) << c.line;
    }
}

EngineOptions ReadWith(std::vector<std::string> arguments) {
    // The program name has to go in before any pointer is taken, since the insertion may
    // reallocate the vector and move the strings.
    arguments.insert(arguments.begin(), "tolvar");
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    return ReadConfiguration(int(argv.size()), argv.data());
}

TEST(Configuration, CommandLine) {
    EngineOptions options = ReadWith({"HashSize", "16", "Log", "LOG_ROOT_MOVES", "log", "lOg_sCoRe"});
    EXPECT_EQ(786432, options.hash_entries);
    // The second log pair adds its bit to the first: 16 + 2 = 18.
    EXPECT_EQ(18, options.log_flags);

    EXPECT_EQ(1, options.threads);

    options = ReadWith({"Log"});   // no value follows
    EXPECT_EQ(0, options.log_flags);
    EXPECT_EQ(1000001, options.hash_entries);

    options = ReadWith({"THREADS", "4", "HashSize", "16"});
    EXPECT_EQ(4, options.threads);
    EXPECT_EQ(786432, options.hash_entries);
}

TEST(Configuration, IniFileThenCommandLine) {
    const std::string path = ::testing::TempDir() + "tolvar_configuration_test.ini";
    std::FILE*        file = std::fopen(path.c_str(), "w");
    ASSERT_NE(nullptr, file);
    std::fputs("# comment\n\nHashSize:64\nLog:LOG_CUTOFF\n", file);
    std::fputs(std::string(3000, 'x').c_str(), file);   // an overlong line is read in pieces
    std::fputs("\nLog:LOG_PC", file);                   // no final line feed
    std::fclose(file);

    EngineOptions options = ReadWith({"-INI", path});
    EXPECT_EQ(3145728, options.hash_entries);
    // 8 from LOG_CUTOFF plus 1 from LOG_PC, so reading has to pick up again after the overlong
    // line.
    EXPECT_EQ(9, options.log_flags);

    options = ReadWith({"-ini", path, "HashSize", "20"});
    // The file asks for 64 MB, but the argument after it wins: 20 * 49152 = 983040.
    EXPECT_EQ(983040, options.hash_entries);
    std::remove(path.c_str());
}

}   // namespace
