// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// HEIF files whose boxes are written byte by byte to attack the reader: grids whose canvas is
// not the size their picture claims, grids of thousands of tiles, tiles coded larger than they
// say. Only the coded tile comes from an encoder (x265 through libheif); every box around it is
// written here.

#include "test_support.h"

#include <cstdint>

namespace quorvant::test {

// One picture coded with HEVC: its configuration box ("hvcC", header included) and its data.
struct HevcTile
{
    Bytes config;
    Bytes data;
    int width = 0;
    int height = 0;
};

// A tile of width x height, of patternRaster's picture.
HevcTile hevcTile(int width, int height);

// A grid of `columns` x `rows` items of the same coded tile: each with a copy of its own, or all
// pointing at one copy, so that thousands of tiles take a few dozen bytes each. A size left at 0
// is the true one.
struct HeifGridLayout
{
    int columns = 1;
    int rows = 1;
    // The canvas in the grid's descriptor; the true one is that of the tiles side by side.
    std::uint32_t canvasWidth = 0;
    std::uint32_t canvasHeight = 0;
    // The size the grid's "ispe" claims; the true one is the descriptor's canvas.
    std::uint32_t claimedWidth = 0;
    std::uint32_t claimedHeight = 0;
    // The size each tile's "ispe" claims.
    std::uint32_t tileClaimedWidth = 0;
    std::uint32_t tileClaimedHeight = 0;
    bool sharedData = true;
};
Bytes heifGrid(const HevcTile &tile, const HeifGridLayout &layout);

// The tile alone as the primary picture, its "ispe" claiming `claimedWidth` x `claimedHeight`
// (its true size for 0).
Bytes heifCoded(const HevcTile &tile, std::uint32_t claimedWidth = 0,
                std::uint32_t claimedHeight = 0);

// Pictures that take libheif a while to decode, within every bound, for stops to land in:
// a grid of 16 x 16 tiles of 256 x 256, each its own copy (seconds, read and decoded tile by
// tile), and one coded picture of 2048 x 1536 (one call of libheif that nothing interrupts).
// Made once for the process.
const Bytes &slowHeifGrid();
const Bytes &slowHeifCoded();

} // namespace quorvant::test
