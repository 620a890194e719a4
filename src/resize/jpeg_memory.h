// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <initializer_list>

#include <cstdio>

#include <jpeglib.h>

namespace quorvant {

// Tables, colour maps and dither errors of a codec set up for a picture: well under this.
inline constexpr std::size_t kCodecTables = 256 * 1024;

std::size_t roundUp(std::size_t value, std::size_t multiple);
// The sum of the parts, saturating rather than wrapping around.
std::size_t memorySum(std::initializer_list<std::size_t> parts);

// The most the codec allocates from jpeg_start_decompress on, for the output settings chosen.
std::size_t decoderCodecMemory(const jpeg_decompress_struct &ci, bool multipleScans);
// The codec's part of an encode of that size.
std::size_t encoderCodecMemory(std::size_t width, std::size_t height, bool progressive);

} // namespace quorvant
