// SPDX-License-Identifier: GPL-3.0-or-later
#include "dimension_math.h"

#include "base/parse_integer.h"

namespace quorvant {

namespace {

// Products of two 64-bit values are formed in 128 bits and the result saturates, so no input
// can overflow.
__extension__ typedef __int128 Wide;

// Ceiling of a / b for any signs (b != 0); C++ division truncates towards zero.
std::int64_t ceilDiv(Wide a, Wide b)
{
    Wide q = a / b;
    const Wide r = a % b;
    if (r != 0 && ((r > 0) == (b > 0)))
        ++q;
    if (q > INT64_MAX)
        return INT64_MAX;
    if (q < INT64_MIN)
        return INT64_MIN;
    return static_cast<std::int64_t>(q);
}

} // namespace

std::int64_t ScaleByPercent(std::int64_t size, std::int64_t percent)
{
    return ceilDiv(static_cast<Wide>(size) * percent, 100);
}

std::optional<std::int64_t> PercentOfOriginal(std::int64_t newWidth, std::int64_t originalWidth)
{
    if (originalWidth == 0)
        return std::nullopt;
    return ceilDiv(static_cast<Wide>(newWidth) * 100, originalWidth);
}

std::optional<std::int64_t> AspectHeight(std::int64_t newWidth, std::int64_t originalWidth,
                                         std::int64_t originalHeight)
{
    const auto percent = PercentOfOriginal(newWidth, originalWidth);
    if (!percent)
        return std::nullopt;
    return ScaleByPercent(originalHeight, *percent);
}

bool IsNotInteger(std::string_view text)
{
    return !tryParseInteger(text).has_value();
}

} // namespace quorvant
