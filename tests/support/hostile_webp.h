// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// WebP files built byte by byte to attack the decoder: pictures and canvases far larger than
// the few dozen bytes that describe them.

#include <cstdint>
#include <vector>

namespace quorvant::test {

// One colour of a flat picture, alpha 255 opaque.
struct FlatColour
{
    std::uint8_t red = 0, green = 0, blue = 0, alpha = 255;
};

// The lossless bitstream (a VP8L chunk's payload) of a picture of width x height in one colour:
// each of its codes has one symbol, which takes no bit, so that the stream is 13 bytes
// whatever the size (1 to 16384 a side).
std::vector<std::uint8_t> flatLosslessStream(int width, int height, FlatColour colour = {});

// A still lossless WebP of that stream: 34 bytes.
std::vector<std::uint8_t> flatLossless(int width, int height, FlatColour colour = {});

// A lossless picture of 4 side x 4 side, black, that has a group of prefix codes for each 4 x 4
// block: side² groups (up to 65,536 for a side of 256), each with a green code of 2,048 symbols
// beside a colour cache of 2,048, the largest tables libwebp builds. The codes take 14 bytes a
// group; libwebp builds 20 KB of tables for each.
std::vector<std::uint8_t> losslessOfManyCodes(int side);

// An animation of one frame, a flat lossless picture of frameWidth x frameHeight at (x, y)
// (even: the format stores offsets halved), on a canvas of canvasWidth x canvasHeight (up to
// 2^24 a side): 90 bytes.
std::vector<std::uint8_t> flatAnimation(int canvasWidth, int canvasHeight, int frameWidth,
                                        int frameHeight, int x, int y, FlatColour colour = {});

} // namespace quorvant::test
