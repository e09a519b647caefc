// Start-up settings from tolvar.ini, a file named with -ini, and the command line, as
// seen in the transposition-table size the engine creates and in its log.
#include <cstdint>
#include <cstdio>

#include "support/protocol_harness.h"

namespace {

using protocol::EngineProcess;
using protocol::FileToPlace;
using protocol::LogRecord;

// The entry count expected whenever no usable HashSize is given, whether the setting is absent,
// lacks its value or is refused.
constexpr int kDefaultEntries = 1000001;
// Negative, so it can never equal a real count; the test then accepts any logged number that
// starts with a nonzero digit.
constexpr int kAnyEntries     = -1;   // some positive count; the size is not checked

// One launch of the engine and what its log must hold afterwards. Rows that check only the table
// size leave out kind and text, and the empty text then skips the second lookup.
struct ConfigCase {
    const char*              title;
    std::vector<std::string> arguments;
    std::vector<FileToPlace> files;
    int                      entries;
    const char*              kind = "";   // with `text`: a record that must be logged
    const char*              text = "";
};

// Places the contents under the name the engine looks for when no -ini is given.
FileToPlace Ini(std::string contents) { return {"tolvar.ini", std::move(contents)}; }

// The size logged is the allocation's: entries of 20 bytes three to a 64-byte bucket.
std::string TableRecord(int entries) {
    // Adding 2 before dividing by 3 rounds up to whole buckets: 1000001 entries need 333334
    // buckets, or 21333376 bytes, logged as 20.35Mb. The count is widened to 64 bits first, since
    // the byte size of a large table would overflow an int.
    char text[120];
    std::snprintf(text, sizeof text, "HashTable created %d elements, size %.2fMb (each 20)", entries,
                  static_cast<double>((static_cast<std::uint64_t>(entries) + 2) / 3 * 64) / 1048576.0);
    return text;
}

// Must stay above kConfigCases: objects in one source file are initialised in the order of their
// definitions, and a row there copies this string.
const std::string kLongLine(5000, 'x');

// A megabyte holds 16384 buckets of three entries, so each one counts for 49152: HashSize 16 gives
// 786432, 64 gives 3145728 and 0.5 gives 24576. New rows can be worked out the same way. The junk
// row passes its length, 28, because the zero byte inside the literal would otherwise end the
// string after Hash.
const ConfigCase kConfigCases[] = {
    {"no ini file", {}, {}, kDefaultEntries, "INFO", "Couldn't find ini file \"tolvar.ini\""},
    {"ini size and flag", {}, {Ini("HashSize:64\nLog:LOG_CUTOFF\n")}, 3145728},
    {"fractional size", {}, {Ini("HashSize:0.5\n")}, 24576},
    {"whole size", {}, {Ini("HashSize:20\n")}, 983040},
    {"blank before the value", {}, {Ini("HashSize: 64\n")}, 3145728},
    {"name in any case", {}, {Ini("hASHsIZE:16\n")}, 786432},
    {"comment and empty lines", {}, {Ini("# HashSize:64\n\nHashSize:16\n")}, 786432},
    {"no final line feed", {}, {Ini("HashSize:16")}, 786432},
    {"carriage return", {}, {Ini("HashSize:16\r\n")}, 786432},
    {"unknown names and flags", {}, {Ini("Colour:white\nHashSizes:64\nLog:NOT_A_FLAG\nHashSize:16\n")}, 786432},
    {"very long line before", {}, {Ini(kLongLine + "\nHashSize:16\n")}, 786432},
    {"very long line with value", {}, {Ini("HashSize:16" + std::string(3000, ' ') + "\n")}, 786432},
    {"very long number", {}, {Ini("HashSize:" + std::string(3000, '1') + "\n")}, kDefaultEntries},
    {"junk bytes", {}, {Ini(std::string("Hash\0Size:64\n\x01\xff:\xfe\n:\n:::\nLog\n", 28))}, kAnyEntries},
    {"name without colon", {}, {Ini("HashSize\n")}, kDefaultEntries, "ERROR", "Expected value for option \"HashSize\""},
    {"colon without value", {}, {Ini("HashSize:\n")}, kDefaultEntries, "ERROR", "Expected value for option \"HashSize\""},
    {"flag without value", {}, {Ini("Log:\n")}, kDefaultEntries, "ERROR", "Expected value for option \"Log\""},
    {"zero", {}, {Ini("HashSize:0\n")}, kDefaultEntries, "ERROR",
     "HashSize 0 refused: it gives no table entry; keeping 1000001 entries"},
    {"negative", {}, {Ini("HashSize:-5\n")}, kDefaultEntries, "ERROR",
     "HashSize -5 refused: it gives no table entry; keeping 1000001 entries"},
    {"not a number", {}, {Ini("HashSize:abc\n")}, kDefaultEntries, "ERROR",
     "HashSize abc refused: it gives no table entry; keeping 1000001 entries"},
    {"nan", {}, {Ini("HashSize:nan\n")}, kDefaultEntries, "ERROR",
     "HashSize nan refused: it gives no table entry; keeping 1000001 entries"},
    {"infinite", {}, {Ini("HashSize:inf\n")}, kDefaultEntries},
    {"too large by one", {}, {Ini("HashSize:4096\n")}, kDefaultEntries},
    {"far too large", {}, {Ini("HashSize:100000\n")}, kDefaultEntries},
    {"exponent", {}, {Ini("HashSize:1e300\n")}, kDefaultEntries},
    {"smaller than one entry", {}, {Ini("HashSize:0.00001\n")}, kAnyEntries},
    {"command line size", {"HashSize", "16"}, {}, 786432, "INFO", "Couldn't find ini file \"tolvar.ini\""},
    {"command line in any case", {"hashSIZE", "16"}, {}, 786432},
    {"command line with flags", {"HashSize", "16", "Log", "LOG_ROOT_MOVES", "log", "lOg_sCoRe"}, {}, 786432},
    {"command line beats the ini", {"HashSize", "16"}, {Ini("HashSize:64\n")}, 786432},
    {"unknown arguments skipped", {"-x", "HashSize", "16", "stray"}, {}, 786432},
    {"size as last argument", {"HashSize"}, {}, kDefaultEntries, "ERROR", "Expected value for option \"HashSize\""},
    {"flag as last argument", {"Log"}, {}, kDefaultEntries, "ERROR", "Expected value for option \"Log\""},
    {"named ini", {"-ini", "other.ini"}, {Ini("HashSize:64\n"), {"other.ini", "HashSize:16\n"}}, 786432},
    {"named ini in any case", {"-INI", "other.ini"}, {{"other.ini", "HashSize:16\n"}}, 786432},
    {"-ini without a name", {"-ini"}, {Ini("HashSize:16\n")}, 786432},
};

TEST(ProtocolConfiguration, TableSizeAndMessagesFollowTheSettings) {
    // Settings are taken at start-up, so each row needs an engine of its own. A failed ASSERT
    // leaves the whole test, and the rows after it are then not run.
    for (const ConfigCase& c : kConfigCases) {
        SCOPED_TRACE(c.title);
        protocol::LaunchOptions options;
        options.arguments = c.arguments;
        options.files     = c.files;
        EngineProcess engine;
        ASSERT_TRUE(engine.StartReady(options));
        // Complaints about values in these rows belong in the log only; a line on standard output
        // would reach the front end as an unexpected reply.
        EXPECT_TRUE(engine.ExpectNothingPrinted());
        ASSERT_TRUE(engine.Quit());

        std::vector<LogRecord> records = engine.LogRecords();
        if (c.entries == kAnyEntries) {
            EXPECT_NE(protocol::FindLogRecord(records, "INFO",
                                              protocol::MatchesRegex(R"(HashTable created [1-9]\d* elements, .*)")),
                      nullptr);
        } else {
            // Looking the record up by its prefix and comparing the text afterwards makes a
            // failure show the size that was really created, not merely that no record matched.
            const LogRecord* table =
                protocol::FindLogRecord(records, "INFO", protocol::StartsWith("HashTable created "));
            ASSERT_NE(table, nullptr);
            EXPECT_EQ(table->text, TableRecord(c.entries));
        }
        // An empty text means the row expects no particular message.
        if (*c.text != '\0') {
            EXPECT_NE(protocol::FindLogRecord(records, c.kind, c.text), nullptr) << c.text;
        }
    }
}

TEST(ProtocolConfiguration, IniFoundMeansNoMissingFileMessage) {
    protocol::LaunchOptions options;
    options.files = {Ini("HashSize:16\n")};
    EngineProcess engine;
    ASSERT_TRUE(engine.StartReady(options));
    ASSERT_TRUE(engine.Quit());
    // The temporary vector of records lives until the end of this statement, which is enough for a
    // comparison with null; a pointer kept for later would need a named vector.
    EXPECT_EQ(protocol::FindLogRecord(engine.LogRecords(), "", protocol::StartsWith("Couldn't find ini file")), nullptr);
}

// A file far larger than any configuration, or anything but a regular file (a device
// without an end, a directory), is not read: it is refused whole, and the defaults and the
// command line apply.
TEST(ProtocolConfiguration, OversizedOrIrregularIniIsRefusedWhole) {
    // 12 + 70000 + 1 = 70013 bytes, just over the limit of 65536, with a well-formed setting at
    // the very start.
    const std::string big = "HashSize:64\n" + std::string(70000, '#') + "\n";
    struct Case {
        const char*              ini;
        std::vector<FileToPlace> files;
        const char*              reason;
    };
    const Case cases[] = {{"/dev/zero", {}, "not a regular file"},
                          {".", {}, "not a regular file"},
                          {"big.ini", {{"big.ini", big}}, "larger than 65536 bytes"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini);
        protocol::LaunchOptions options;
        // HashSize comes after the refused file on the command line and differs from the default
        // size, so a table of 786432 entries shows that the remaining arguments were still
        // applied.
        options.arguments = {"-ini", c.ini, "HashSize", "16"};
        options.files     = c.files;
        EngineProcess engine;
        ASSERT_TRUE(engine.StartReady(options));
        // Unlike a bad value inside the file, a refused file is also announced on standard output.
        // That line has to be taken here, before the scenario, whose first expected reply is the
        // blank line after xboard.
        EXPECT_TRUE(engine.ExpectLine("Unable to read ini file \"" + std::string(c.ini) +
                                      "\": " + c.reason));
        EXPECT_TRUE(protocol::RunScenario(engine, {{"xboard", {""}}, {"ping 1", {"pong 1"}}}));
        ASSERT_TRUE(engine.Quit());
        auto records = engine.LogRecords();
        EXPECT_NE(protocol::FindLogRecord(records, "ERROR",
                                          "Ini file \"" + std::string(c.ini) + "\" refused: " + c.reason),
                  nullptr);
        // 786432 entries are the 16 megabytes from the command line.
        EXPECT_NE(protocol::FindLogRecord(records, "INFO", TableRecord(786432)), nullptr);
    }
}

// A missing tolvar.ini is only logged, as the first row of kConfigCases shows, but a file asked
// for by name is reported in both places. The engine then goes on with the default table and
// answers commands.
TEST(ProtocolConfiguration, MissingNamedIniIsReportedOnStandardOutput) {
    protocol::LaunchOptions options;
    options.arguments = {"-ini", "other.ini"};
    EngineProcess engine;
    ASSERT_TRUE(engine.StartReady(options));
    EXPECT_TRUE(engine.ExpectLine("Unable to find ini file \"other.ini\""));
    EXPECT_TRUE(protocol::RunScenario(engine, {{"ping 1", {"pong 1"}}}));
    ASSERT_TRUE(engine.Quit());
    auto records = engine.LogRecords();
    EXPECT_NE(protocol::FindLogRecord(records, "INFO", "Couldn't find ini file \"other.ini\""), nullptr);
    EXPECT_NE(protocol::FindLogRecord(records, "INFO", TableRecord(kDefaultEntries)), nullptr);
}

}  // namespace
