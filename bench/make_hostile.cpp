// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the hostile files the benchmark times: two headers that claim 65500 x 11000 gray
// pixels in progressive mode (1.4 GB of coefficients each, from 140 bytes), and 100 KB of
// 10,000 empty scans over a 4000 x 4000 picture; HEIFs whose grid claims 64 x 48 and says
// 30000 x 30000, of 141 x 141 tiles (the square of the items is libheif's time), of 1024 tiles
// (the most a decode takes), and a sound grid of 16 x 16 tiles that takes seconds to decode;
// PNGs (see below); and WebP: a 90-byte animation on an 18,800 x 18,800
// canvas, a 34-byte lossless picture of 9,800 x 9,800, and lossless streams of 4,096 and 65,536
// groups of prefix codes.

#include "hostile_heif.h"
#include "hostile_jpeg.h"
#include "hostile_png.h"
#include "hostile_webp.h"
#include "test_support.h"

#include <cstdio>
#include <string>

int main(int argc, char **argv)
{
    using namespace quorvant::test;
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_hostile FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    writeFile(folder + "/claims-a.jpg", emptyScans(65500, 11000, 1));
    writeFile(folder + "/claims-b.jpg", emptyScans(65500, 11000, 1));
    writeFile(folder + "/empty-scans.jpg", emptyScans(4000, 4000, 10'000));
    const HevcTile tile = hevcTile(64, 48), tiny = hevcTile(16, 16);
    writeFile(folder + "/canvas-lie.heic", heifGrid(tile, {.canvasWidth = 30000,
                                                           .canvasHeight = 30000,
                                                           .claimedWidth = 64,
                                                           .claimedHeight = 48}));
    writeFile(folder + "/tiles-141x141.heic", heifGrid(tiny, {.columns = 141, .rows = 141}));
    writeFile(folder + "/tiles-32x32.heic",
              heifGrid(tiny, {.columns = 32, .rows = 32, .sharedData = false}));
    writeFile(folder + "/slow-grid.heic", slowHeifGrid());
    // PNG: 1,000 zTXt chunks each inflating to 8 MB (8 MB), an 8 x 8 picture followed by a
    // gigabyte of compressed zeros (1 MB), an interlaced 250-megapixel RGBA picture (1 MB) and
    // the largest the pixel limit lets in, a gigapixel of 16-bit RGBA (8 MB).
    writeFile(folder + "/text-bombs.png", pngWithTextBombs("zTXt", 1000, 8 << 20));
    writeFile(folder + "/data-past-the-picture.png", pngWithTrailingData(std::uint64_t{1} << 30));
    writeFile(folder + "/interlaced-250mp.png", blankPng({15811, 15811, 8, 6, true}));
    writeFile(folder + "/gigapixel-rgba16.png", blankPng({31622, 31622, 16, 6, false}));
    writeFile(folder + "/giant-canvas.webp",
              flatAnimation(18800, 18800, 16, 16, 100, 100, {200, 40, 40, 128}));
    writeFile(folder + "/lossless-of-no-bits.webp", flatLossless(9800, 9800));
    writeFile(folder + "/many-codes.webp", losslessOfManyCodes(64));
    writeFile(folder + "/too-many-codes.webp", losslessOfManyCodes(256));
    return 0;
}
