// Reading numbers out of command text, shared by the command loop and the diagnostics.
#pragma once
#include <cstdint>
#include <string_view>

// The leading decimal number of a text (blanks and a sign allowed), 0 when there is
// none, clamped to what 32 bits hold. Every numeric command argument is read this way.
std::int32_t ParseDecimal(std::string_view text);
