// SPDX-License-Identifier: GPL-3.0-or-later
#include "parse_integer.h"

#include "base/error.h"

#include <string>

namespace quorvant {

namespace {

// Gives 0 to 15 for a hex digit of either case and -1 for any other byte, which parseHexDigits
// takes as a refusal.
int hexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Hex digits as a 32-bit pattern; leading zeros do not count towards the eight allowed.
std::optional<std::uint32_t> parseHexDigits(std::string_view digits)
{
    if (digits.empty())
        return std::nullopt;
    std::uint32_t value = 0;
    int significant = 0;
    for (char c : digits) {
        const int d = hexDigitValue(c);
        if (d < 0)
            return std::nullopt;
        // Zeros before the first non-zero digit are not counted, so "000000FF" has 2 significant
        // digits while "100000000" reaches 9 and is refused before the shift could drop its top
        // bits.
        if (value != 0 || d != 0)
            ++significant;
        if (significant > 8)
            return std::nullopt;
        value = (value << 4) | static_cast<std::uint32_t>(d);
    }
    return value;
}

// Decimal digits up to `limit` (2147483647, or 2147483648 after a minus sign).
std::optional<std::uint32_t> parseDecimalDigits(std::string_view digits, std::uint32_t limit)
{
    if (digits.empty())
        return std::nullopt;
    // The limit is at most 2147483648, so value * 10 + 9 stays far inside 64 bits before it is
    // compared.
    std::uint64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value > limit)
            return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

} // namespace

std::optional<std::int32_t> tryParseInteger(std::string_view text)
{
    std::size_t i = 0;
    // Only spaces are skipped, and only in front: "12 " fails because the trailing space is not a
    // digit.
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const std::string_view rest = text.substr(i);

    std::optional<std::uint32_t> magnitude;
    // A prefix with no digits after it ("$", "0x") gives empty digits and so no value; "$FFFFFFFF"
    // is the pattern of -1.
    if (rest.starts_with('$') || rest.starts_with('x') || rest.starts_with('X'))
        magnitude = parseHexDigits(rest.substr(1));
    else if (rest.starts_with("0x") || rest.starts_with("0X"))
        magnitude = parseHexDigits(rest.substr(2));
    else
        magnitude = parseDecimalDigits(rest, negative ? 2147483648u : 2147483647u);
    if (!magnitude)
        return std::nullopt;

    // Two's-complement arithmetic in unsigned space: "-$80000000" and "-2147483648" both land
    // on the smallest value without overflow.
    const std::uint32_t bits = negative ? 0u - *magnitude : *magnitude;
    // Converting an unsigned value past INT32_MAX to int32_t wraps modulo 2^32, so 0x80000000
    // becomes -2147483648.
    return static_cast<std::int32_t>(bits);
}

std::string notAnIntegerMessage(std::string_view text)
{
    return "'" + std::string(text) + "' is not a valid integer value";
}

std::int32_t ParseInteger(std::string_view text)
{
    // ParseInteger and tryParseInteger accept exactly the same texts.
    if (auto value = tryParseInteger(text))
        return *value;
    throw Error(notAnIntegerMessage(text));
}

} // namespace quorvant
