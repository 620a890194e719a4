// SPDX-License-Identifier: GPL-3.0-or-later
// WebP files far larger than their bytes: the reader takes from the budget what libwebp's decode
// holds and refuses one that cannot fit before it starts; an animation costs its first frame,
// never its canvas; and a smooth scaler's wish for smaller rows is met by libwebp's scaled
// decode, the nearest scaler's rows staying those of the whole picture.

#include "base/error.h"
#include "resize/memory_budget.h"
#include "resize/picture_reader.h"
#include "resize/source_file.h"
#include "resize/webp_lossless_codes.h"
#include "resize/webp_reader.h"

#include "format_fixtures.h"
#include "hostile_webp.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include <webp/encode.h>

namespace quorvant {
namespace {

using test::Bytes;
using test::errorOf;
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
            EXPECT_EQ(errorOf([&] { webp.reader().start(0); }), kOutOfResourcesMessage);
            EXPECT_LT(budget.peak(), c.file.size() + kMiB)
                << "the file and no more than the codes' map read ahead of libwebp were held";
        }
        MemoryBudget budget(c.roomEnough);
        OpenedWebp webp(c.file, budget);
        webp.reader().start(0);
        int rows = 0;
        webp.readAll([&](int, const std::uint8_t *) { ++rows; });
        EXPECT_EQ(rows, webp.reader().facts().height);
    }
}

// 128 x 128 pixels, but 1,024 groups of prefix codes, for each of which libwebp builds 20 KB
// of tables before the first pixel: read ahead of libwebp, they are taken from the budget with
// the rest, or refused before libwebp builds them.
TEST(HostileWebp, TablesOfCodesAreTakenFromTheBudget)
{
    const Bytes file = test::losslessOfManyCodes(32);
    constexpr std::size_t kTables = 1024 * 20 * 1000;
    {
        MemoryBudget budget(12 * kMiB);
        OpenedWebp webp(file, budget);
        EXPECT_EQ(errorOf([&] { webp.reader().start(0); }), kOutOfResourcesMessage);
        EXPECT_LT(budget.peak(), 4 * kMiB) << "the picture's own share alone was held";
    }
    MemoryBudget budget(40 * kMiB);
    OpenedWebp webp(file, budget);
    webp.reader().start(0);
    const Raster rows = webp.readAll();
    EXPECT_EQ(rows.pixels, Bytes(128 * 128 * 3, 0)) << "black";
    EXPECT_GT(budget.peak(), kTables);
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

// The data of the first chunk of that name in a WebP file.
std::span<const std::uint8_t> chunkData(const Bytes &file, const char *name)
{
    for (std::size_t at = 12; at + 8 <= file.size();) {
        const std::size_t size = file[at + 4] | file[at + 5] << 8 | file[at + 6] << 16 |
                                 static_cast<std::size_t>(file[at + 7]) << 24;
        if (std::memcmp(file.data() + at, name, 4) == 0)
            return std::span(file).subspan(at + 8, std::min(size, file.size() - at - 8));
        at += 8 + size + size % 2;
    }
    ADD_FAILURE() << "no " << name << " chunk";
    return {};
}

Bytes encoded(const Raster &rgba, bool lossless, int method, int quality)
{
    WebPConfig config;
    WebPConfigInit(&config);
    config.lossless = lossless ? 1 : 0;
    config.method = method;
    config.quality = static_cast<float>(quality);
    WebPPicture picture;
    WebPPictureInit(&picture);
    picture.width = rgba.width;
    picture.height = rgba.height;
    picture.use_argb = 1;
    WebPMemoryWriter writer;
    WebPMemoryWriterInit(&writer);
    picture.writer = WebPMemoryWrite;
    picture.custom_ptr = &writer;
    const bool ok = WebPPictureImportRGBA(&picture, rgba.pixels.data(), rgba.width * 4) &&
                    WebPEncode(&config, &picture);
    WebPPictureFree(&picture);
    Bytes file(writer.mem, writer.mem + writer.size);
    WebPMemoryWriterClear(&writer);
    EXPECT_TRUE(ok) << "test WebP encoder failed";
    return file;
}

// patternRaster with alpha going from clear at the left to opaque at the right; or in only
// `colours` colours, each in stripes opaque and half transparent, which libwebp keeps as a
// palette, and packs several to a pixel of its own.
Raster picture(int width, int height, int colours = 0)
{
    const Raster rgb = test::patternRaster(width, height, 3);
    Raster rgba{width, height, 4, {}};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint8_t *p = rgb.pixel(x, y);
            if (colours > 0) {
                const auto level = static_cast<std::uint8_t>((p[1] % colours) * 60);
                const auto alpha = static_cast<std::uint8_t>(x / 8 % 2 == 0 ? 255 : 128);
                rgba.pixels.insert(rgba.pixels.end(), {level, level, 200, alpha});
            } else {
                rgba.pixels.insert(rgba.pixels.end(),
                                   {p[0], p[1], p[2], static_cast<std::uint8_t>(x * 255 / width)});
            }
        }
    }
    return rgba;
}

