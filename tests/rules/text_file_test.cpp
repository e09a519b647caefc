/*
 * Checks how files are read into memory and how text is cut into lines. One table drives the
 * reading test: each case puts its entry into a fresh temporary directory, reads it as raw bytes
 * and then, unless it sets a limit, as text, comparing result code and contents. Line splitting is
 * tested on plain strings, without files.
 */
#include "rules/text_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// What the test puts at the path; ABSENT creates nothing and ZERO_DEVICE uses the existing
// /dev/zero.
enum Entry : int { REGULAR, DIRECTORY, FIFO, ABSENT, ZERO_DEVICE };

struct FileCase {
    const char* name;
    Entry       entry;
    std::string bytes;   // of a regular file, and what it reads as
    std::size_t limit;
    int         reading;
    std::string text;    // as ReadTextFile gives it
};

TEST(TextFile, ReadsRegularFilesAndRefusesWhatWouldBlockOrNeverEnd) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "tolvar-text-XXXXXX").string();
    // mkdtemp writes the final name over the X's, so it needs a writable buffer.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::string directory = pattern;

    // The first literal is split because "a" would otherwise continue the hex escape.
    const FileCase cases[] = {
        {"byte-order mark and CRLF", REGULAR, "\xEF\xBB\xBF" "a\r\nb\r\n", SIZE_MAX, TEXT_FILE_READ,
         "a\nb\n"},
        {"lone CR, a mark later on", REGULAR, "a\rb\xEF\xBB\xBF\r\r\n", SIZE_MAX, TEXT_FILE_READ,
         "a\nb\xEF\xBB\xBF\n\n"},
        {"empty", REGULAR, "", SIZE_MAX, TEXT_FILE_READ, ""},
        {"at the limit", REGULAR, "12345", 5, TEXT_FILE_READ, ""},
        {"over the limit", REGULAR, "123456", 5, TEXT_FILE_TOO_LARGE, ""},
        {"missing", ABSENT, "", SIZE_MAX, TEXT_FILE_MISSING, ""},
        {"directory", DIRECTORY, "", SIZE_MAX, TEXT_FILE_DIRECTORY, ""},
        {"FIFO without a writer", FIFO, "", SIZE_MAX, TEXT_FILE_SPECIAL, ""},
        {"endless device", ZERO_DEVICE, "", SIZE_MAX, TEXT_FILE_SPECIAL, ""},
    };
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = c.entry == ZERO_DEVICE ? "/dev/zero" : directory + "/" + c.name;
        // The temporary stream closes at the end of this statement, so the file is complete before
        // it is read; binary mode keeps CR and LF as given.
        if (c.entry == REGULAR) std::ofstream(path, std::ios::binary) << c.bytes;
        if (c.entry == DIRECTORY) std::filesystem::create_directory(path);
        if (c.entry == FIFO) {
            ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        }

        // Filled beforehand to show that a failed read empties the string.
        std::string bytes = "left over";
        EXPECT_EQ(ReadFileBytes(path, bytes, c.limit), c.reading);
        EXPECT_EQ(bytes, c.reading == TEXT_FILE_READ ? c.bytes : "");
        // ReadTextFile is given no limit, so the cases with one end here.
        if (c.limit != SIZE_MAX) continue;
        std::string text = "left over";
        EXPECT_EQ(ReadTextFile(path, text), c.reading);
        EXPECT_EQ(text, c.text);
    }

    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
}

// A newline ends a line rather than separating two, so "a\n" is one line and an empty text has
// none.
TEST(TextFile, SplitsLinesAsALineReaderDoes) {
    EXPECT_EQ(SplitLines("a\n\nb"), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(SplitLines("a\n"), std::vector<std::string>{"a"});
    EXPECT_EQ(SplitLines("\n"), std::vector<std::string>{""});
    EXPECT_EQ(SplitLines(""), std::vector<std::string>{});
}

}   // namespace
