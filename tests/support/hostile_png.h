// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// PNG files built chunk by chunk to attack the reader: text that inflates to gigabytes, data
// that goes on past the picture, giant pictures in a few megabytes. Streams of zeros are made in
// time proportional to their compressed size, so a test can make a gigabyte's worth at once.

#include "test_support.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorvant::test {

// One chunk: its length, type, data and checksum.
Bytes pngChunk(std::string_view type, const Bytes &data);

// A zlib stream of `head` followed by `zeros` zero bytes.
Bytes zlibWithZeros(const Bytes &head, std::uint64_t zeros);

struct PngLayout
{
    int width = 8;
    int height = 8;
    int bitDepth = 8;
    int colourType = 2; // 0 gray, 2 RGB, 3 palette, 4 gray and alpha, 6 RGBA
    bool interlaced = false;
};

// The bytes of the filtered rows of `layout` (every pass's, interlaced): what its stream
// inflates to.
std::uint64_t pngDataBytes(const PngLayout &layout);

// A PNG of `layout` with `before` chunks ahead of its data, `data` (a zlib stream) split into
// IDAT chunks of at most `idatSize` bytes, and `after` chunks after it.
Bytes pngOf(const PngLayout &layout, const std::vector<Bytes> &before, const Bytes &data,
            std::size_t idatSize = 1 << 20, const std::vector<Bytes> &after = {});

// A picture all of zeros (black, or fully transparent): a gigapixel in a few megabytes.
Bytes blankPng(const PngLayout &layout);

// The zlib stream of the rows of patternRaster's colour picture of `width` x `height`, as 8-bit
// RGB, followed by `zeros` zero bytes.
Bytes patternRows(int width, int height, std::uint64_t zeros = 0);

// A text chunk of `type` (tEXt, zTXt or iTXt) under `keyword`, its text as given: for zTXt, and
// for iTXt when `compressed`, a zlib stream.
Bytes textChunk(std::string_view type, std::string_view keyword, const Bytes &text,
                bool compressed = false);

// `count` text chunks of `type` (zTXt or iTXt, keyword "Comment") each inflating to `inflated`
// bytes of zeros, ahead of an 8 x 8 picture.
Bytes pngWithTextBombs(std::string_view type, int count, std::uint64_t inflated);

// An iTXt chunk of the XMP keyword, its text compressed or not.
Bytes xmpChunk(const std::string &xmp, bool compressed);

// An 8 x 8 picture of patternRaster whose data goes on with `zeros` bytes after its last row,
// the stream's own checksum still right.
Bytes pngWithTrailingData(std::uint64_t zeros);

} // namespace quorvant::test
