/*
 * Runs each number reader over short texts and compares the result with a fixed expectation. The
 * two strict readers take an allowed range and report one of three outcomes: the value fits, it
 * was pulled to the nearer bound, or the text is no number, in which case the output variable must
 * stay as it was. The two lenient parsers return their number directly, so 0 stands both for a
 * real zero and for unusable text.
 */
#include "rules/number_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace {

// Lies outside the range 1 to 100 used below, so finding it afterwards proves that a failed read
// wrote nothing to the output.
constexpr std::int64_t Unset = -777;

TEST(NumberText, ReadIntegerTakesTheWholeTextOnly) {
    struct Case {
        const char*  text;
        NumberRead   read;
        std::int64_t value;
    };
    const Case cases[] = {
        {"4", NUMBER_IN_RANGE, 4},
        {" 12 \r\n", NUMBER_IN_RANGE, 12},
        {"+7", NUMBER_IN_RANGE, 7},
        {"-3", NUMBER_CLAMPED, 1},
        {"0", NUMBER_CLAMPED, 1},
        {"101", NUMBER_CLAMPED, 100},
        {"99999999999999999999999", NUMBER_CLAMPED, 100}, // beyond 64 bits
        {"-99999999999999999999999", NUMBER_CLAMPED, 1},
        {"", NOT_A_NUMBER, Unset},
        {"  ", NOT_A_NUMBER, Unset},
        {"x", NOT_A_NUMBER, Unset},
        {"4x", NOT_A_NUMBER, Unset},
        {"4 5", NOT_A_NUMBER, Unset},
        {"2.5", NOT_A_NUMBER, Unset},
        {"+-5", NOT_A_NUMBER, Unset},
        {"-+5", NOT_A_NUMBER, Unset},
        {"+", NOT_A_NUMBER, Unset},
        {"-", NOT_A_NUMBER, Unset},
        {"0x10", NOT_A_NUMBER, Unset},
    };
    for (const Case& c : cases) {
        // Reset for each case; otherwise a value from the previous read could pass for this one's
        // result.
        std::int64_t value = Unset;
        EXPECT_EQ(ReadInteger(c.text, 1, 100, value), c.read) << '"' << c.text << '"';
        EXPECT_EQ(value, c.value) << '"' << c.text << '"';
    }
}

TEST(NumberText, ReadFractionTakesDecimalsWithoutExponentsOrWords) {
    struct Case {
        std::string text;
        NumberRead  read;
        double      value;
    };
    // The rejected texts expect -1, the starting value, which the range 0 to 4096 can't yield.
    // Exact comparison of doubles holds because 0.5 and 0.25 have exact binary forms, and a one
    // after 400 zeros underflows to 0.
    const Case cases[] = {
        {"64", NUMBER_IN_RANGE, 64},
        {" 0.5", NUMBER_IN_RANGE, 0.5},
        {".25", NUMBER_IN_RANGE, 0.25},
        {"+3.", NUMBER_IN_RANGE, 3},
        {"-1.5", NUMBER_CLAMPED, 0},
        {"5000", NUMBER_CLAMPED, 4096},
        {"1" + std::string(400, '0'), NUMBER_CLAMPED, 4096},      // beyond a double
        {"0." + std::string(400, '0') + "1", NUMBER_IN_RANGE, 0}, // below one
        {"1e3", NOT_A_NUMBER, -1},
        {"inf", NOT_A_NUMBER, -1},
        {"nan", NOT_A_NUMBER, -1},
        {".", NOT_A_NUMBER, -1},
        {"1.2.3", NOT_A_NUMBER, -1},
        {"64MB", NOT_A_NUMBER, -1},
    };
    for (const Case& c : cases) {
        double value = -1;
        EXPECT_EQ(ReadFraction(c.text, 0, 4096, value), c.read) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
}

// The protocol's lenient reading: the leading number, 0 without one, clamped to 32 bits.
TEST(NumberText, LeadingNumbersOfCommandArguments) {
    constexpr std::int32_t Most  = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t Least = std::numeric_limits<std::int32_t>::min();
    EXPECT_EQ(ParseDecimal("  42 junk"), 42);
    EXPECT_EQ(ParseDecimal("\t-7"), -7);
    EXPECT_EQ(ParseDecimal("+-5"), 0);
    EXPECT_EQ(ParseDecimal("abc"), 0);
    EXPECT_EQ(ParseDecimal(""), 0);
    EXPECT_EQ(ParseDecimal("2147483648"), Most);
    // This is exactly the smallest 32-bit value, while the positive 2147483648 above is one past
    // the largest and gets clamped.
    EXPECT_EQ(ParseDecimal("-2147483648"), Least);
    EXPECT_EQ(ParseDecimal("99999999999999999999999"), Most);
    EXPECT_EQ(ParseThousandths("0.1"), 100);
    EXPECT_EQ(ParseThousandths("2"), 2000);
    EXPECT_EQ(ParseThousandths("-1.25"), -1250);
    EXPECT_EQ(ParseThousandths(".5s"), 500);
    // Digits after the third decimal are cut off, not rounded: 1234.56 thousandths give 1234.
    EXPECT_EQ(ParseThousandths("1.23456"), 1234);
    EXPECT_EQ(ParseThousandths("x"), 0);
    EXPECT_EQ(ParseThousandths("9999999999"), Most);
    EXPECT_EQ(ParseThousandths("-9999999999.5"), Least);
}

}   // namespace
