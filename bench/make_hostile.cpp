// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the hostile files the benchmark times: two headers that claim 65500 x 11000 gray
// pixels in progressive mode (1.4 GB of coefficients each, from 140 bytes), and 100 KB of
// 10,000 empty scans over a 4000 x 4000 picture. WebP: a 90-byte animation on an 18,800 x 18,800
// canvas, a 34-byte lossless picture of 9,800 x 9,800, and lossless streams of 4,096 and 65,536
// groups of prefix codes.

#include "hostile_jpeg.h"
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
    writeFile(folder + "/giant-canvas.webp",
              flatAnimation(18800, 18800, 16, 16, 100, 100, {200, 40, 40, 128}));
    writeFile(folder + "/lossless-of-no-bits.webp", flatLossless(9800, 9800));
    writeFile(folder + "/many-codes.webp", losslessOfManyCodes(64));
    writeFile(folder + "/too-many-codes.webp", losslessOfManyCodes(256));
    return 0;
}
