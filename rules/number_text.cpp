#include "rules/number_text.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <system_error>

namespace {

constexpr std::string_view Blanks = " \t\r\n";

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The text without the blanks around it.
std::string_view Trimmed(std::string_view text) {
    const std::size_t start = text.find_first_not_of(Blanks);
    if (start == std::string_view::npos) return {};
    return text.substr(start, text.find_last_not_of(Blanks) - start + 1);
}

// from_chars takes a minus sign but no plus: a plus goes, provided what follows it
// begins a number (so that "+-5" stays unreadable). False when it does not.
bool DropPlus(std::string_view& text) {
    if (text.empty() || text[0] != '+') return true;
    text.remove_prefix(1);
    return !text.empty() && (IsDigit(text[0]) || text[0] == '.');
}

template <class Number> NumberRead Clamp(Number number, Number low, Number high, Number& value) {
    value = std::clamp(number, low, high);
    return value == number ? NUMBER_IN_RANGE : NUMBER_CLAMPED;
}

// Blanks, then a sign: the text after them, and whether the sign was a minus.
std::string_view SkipBlanksAndSign(std::string_view text, bool& negative) {
    negative                = false;
    const std::size_t start = text.find_first_not_of(" \t");
    if (start == std::string_view::npos) return {};
    text.remove_prefix(start);
    if (text[0] == '+' || text[0] == '-') {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    return text;
}

// The digits at the start of the text, saturated at the largest 64-bit value; 0 when
// there are none. `length` gets the number of digits.
std::uint64_t LeadingDigits(std::string_view text, std::size_t& length) {
    std::uint64_t value     = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    length                  = std::size_t(end - text.data());
    if (error == std::errc::result_out_of_range) return std::numeric_limits<std::uint64_t>::max();
    return error == std::errc() ? value : 0;
}

std::int32_t ClampToInt32(std::int64_t value) {
    return std::int32_t(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                 std::numeric_limits<std::int32_t>::max()));
}

}   // namespace

NumberRead ReadInteger(std::string_view text, std::int64_t low, std::int64_t high,
                       std::int64_t& value) {
    text = Trimmed(text);
    if (text.empty() || !DropPlus(text)) return NOT_A_NUMBER;
    const char*  end         = text.data() + text.size();
    std::int64_t number      = 0;
    const auto [stop, error] = std::from_chars(text.data(), end, number);
    if (stop != end) return NOT_A_NUMBER;
    // All digits, but more than 64 bits hold.
    if (error == std::errc::result_out_of_range)
        number = text[0] == '-' ? std::numeric_limits<std::int64_t>::min()
                                : std::numeric_limits<std::int64_t>::max();
    else if (error != std::errc())
        return NOT_A_NUMBER;
    return Clamp(number, low, high, value);
}

NumberRead ReadFraction(std::string_view text, double low, double high, double& value) {
    text = Trimmed(text);
    if (text.empty() || !DropPlus(text)) return NOT_A_NUMBER;
    // Digits and one point only: from_chars would take "inf", "nan" and, in its general
    // form, exponents too.
    const std::size_t first  = text[0] == '-' ? 1 : 0;
    int               digits = 0, points = 0;
    for (std::size_t i = first; i < text.size(); ++i) {
        if (IsDigit(text[i]))
            ++digits;
        else if (text[i] == '.' && points++ == 0)
            continue;
        else
            return NOT_A_NUMBER;
    }
    if (digits == 0) return NOT_A_NUMBER;
    const char* end          = text.data() + text.size();
    double      number       = 0;
    const auto [stop, error] = std::from_chars(text.data(), end, number, std::chars_format::fixed);
    if (stop != end) return NOT_A_NUMBER;
    if (error == std::errc::result_out_of_range) {
        // Too large when a digit other than 0 stands before the point, else too small.
        const std::string_view whole = text.substr(first, text.find('.') - first);
        const bool             large = whole.find_first_not_of('0') != std::string_view::npos;
        number                       = large ? std::numeric_limits<double>::infinity() : 0.0;
        if (first == 1) number = -number;
    } else if (error != std::errc()) {
        return NOT_A_NUMBER;
    }
    return Clamp(number, low, high, value);
}

std::int32_t ParseDecimal(std::string_view text) {
    bool                   negative = false;
    const std::string_view digits   = SkipBlanksAndSign(text, negative);
    std::size_t            length   = 0;
    // Saturated, so that the clamp below sees any number too large for 32 bits as such.
    const auto magnitude = std::int64_t(
        std::min<std::uint64_t>(LeadingDigits(digits, length), std::uint64_t(1) << 32));
    return ClampToInt32(negative ? -magnitude : magnitude);
}

std::int32_t ParseThousandths(std::string_view text) {
    bool             negative = false;
    std::string_view rest     = SkipBlanksAndSign(text, negative);
    std::size_t      length   = 0;
    const auto       whole =
        std::int64_t(std::min<std::uint64_t>(LeadingDigits(rest, length), std::uint64_t(1) << 32));
    rest.remove_prefix(length);
    std::int64_t fraction = 0;
    if (!rest.empty() && rest[0] == '.') {
        rest.remove_prefix(1);
        std::size_t places = 0;
        while (places < 3 && places < rest.size() && IsDigit(rest[places]))
            ++places;
        fraction = std::int64_t(LeadingDigits(rest.substr(0, places), length));
        for (; places < 3; ++places)
            fraction *= 10;
    }
    const std::int64_t value = whole * 1000 + fraction;
    return ClampToInt32(negative ? -value : value);
}
