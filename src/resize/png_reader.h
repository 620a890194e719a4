// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "picture_reader.h"

#include <cstdint>
#include <span>

namespace quorvant {

// Whether a file beginning with `head` is a PNG.
bool isPng(std::span<const std::uint8_t> head);

// PNG files through libpng: 1 to 16 bits, gray, palette and colour, with or without alpha,
// interlaced or not. Rows come as RGB (16-bit samples rounded to 8, transparency laid over
// white); a non-interlaced picture streams a row at a time, an interlaced one is held whole at
// 3 bytes a pixel. Text chunks are never inflated but for the first XMP, with metadata kept.
std::unique_ptr<PictureReader> openPng(const SourceFile &source, const DecodeControl &control);

} // namespace quorvant
