// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string_view>

namespace quorvant {

// The largest number a pixel edit may hold; 5000 itself is accepted.
inline constexpr int MaxTargetSize = 5000;
inline constexpr std::string_view kTooLargeMessage = "Image size too large to process";

// The range of a percentage.
inline constexpr int kMinPercent = 0;
inline constexpr int kMaxPercent = 1000;

} // namespace quorvant
