// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

namespace quorvant {

// What libwebp's lossless decoder builds before the first pixel of a picture: for every group
// of prefix codes that the picture's map of groups uses, five decoding tables, whose size the
// colour cache sets. A stream of a few hundred kilobytes can name 65,536 groups, each with a
// code of 2,048 symbols: 1.3 GB of tables and 18 s of building them before any pixel.
struct LosslessCodes
{
    // The groups whose codes libwebp reads: every one up to the highest the map names.
    int groupsRead = 1;
    // Those it builds tables for: the same, or those the map uses where it names more than
    // 1,000 or more than the picture has pixels.
    int groupsBuilt = 1;
    // The colour cache holds 2^cacheBits colours; 0: none.
    int cacheBits = 0;
    // The width of the decoder's own picture: the picture's, or less where a palette of a few
    // colours packs several pixels into one.
    int codedWidth = 0;
    // The pictures of the transforms (a predictor's, a colour transform's, a palette) and the
    // map of groups, which the decoder keeps while it decodes.
    std::size_t transformBytes = 0;
    // A palette alone, no colour cache, and codes of one symbol for red, blue and alpha: an
    // alpha plane so coded is decoded at 1 byte a pixel.
    bool bytePalette = false;
    // The bytes of the stream before its first pixel, all of which libwebp reads before it
    // decodes a pixel, and reads again from the start whenever they are not all there yet;
    // 0 where the codes were not read (too many groups) or break.
    std::size_t headerBytes = 0;

    // What libwebp 1.2 allocates for the tables and their groups.
    std::size_t tableBytes() const;
    // What the lossless decoder holds for the picture (or the alpha plane) of `height` rows: its
    // own picture, at 4 bytes a pixel (or 1), and those of its transforms and its map.
    std::size_t pictureBytes(int height, bool alphaPlane) const;
};

// libwebp's encoder writes at most 2,600 groups (its largest map of groups); a stream naming
// more than this many is refused before libwebp reads their codes. So many of the largest codes
// take 85 MB of tables and 0.2 s to build; 65,536 of them took 18 s and 900 MB.
inline constexpr int kMaxLosslessGroups = 4096;

// Reads the lossless image stream of a picture of width x height (a VP8L chunk's data after its
// 5-byte header, or a compressed ALPH chunk's after its first byte) up to its first pixel, as
// libwebp reads it: its transforms and their pictures, its colour cache, its map of groups and
// their codes. None where the stream ends or breaks before its groups are known: libwebp's
// decode then fails there. The map is kept while it is read, as libwebp keeps it: `reserve` is
// told its size before it is allocated.
std::optional<LosslessCodes>
readLosslessCodes(std::span<const std::uint8_t> stream, int width, int height,
                  const std::function<void(std::size_t)> &reserve = {});

} // namespace quorvant
