// SPDX-License-Identifier: GPL-3.0-or-later
// Micro-benchmarks of the engine's parts, on pictures made here.

#include "resize/jpeg_codec.h"
#include "resize/nearest.h"
#include "resize/resize_image.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

using namespace quorvant;

// An Exif segment whose IFD0 holds only the orientation.
MarkerSegment exifOrientation(int orientation)
{
    return {0xE1, {'E',  'x',
                   'i',  'f',
                   0,    0,
                   'M',  'M',
                   0,    42,
                   0,    0,
                   0,    8,
                   0,    1,
                   0x01, 0x12,
                   0,    3,
                   0,    0,
                   0,    1,
                   0,    static_cast<std::uint8_t>(orientation),
                   0,    0,
                   0,    0,
                   0,    0}};
}

// A photo-like JPEG of the given size in a temporary file, stored as shown by `orientation`.
std::string makePhoto(int width, int height, bool progressive, int orientation = 1)
{
    // mkstemp replaces the trailing XXXXXX in this array with a unique name and creates the file,
    // so the array itself holds the path that is returned below.
    char path[] = "/tmp/quorvant-bench-XXXXXX";
    const int fd = ::mkstemp(path);
    {
        // The inner block ends the encoder's lifetime before the descriptor is closed.
        // Orientations other than 1 add an Exif segment.
        EncodeSettings settings{.progressive = progressive};
        if (orientation != 1)
            settings.markers.push_back(exifOrientation(orientation));
        JpegEncoder encoder(fd, width, height, settings);
        std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * 3);
        // A fixed seed gives every call the same noise, so each benchmark encodes identical
        // pixels.
        unsigned seed = 1;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                seed = seed * 1103515245u + 12345u;
                // Noise is 0 to 23, taken from bits 16 and up of the generator.
                const int noise = static_cast<int>((seed >> 16) % 24);
                // Red rises left to right. For x = 800 of 1600 that is 127 before noise. The & 255
                // wraps any sum past 255.
                row[x * 3 + 0] = static_cast<std::uint8_t>((x * 255 / width + noise) & 255);
                row[x * 3 + 1] = static_cast<std::uint8_t>((y * 255 / height + noise) & 255);
                row[x * 3 + 2] = static_cast<std::uint8_t>(((x ^ y) + noise) & 255);
            }
            // One row per writeRows call.
            const std::uint8_t *rows[] = {row.data()};
            encoder.writeRows(rows, 1);
        }
        encoder.finish();
    }
    ::close(fd);
    return path;
}

void resizeHalf(benchmark::State &state, bool progressive, int orientation = 1)
{
    const int width = static_cast<int>(state.range(0));
    // A 4:3 picture: 1600 gives 1200, and 4000 gives 3000.
    const int height = width * 3 / 4;
    const std::string source = makePhoto(width, height, progressive, orientation);
    const std::string output = source + "-out.jpg";
    // Half of the shown size: a sideways photo shows its height across.
    const bool sideways = orientation >= 5;
    // Orientations 5 to 8 swap the shown sides. At 1600 x 1200 with orientation 6, w = (1200 + 1)
    // / 2 = 600 and h = 800. The + 1 rounds odd sides up.
    const std::string w = std::to_string(((sideways ? height : width) + 1) / 2);
    const std::string h = std::to_string(((sideways ? width : height) + 1) / 2);
    for (auto _ : state)
        ResizeImage(source, output, w, h);
    // Items are source pixels per iteration, whatever the orientation.
    state.SetItemsProcessed(state.iterations() * width * height);
    std::remove(source.c_str());
    std::remove(output.c_str());
}

void resizeHalfBaseline(benchmark::State &state)
{
    resizeHalf(state, false);
}
BENCHMARK(resizeHalfBaseline)->Arg(1600)->Arg(4000)->Unit(benchmark::kMillisecond);

void resizeHalfProgressive(benchmark::State &state)
{
    resizeHalf(state, true);
}
BENCHMARK(resizeHalfProgressive)->Arg(1600)->Arg(4000)->Unit(benchmark::kMillisecond);

// Turned on its side (orientation 6) and upside down (3): sampled into a target-size raster.
void resizeHalfTurnedSideways(benchmark::State &state)
{
    resizeHalf(state, false, 6);
}
BENCHMARK(resizeHalfTurnedSideways)->Arg(1600)->Arg(4000)->Unit(benchmark::kMillisecond);

void resizeHalfUpsideDown(benchmark::State &state)
{
    resizeHalf(state, false, 3);
}
BENCHMARK(resizeHalfUpsideDown)->Arg(1600)->Arg(4000)->Unit(benchmark::kMillisecond);

void sampleRow(benchmark::State &state)
{
    const int width = 5640;
    std::vector<std::uint8_t> source(static_cast<std::size_t>(width) * 3, 7);
    std::vector<std::uint8_t> target(static_cast<std::size_t>(width / 2) * 3);
    // This halves a 5640-pixel row to 2820 pixels. The source is a constant value of 7 in every
    // byte.
    const RowSampler sampler(DecodedLayout::Rgb, {}, width, width / 2);
    for (auto _ : state) {
        sampler.sample(source.data(), target.data());
        // Keeps the writes to target from being optimised away.
        benchmark::DoNotOptimize(target.data());
    }
    // Items here are target pixels, not source ones.
    state.SetItemsProcessed(state.iterations() * width / 2);
}
BENCHMARK(sampleRow);

} // namespace

// Supplies main, which runs every registered benchmark at each of its Arg sizes.
BENCHMARK_MAIN();
