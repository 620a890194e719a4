// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/error.h"
#include "base/parse_integer.h"

#include <gtest/gtest.h>

#include <optional>

namespace quorvant {
namespace {

struct ParseCase
{
    const char *text;
    std::optional<std::int32_t> value; // nullopt: refused
};

// Decimal text past the 32-bit range is refused, while hex text keeps up to eight significant
// digits as a bit pattern. So $FFFFFFFF is −1, and negating it gives 1. Negating $80000000 stays
// INT32_MIN, since its negation does not fit. Spaces may lead the sign but a tab may not, and
// nothing may trail.
const ParseCase kCases[] = {
    // decimal
    {"0", 0},
    {"42", 42},
    {"007", 7},
    {"   12", 12},
    {"+5", 5},
    {"-5", -5},
    {"  -100", -100},
    {"2147483647", 2147483647},
    {"2147483648", std::nullopt},
    {"-2147483648", INT32_MIN},
    {"-2147483649", std::nullopt},
    {"-0", 0},
    {"99999999999999999999", std::nullopt},
    // hexadecimal forms, read as 32-bit two's complement
    {"$10", 16},
    {"x10", 16},
    {"X1f", 31},
    {"0x10", 16},
    {"0XFF", 255},
    {"-$10", -16},
    {"+x10", 16},
    {"$7FFFFFFF", 2147483647},
    {"$FFFFFFFF", -1},
    {"-$FFFFFFFF", 1},
    {"$80000000", INT32_MIN},
    {"-$80000000", INT32_MIN},
    {"$000000001", 1},            // leading zeros are not significant
    {"$100000000", std::nullopt}, // nine significant digits
    {"  -0x1f", -31},
    {"$ffffffff", -1},
    {"$", std::nullopt},
    {"$ 10", std::nullopt},
    {"$-5", std::nullopt},
    {"0x+5", std::nullopt},
    {"0x", std::nullopt},
    {"x", std::nullopt},
    {"$G", std::nullopt},
    {"00x10", std::nullopt},
    // anything else
    {"", std::nullopt},
    {"   ", std::nullopt},
    {"12 ", std::nullopt},
    {"1 2", std::nullopt},
    {"+", std::nullopt},
    {"-", std::nullopt},
    {"+-5", std::nullopt},
    {"--5", std::nullopt},
    {"- 5", std::nullopt},
    {"\t5", std::nullopt},
    {"1.5", std::nullopt},
    {"1e3", std::nullopt},
    {"abc", std::nullopt},
};

TEST(ParseInteger, AcceptsAndRefusesTheDocumentedForms)
{
    for (const ParseCase &c : kCases) {
        SCOPED_TRACE(std::string("text '") + c.text + "'");
        // tryParseInteger answers refusal with an empty optional, while ParseInteger, below,
        // throws for the same texts.
        EXPECT_EQ(tryParseInteger(c.text), c.value);
    }
}

TEST(ParseInteger, RefusalCarriesTheTextInItsMessage)
{
    try {
        ParseInteger("12 ");
        FAIL() << "no error";
    } catch (const Error &e) {
        // The text is quoted exactly as given, trailing space and empty text included.
        EXPECT_STREQ(e.what(), "'12 ' is not a valid integer value");
    }
    try {
        ParseInteger("");
        FAIL() << "no error";
    } catch (const Error &e) {
        EXPECT_STREQ(e.what(), "'' is not a valid integer value");
    }
    // On accepted text the throwing form returns the same value as tryParseInteger.
    EXPECT_EQ(ParseInteger("x10"), 16);
}

} // namespace
} // namespace quorvant
