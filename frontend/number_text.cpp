/*
 * Turns the number at the start of a text into a 32-bit integer, whole or in thousandths. Both
 * parsers skip blanks, take one optional sign and stop at the first character that does not fit,
 * without reporting an error. They compute in 64 bits and leave the final limiting to
 * ClampToInt32.
 */
#include "frontend/number_text.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace {

std::int32_t ClampToInt32(std::int64_t value) {
    if (value > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    if (value < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
    return std::int32_t(value);
}

}   // namespace

std::int32_t ParseDecimal(std::string_view text) {
    std::size_t start = text.find_first_not_of(" \t");
    if (start == std::string_view::npos) return 0;
    text.remove_prefix(start);
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        value = value * 10 + (c - '0');
        // Stops before 64 bits can overflow. The limit is one above the 32-bit maximum so that
        // -2147483648 is still read exactly.
        if (value > std::int64_t(std::numeric_limits<std::int32_t>::max()) + 1) break;
    }
    if (negative) value = -value;
    return ClampToInt32(value);
}

std::int32_t ParseThousandths(std::string_view text) {
    std::size_t start = text.find_first_not_of(" \t");
    if (start == std::string_view::npos) return 0;
    text.remove_prefix(start);
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    constexpr std::int64_t Limit = std::int64_t(std::numeric_limits<std::int32_t>::max()) + 1;
    std::int64_t whole = 0;
    std::size_t  i     = 0;
    // Excess digits are still consumed after the value stops growing, so that i reaches the
    // decimal point.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        if (whole <= Limit) whole = whole * 10 + (text[i] - '0');
    std::int64_t fraction = 0;
    int          places   = 0;
    if (i < text.size() && text[i] == '.') {
        for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
            if (places < 3) fraction = fraction * 10 + (text[i] - '0'), ++places;
    }
    // Pads to three places: "1.05" has fraction 5 after two places, which becomes 50 and gives
    // 1050.
    for (; places < 3; ++places) fraction *= 10;
    std::int64_t value = std::min(whole, Limit) * 1000 + fraction;
    if (negative) value = -value;
    return ClampToInt32(value);
}