// The codes are read ahead of libwebp, from the same bits: a reading that went astray would
// lose the count (nothing read) or make one up (a good picture refused).
TEST(WebpLosslessCodes, StreamsLibwebpWritesAreReadToTheirCodes)
{
    const Raster photo = picture(320, 240);
    const Raster fourColours = picture(301, 200, 4);
    struct Case
    {
        const char *name;
        const Raster &rgba;
        bool lossless;
        int method, quality;
        // The decoder's own picture: as wide as the picture unless a palette packs it.
        int codedWidth;
        bool bytePalette = false;
    };
    const Case cases[] = {
        {"lossless, method 0", photo, true, 0, 0, 320},
        {"lossless, method 4 (the default)", photo, true, 4, 75, 320},
        {"lossless, method 5", photo, true, 5, 90, 320},
        {"lossless, method 6", photo, true, 6, 50, 320},
        // 8 colours: two pixels to one, a palette alone.
        {"lossless, four colours in two alphas", fourColours, true, 4, 75, 151, true},
        {"alpha plane of a lossy picture", photo, false, 4, 75, 320},
        // Two levels of alpha: a palette, kept at 1 byte a pixel, eight pixels to one.
        {"alpha plane of two levels", fourColours, false, 4, 75, 38, true},
    };
    bool sawMap = false, sawCache = false;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes file = encoded(c.rgba, c.lossless, c.method, c.quality);
        const std::span<const std::uint8_t> stream =
            c.lossless ? chunkData(file, "VP8L").subspan(5) : chunkData(file, "ALPH").subspan(1);
        const std::optional<LosslessCodes> codes =
            readLosslessCodes(stream, c.rgba.width, c.rgba.height);
        ASSERT_TRUE(codes);
        EXPECT_GE(codes->groupsRead, 1);
        EXPECT_LE(codes->groupsRead, 2600) << "more than libwebp's encoder writes";
        EXPECT_EQ(codes->groupsBuilt, codes->groupsRead);
        EXPECT_GT(codes->headerBytes, 0u);
        EXPECT_LT(codes->headerBytes, stream.size());
        EXPECT_EQ(codes->codedWidth, c.codedWidth);
        EXPECT_EQ(codes->bytePalette, c.bytePalette);
        sawMap = sawMap || codes->groupsRead > 1;
        sawCache = sawCache || codes->cacheBits > 0;
    }
    EXPECT_TRUE(sawMap && sawCache) << "a map of groups and a colour cache were read";
}

// The map names each group once; the header is all but the pixels (128 x 128 of 11 bits).
TEST(WebpLosslessCodes, AMapOfManyGroupsIsCountedOrItsStreamsFaultFound)
{
    const Bytes within = test::losslessOfManyCodes(32);
    const std::span<const std::uint8_t> withinStream = chunkData(within, "VP8L").subspan(5);
    const std::optional<LosslessCodes> read = readLosslessCodes(withinStream, 128, 128);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->groupsRead, 32 * 32);
    EXPECT_EQ(read->groupsBuilt, 32 * 32);
    EXPECT_EQ(read->cacheBits, 11);
    EXPECT_EQ(read->headerBytes, withinStream.size() - 128 * 128 * 11 / 8);

    // Past the limit, the groups are counted and their codes left unread.
    const Bytes many = test::losslessOfManyCodes(65);
    const std::span<const std::uint8_t> stream = chunkData(many, "VP8L").subspan(5);
    const std::optional<LosslessCodes> codes = readLosslessCodes(stream, 260, 260);
    ASSERT_TRUE(codes);
    EXPECT_EQ(codes->groupsRead, 65 * 65);
    EXPECT_EQ(codes->headerBytes, 0u);

    // Cut inside the map, or the map's red code telling more lengths than its alphabet has.
    EXPECT_FALSE(readLosslessCodes(stream.first(1000), 260, 260));
    // Bits 0-9: no transform, the colour cache, the map's block size; 10: the map's colour
    // cache; 11-63: its green code; 64-104: its red code's code lengths; 105-108: how many
    // lengths it tells, then that count less 2 in 8 bits: 254, whose lowest bit set makes 257.
    Bytes tooMany(stream.begin(), stream.end());
    constexpr int kRedCodesCount = 109;
    tooMany[kRedCodesCount / 8] ^= static_cast<std::uint8_t>(1 << kRedCodesCount % 8);
    EXPECT_FALSE(readLosslessCodes(tooMany, 260, 260));
}

} // namespace
} // namespace quorvant
