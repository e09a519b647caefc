// Reading numbers out of command text, shared by the command loop and the diagnostics.
#pragma once
#include <cstdint>
#include <string_view>

// The leading decimal number of a text (blanks and a sign allowed), 0 when there is
// none, clamped to what 32 bits hold. Every numeric command argument is read this way.
std::int32_t ParseDecimal(std::string_view text);

// The leading decimal number of a text with its fraction, in thousandths: "0.1" gives
// 100, "2" 2000, "-1.25" -1250. Digits past the third decimal are dropped; 0 when there
// is no number; clamped to what 32 bits hold. Seconds read this way come out in ms.
std::int32_t ParseThousandths(std::string_view text);
