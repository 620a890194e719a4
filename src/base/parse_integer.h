// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvant {

// Reads a whole text as a 32-bit signed integer: leading spaces, an optional sign, then decimal
// digits or a hexadecimal form ("$", "x", "X", "0x" or "0X" and at most 8 significant hex digits,
// taken as a two's-complement pattern). Nothing may follow the number.
std::optional<std::int32_t> tryParseInteger(std::string_view text);

// "'<text>' is not a valid integer value".
std::string notAnIntegerMessage(std::string_view text);

// As tryParseInteger, but a text that is not an integer throws Error with
// "'<text>' is not a valid integer value".
std::int32_t ParseInteger(std::string_view text);

} // namespace quorvant
