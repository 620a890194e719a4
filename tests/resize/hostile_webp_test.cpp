// SPDX-License-Identifier: GPL-3.0-or-later
// WebP files far larger than their bytes: the reader takes from the budget what libwebp's decode
// holds and refuses one that cannot fit before it starts; an animation costs its first frame,
// never its canvas; and a smooth scaler's wish for smaller rows is met by libwebp's scaled
// decode, the nearest scaler's rows staying those of the whole picture.

#include "resize/error.h"
#include "resize/memory_budget.h"
#include "resize/picture_reader.h"
#include "resize/source_file.h"
#include "resize/webp_reader.h"

#include "format_fixtures.h"
#include "hostile_webp.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quorvant {
namespace {

using test::Bytes;
using test::Raster;

constexpr std::size_t kMiB = 1024 * 1024;

// A WebP written to a file and opened by its reader (for a box when one is given) on `budget`.
class OpenedWebp
{
public:
    OpenedWebp(const Bytes &file, MemoryBudget &budget, int box = 0)
    {
        test::writeFile(dir_.file("picture.webp"), file);
        source_.emplace(dir_.file("picture.webp"));
        const DecodeControl control{.budget = &budget};
        reader_ =
            box > 0 ? openWebpForBox(*source_, control, box, box) : openWebp(*source_, control);
    }
    PictureReader &reader() { return *reader_; }

    // Every row of the started decode, each row looked at by `look` as it comes.
    Raster readAll(const std::function<void(int y, const std::uint8_t *row)> &look = {})
    {
        const int width = reader_->outputWidth();
        Raster out{width, reader_->outputHeight(), 3, {}};
        Bytes row(static_cast<std::size_t>(width) * 3);
        std::uint8_t *rows[] = {row.data()};
        for (int y = 0; reader_->readRows(rows, 1) == 1; ++y) {
            if (look)
                look(y, row.data());
            else
                out.pixels.insert(out.pixels.end(), row.begin(), row.end());
        }
        return out;
    }

private:
    test::TempDir dir_;
    std::optional<SourceFile> source_;
    std::unique_ptr<PictureReader> reader_;
};

std::string refusalOf(const std::function<void()> &call)
{
    try {
        call();
    } catch (const Error &e) {
        return e.what();
    }
    return "";
}

// A canvas of 18,800 x 18,800 pixels (1 GB at 3 bytes a pixel) in 90 bytes: its one frame is
// 800 x 800 at (9400, 9400), half-transparent red. However the reader is started, it holds the
// frame alone, and the rows around it are white; the frame lands where it stands on the canvas.
TEST(HostileWebp, AGiantCanvasCostsItsFirstFrameNotItself)
{
    constexpr int kCanvas = 18800, kFrame = 800, kAt = 9400;
    const Bytes file =
        test::flatAnimation(kCanvas, kCanvas, kFrame, kFrame, kAt, kAt, {200, 40, 40, 128});
    ASSERT_EQ(file.size(), 90u);
    struct Case
    {
        const char *name;
        int box;        // opened for a box of that side; 0: for resizing
        int scaleDenom; // what the scaler asks for
        int size;       // the rows handed out, a side
        int from, to;   // the frame's span on them, either way
        int tolerance;  // a scaled frame's colour is libwebp's average of its pixels
    };
    const Case cases[] = {
        {"nearest scaler: whole size", 0, 1, kCanvas, kAt, kAt + kFrame, 0},
        {"smooth scaler at 1/8", 0, 8, kCanvas / 8, kAt / 8, (kAt + kFrame) / 8, 2},
        // 98 / 18800 of the canvas: the span rounded out to the whole pixels it touches.
        {"box of 98", 98, 1, 98, 49, 54, 2},
    };
    // 200, 40, 40 at alpha 128 over white, rounded.
    const std::uint8_t frameColour[] = {227, 147, 147};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MemoryBudget budget(64 * kMiB);
        OpenedWebp webp(file, budget, c.box);
        EXPECT_EQ(webp.reader().facts().width, kCanvas);
        webp.reader().startFor(0, {.scaleDenom = c.scaleDenom});
        ASSERT_EQ(webp.reader().outputWidth(), c.size);
        ASSERT_EQ(webp.reader().outputHeight(), c.size);
        int rows = 0, wrong = 0;
        webp.readAll([&](int y, const std::uint8_t *row) {
            ++rows;
            const bool frameRow = y >= c.from && y < c.to;
            for (int x :
                 {0, c.from - 1, c.from, (c.from + c.to) / 2, c.to - 1, c.to, c.size - 1}) {
                const bool inFrame = frameRow && x >= c.from && x < c.to;
                for (int k = 0; k < 3; ++k) {
                    const int expected = inFrame ? frameColour[k] : 255;
                    if (std::abs(row[x * 3 + k] - expected) > c.tolerance && ++wrong <= 5)
                        ADD_FAILURE() << "row " << y << ", column " << x << ", channel " << k
                                      << ": " << int(row[x * 3 + k]) << ", not " << expected;
                }
            }
        });
        EXPECT_EQ(rows, c.size);
        EXPECT_EQ(wrong, 0);
        // The frame at 4 bytes a pixel and libwebp's lossless decode of it at 4 (2.6 MB each):
        // the canvas would have been 1 GB.
        EXPECT_LT(budget.peak(), 12 * kMiB);
    }
}

