// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace quorvant {

// The arithmetic of the size inputs, exact in 64 bits. Results can leave the 32-bit range only
// for inputs far beyond what the window allows; they are returned as they are, and the rules
// write them as the nearest 32-bit value (sizeText in dimension_rules.h).

// The ceiling (towards plus infinity) of size * percent / 100.
std::int64_t ScaleByPercent(std::int64_t size, std::int64_t percent);

// The ceiling of 100 * newWidth / originalWidth; no value for an original width of 0.
std::optional<std::int64_t> PercentOfOriginal(std::int64_t newWidth, std::int64_t originalWidth);

// The height that goes with a new width through a whole percentage rounded up:
// ScaleByPercent(originalHeight, PercentOfOriginal(newWidth, originalWidth)).
std::optional<std::int64_t> AspectHeight(std::int64_t newWidth, std::int64_t originalWidth,
                                         std::int64_t originalHeight);

// True when the text is not a whole number that ParseInteger accepts. Never reports anything.
bool IsNotInteger(std::string_view text);

} // namespace quorvant
