// SPDX-License-Identifier: GPL-3.0-or-later
// Writes one photo in every format Quorvant reads, for the benchmark to time each reader on the
// same pixels: the middle 4000 x 3000 (12 megapixels, a phone's photo) of a JPEG, as JPEG, PNG,
// WebP, HEIC and AVIF (the libraries' own encoders at quality 90).

#include "format_fixtures.h"
#include "test_support.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char **argv)
{
    using namespace quorvant::test;
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_formats PHOTO.jpg FOLDER\n");
        return 2;
    }
    const Raster whole = decodeJpeg(readFile(argv[1])).raster;
    const int width = std::min(whole.width, 4000), height = std::min(whole.height, 3000);
    Raster middle{width, height, 3, {}};
    const int left = (whole.width - width) / 2, top = (whole.height - height) / 2;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t *row = whole.pixel(left, top + y);
        middle.pixels.insert(middle.pixels.end(), row, row + std::size_t(width) * 3);
    }
    const std::string folder = argv[2];
    JpegOptions options;
    options.quality = 90;
    writeFile(folder + "/photo.jpg", encodeJpeg(middle, options));
    writeFile(folder + "/photo.png", pngOf(middle));
    writeFile(folder + "/photo.webp", webpOf(middle));
    writeFile(folder + "/photo.heic", heifOf(middle, false));
    writeFile(folder + "/photo.avif", heifOf(middle, true));
    std::printf("%d %d\n", width, height);
    return 0;
}