// What the decode holds besides the rows it makes is taken from the budget before it starts:
// a decode that cannot fit is refused with nothing but the file held, though the rows alone
// would fit; given room, the same file decodes.
TEST(HostileWebp, ADecodeThatCannotFitIsRefusedBeforeItStarts)
{
    struct Case
    {
        const char *name;
        Bytes file;
        std::size_t tooSmall;   // more than its rows need, less than its decode holds
        std::size_t roomEnough; // what the decode holds, and some
    };
    const Case cases[] = {
        // 34 bytes for 6 MP: libwebp's lossless decoder holds a picture of 4 bytes a pixel
        // (24 MB) of its own besides the 18 MB of rows.
        {"lossless of no bits", test::flatLossless(3000, 2000), 32 * kMiB, 64 * kMiB},
        // Its alpha plane is a lossless picture: the whole plane, and a lossless decoder's
        // picture for it, besides the 4-byte rows with alpha (3 MB).
        {"lossy with compressed alpha",
         test::webpFixture(test::WebpKind::LossyAlpha, 1000, 750).file, 6 * kMiB, 16 * kMiB},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        {
            MemoryBudget budget(c.tooSmall);
            OpenedWebp webp(c.file, budget);
            EXPECT_EQ(refusalOf([&] { webp.reader().start(0); }), kOutOfResourcesMessage);
            EXPECT_EQ(budget.peak(), c.file.size()) << "the file alone was held";
        }
        MemoryBudget budget(c.roomEnough);
        OpenedWebp webp(c.file, budget);
        webp.reader().start(0);
        int rows = 0;
        webp.readAll([&](int, const std::uint8_t *) { ++rows; });
        EXPECT_EQ(rows, webp.reader().facts().height);
    }
}

// Rows at 1/scaleDenom (rounded up) are libwebp's own scaled decode, asked for by the smooth
// scaler only; asked for nothing, the rows are the whole picture's, pixel for pixel.
TEST(HostileWebp, OnlyAScalerThatAsksGetsItsRowsDecodedSmall)
{
    const test::Fixture lossy = test::webpFixture(test::WebpKind::Lossy, 641, 479);
    const test::Fixture alpha = test::webpFixture(test::WebpKind::LosslessAlpha, 400, 300);
    struct Case
    {
        const char *name;
        const test::Fixture &fixture;
        int scaleDenom;
        int width, height;
    };
    const Case cases[] = {
        {"lossy, whole", lossy, 1, 641, 479},
        {"lossy at 1/4, rounded up", lossy, 4, 161, 120},
        {"lossless with alpha, whole", alpha, 1, 400, 300},
        {"lossless with alpha at 1/2", alpha, 2, 200, 150},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MemoryBudget budget(64 * kMiB);
        OpenedWebp webp(c.fixture.file, budget);
        webp.reader().startFor(0, {.scaleDenom = c.scaleDenom});
        const Raster rows = webp.readAll();
        ASSERT_EQ(rows.width, c.width);
        ASSERT_EQ(rows.height, c.height);
        const Raster expected = c.scaleDenom == 1
                                    ? c.fixture.expected
                                    : test::webpDecodedAt(c.fixture.file, c.width, c.height);
        EXPECT_EQ(rows.pixels, expected.pixels);
    }
}

} // namespace
} // namespace quorvant
