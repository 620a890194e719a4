// SPDX-License-Identifier: GPL-3.0-or-later
// HEIF files written box by box to cost more than they claim: a canvas larger than its picture,
// tiles coded larger than they say, thousands of tiles, tiles that share their data. Each is
// refused before anything large is taken from the budget; grids within the bounds decode; and
// a stop while libheif decodes ends the decode, never the process.

#include "base/error.h"
#include "resize/memory_budget.h"
#include "resize/resize_image.h"

#include "hostile_heif.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <stop_token>
#include <thread>

namespace quorvant {
namespace {

using namespace std::chrono_literals;
using test::Bytes;
using test::errorOf;
using test::HeifGridLayout;

const test::HevcTile &smallTile()
{
    static const test::HevcTile tile = test::hevcTile(64, 48);
    return tile;
}

const test::HevcTile &tinyTile()
{
    static const test::HevcTile tile = test::hevcTile(16, 16);
    return tile;
}

Bytes repeatedPictures(int times)
{
    test::HevcTile tile = smallTile();
    for (int i = 1; i < times; ++i)
        tile.data.insert(tile.data.end(), smallTile().data.begin(), smallTile().data.end());
    return test::heifCoded(tile);
}

struct HostileCase
{
    const char *name;
    std::function<Bytes()> make;
    std::string message;
    std::size_t budget = std::size_t{256} << 20;
};

TEST(HeifHardening, HostileFilesAreRefusedBeforeTheirCost)
{
    const HostileCase cases[] = {
        // 500 bytes that made libheif allocate 5 GB: the budget came from the claim.
        {"canvas_larger_than_claimed",
         [] {
             return test::heifGrid(smallTile(), {.canvasWidth = 30000,
                                                 .canvasHeight = 30000,
                                                 .claimedWidth = 64,
                                                 .claimedHeight = 48});
         },
         "HEIF error: a picture of 64 x 48 is composed on a canvas of 30000 x 30000"},
        {"tiles_short_of_their_canvas",
         [] {
             return test::heifGrid(smallTile(), {.columns = 2,
                                                 .rows = 2,
                                                 .canvasWidth = 200,
                                                 .canvasHeight = 100,
                                                 .sharedData = false});
         },
         "HEIF error: a grid of 2 x 2 tiles of 64 x 48 is not a canvas of 200 x 100"},
        // Each tile decoded at its coded size, 16 times what it claims.
        {"tiles_coded_larger_than_claimed",
         [] {
             return test::heifGrid(test::hevcTile(256, 192), {.columns = 2,
                                                              .rows = 2,
                                                              .canvasWidth = 32,
                                                              .canvasHeight = 24,
                                                              .tileClaimedWidth = 16,
                                                              .tileClaimedHeight = 12,
                                                              .sharedData = false});
         },
         "HEIF error: a picture of 16 x 12 is coded as 256 x 192"},
        {"picture_coded_larger_than_claimed",
         [] { return test::heifCoded(test::hevcTile(640, 480), 64, 48); },
         "HEIF error: a picture of 64 x 48 is coded as 640 x 480"},
        {"still_picture_of_three_pictures", [] { return repeatedPictures(3); },
         "HEIF error: a still picture coded as 3 pictures"},
        // 1056 tiles: libheif's time grows with their square.
        {"tiles_past_the_bound",
         [] {
             return test::heifGrid(tinyTile(), {.columns = 33, .rows = 32, .sharedData = false});
         },
         kOutOfResourcesMessage},
        // 2071 items; refused before libheif reads a box.
        {"items_past_the_bound",
         [] { return test::heifGrid(tinyTile(), {.columns = 46, .rows = 45}); },
         kOutOfResourcesMessage},
        // Each decode reads and decodes the whole of what every tile points at.
        {"tiles_sharing_their_data",
         [] { return test::heifGrid(smallTile(), {.columns = 2, .rows = 2}); },
         kOutOfResourcesMessage},
        // An honest grid of 1024 x 1024 does not fit in 16 MB.
        {"grid_past_the_budget",
         [] {
             return test::heifGrid(test::hevcTile(128, 128),
                                   {.columns = 8, .rows = 8, .sharedData = false});
         },
         kOutOfResourcesMessage, std::size_t{16} << 20},
    };
    for (const HostileCase &c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const std::string source = dir.file("photo.heic");
        test::writeFile(source, c.make());
        MemoryBudget budget(c.budget);
        ResizeSettings options;
        options.budget = &budget;
        EXPECT_EQ(errorOf([&] {
                      resizePhoto(source, dir.file("out.jpg"), TargetRule::exact(10, 10), options);
                  }),
                  c.message);
        EXPECT_FALSE(test::fileExists(dir.file("out.jpg")));
        EXPECT_EQ(budget.peak(), 0u) << "refused before the decode took its memory";
    }
}

TEST(HeifHardening, GridsWithinTheBoundsDecode)
{
    const std::tuple<const char *, Bytes, int, int> cases[] = {
        // At the bound: 1024 tiles.
        {"tiles_at_the_bound",
         test::heifGrid(tinyTile(), {.columns = 32, .rows = 32, .sharedData = false}), 512, 512},
        // The last column and row reach past the canvas, as a photo's edge tiles do.
        {"edge_tiles_past_the_canvas",
         test::heifGrid(smallTile(), {.columns = 3,
                                      .rows = 2,
                                      .canvasWidth = 150,
                                      .canvasHeight = 90,
                                      .sharedData = false}),
         150, 90},
    };
    for (const auto &[name, file, width, height] : cases) {
        SCOPED_TRACE(name);
        test::TempDir dir;
        const std::string source = dir.file("photo.heic");
        test::writeFile(source, file);
        MemoryBudget budget(std::size_t{256} << 20);
        ResizeSettings options;
        options.budget = &budget;
        resizePhoto(source, dir.file("out.jpg"), TargetRule::percent(100, 100), options);
        const auto decoded = test::decodeJpeg(test::readFile(dir.file("out.jpg")));
        EXPECT_EQ(decoded.raster.width, width);
        EXPECT_EQ(decoded.raster.height, height);
        EXPECT_EQ(budget.inUse(), 0u);
    }
}

// The stop comes once the decode has taken its memory, that is while libheif decodes: for the
// grid between two tiles, for the coded picture after libheif's one call. It used to make a read
// fail, on which libheif asserts and aborts the whole process.
TEST(HeifHardening, AStopWhileLibheifDecodesEndsTheDecodeOnly)
{
    const std::pair<const char *, const Bytes *> cases[] = {
        {"grid", &test::slowHeifGrid()},
        {"coded", &test::slowHeifCoded()},
    };
    for (const auto &[name, file] : cases) {
        SCOPED_TRACE(name);
        test::TempDir dir;
        const std::string source = dir.file("photo.heic");
        test::writeFile(source, *file);
        MemoryBudget budget(std::size_t{1} << 30);
        ResizeSettings options;
        options.budget = &budget;
        std::stop_source stop;
        auto resized = std::async(std::launch::async, [&] {
            resizePhoto(source, dir.file("out.jpg"), TargetRule::exact(10, 10), options,
                        stop.get_token());
        });
        const auto giveUp = std::chrono::steady_clock::now() + 20s;
        while (budget.inUse() == 0 && resized.wait_for(1ms) == std::future_status::timeout &&
               std::chrono::steady_clock::now() < giveUp) {
        }
        stop.request_stop();
        ASSERT_EQ(resized.wait_for(20s), std::future_status::ready);
        EXPECT_THROW(resized.get(), StopRequested);
        EXPECT_GT(budget.peak(), 0u) << "stopped while decoding";
        EXPECT_EQ(budget.inUse(), 0u);
        EXPECT_FALSE(test::fileExists(dir.file("out.jpg")));
    }
}

} // namespace
} // namespace quorvant
