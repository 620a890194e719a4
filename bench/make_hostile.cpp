// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the hostile files the benchmark times: two headers that claim 65500 x 11000 gray
// pixels in progressive mode (1.4 GB of coefficients each, from 140 bytes), and 100 KB of
// 10,000 empty scans over a 4000 x 4000 picture.

#include "hostile_jpeg.h"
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
    return 0;
}
