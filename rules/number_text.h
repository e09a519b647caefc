// Reading numbers out of text, on std::from_chars: command arguments, settings and
// command-line options all read their numbers here.
#pragma once
#include <cstdint>
#include <string_view>

// How a whole text reads as a number between two bounds.
enum NumberRead : int {
    NUMBER_IN_RANGE = 0,
    NUMBER_CLAMPED  = 1, // a number outside the bounds: the value is the nearer bound
    NOT_A_NUMBER    = 2, // anything else: the value is left as it was
};

// The whole text as a decimal integer: an optional sign and digits, with blanks (space,
// tab, carriage return, line feed) around them and nothing else. A number beyond what 64
// bits hold is out of range like any other.
NumberRead ReadInteger(std::string_view text, std::int64_t low, std::int64_t high,
                       std::int64_t& value);

// The same for a decimal fraction: "64", "0.5", ".5", "-1.25"; no exponent, no "inf"
// or "nan".
NumberRead ReadFraction(std::string_view text, double low, double high, double& value);

// The leading decimal number of a text (blanks and a sign allowed), 0 when there is
// none, clamped to what 32 bits hold; whatever follows it is ignored. The protocol's
// numeric command arguments are read this way.
std::int32_t ParseDecimal(std::string_view text);

// The leading decimal number of a text with its fraction, in thousandths: "0.1" gives
// 100, "2" 2000, "-1.25" -1250. Digits past the third decimal are dropped; 0 when there
// is no number; clamped to what 32 bits hold. Seconds read this way come out in ms.
std::int32_t ParseThousandths(std::string_view text);
