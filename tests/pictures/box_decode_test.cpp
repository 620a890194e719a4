// SPDX-License-Identifier: GPL-3.0-or-later
// Decodes for a box away from the window: a thumbnail of a progressive photo is made from its
// first scans alone when they are sharp enough, a preview shows a first look before the whole
// file is read, a stop request ends a decode with nothing, and a cut file still shows what it
// holds.

#include "pictures/box_decode.h"

#include "format_fixtures.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <jerror.h>

#include <algorithm>
#include <cstdlib>

namespace quorvant {
namespace {

using test::Bytes;

Bytes progressivePhoto(int width, int height)
{
    return test::encodeJpeg(test::patternRaster(width, height, 3, 7), {.progressive = true});
}

// The n-th start-of-scan marker (from 0).
std::size_t scanStart(const Bytes &jpeg, int n)
{
    for (std::size_t i = 0; i + 1 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA && n-- == 0)
            return i;
    }
    ADD_FAILURE() << "no such scan";
    return 0;
}

// A successive-approximation shift no codec accepts, in the header of scan n (from 0): the
// decode fails with a fatal error as soon as it begins that scan.
Bytes withBadScan(Bytes jpeg, int n)
{
    const std::size_t sos = scanStart(jpeg, n);
    const int components = jpeg[sos + 4];
    jpeg[sos + 5 + 2 * components + 2] = 0x0F; // Ah 0, Al 15
    return jpeg;
}

// A second scan after the image: the codec objects only when it has read to the end.
Bytes withStraySecondScan(Bytes jpeg)
{
    const std::size_t sos = scanStart(jpeg, 0);
    const std::size_t headerLength = (jpeg[sos + 2] << 8 | jpeg[sos + 3]) + 2;
    const Bytes header(jpeg.begin() + static_cast<std::ptrdiff_t>(sos),
                       jpeg.begin() + static_cast<std::ptrdiff_t>(sos + headerLength));
    jpeg.resize(jpeg.size() - 2); // the end-of-image marker
    jpeg.insert(jpeg.end(), header.begin(), header.end());
    jpeg.insert(jpeg.end(), {0x00, 0x00, 0xFF, 0xD9});
    return jpeg;
}

// The mean difference per byte between the box's pixels and the reference's decode at `scale`,
// turned as a photo of that orientation is shown.
double meanDifference(const BoxPixels &pixels, const Bytes &jpeg, int scale, int orientation = 1)
{
    const test::Decoded decoded = test::decodeJpeg(jpeg, {.floatDct = true, .scaleDenom = scale});
    const test::Raster expected = test::sampleNearest(
        test::turnRaster(decoded.raster, orientation), pixels.rect.width, pixels.rect.height);
    EXPECT_EQ(expected.pixels.size(), pixels.rgb.size());
    long long sum = 0;
    for (std::size_t i = 0; i < std::min(expected.pixels.size(), pixels.rgb.size()); ++i)
        sum += std::abs(int(expected.pixels[i]) - int(pixels.rgb[i]));
    return pixels.rgb.empty() ? 0.0 : double(sum) / double(pixels.rgb.size());
}

class BoxDecodeTest : public ::testing::Test
{
protected:
    std::string write(const Bytes &jpeg)
    {
        test::writeFile(path(), jpeg);
        return path();
    }
    std::string path() const { return dir_.file("photo.jpg"); }

private:
    test::TempDir dir_;
};

// Where a fault lies decides whether a decode meets it.
TEST_F(BoxDecodeTest, AThumbnailOfAProgressivePhotoReadsOnlyTheFirstScansWhenTheyWillDo)
{
    const struct
    {
        const char *name;
        Bytes jpeg;
        int boxWidth, boxHeight;
        bool thumbnail;
        std::optional<std::string> error;
    } cases[] = {
        // 800 x 600 in 98 x 98: 1/8 of the size covers the box, and the DC scans hold it.
        {"thumbnail", withBadScan(progressivePhoto(800, 600), 1), 98, 98, true, {}},
        {"preview_reads_it_all", withBadScan(progressivePhoto(800, 600), 1), 473, 441, false,
         test::jpegError(JERR_BAD_PROGRESSION)},
        {"not_a_thumbnail", withBadScan(progressivePhoto(800, 600), 1), 98, 98, false,
         test::jpegError(JERR_BAD_PROGRESSION)},
        // 1/8 would be too coarse for the box: the whole file is read.
        {"too_small_for_the_first_scans", withBadScan(progressivePhoto(400, 300), 1), 98, 98, true,
         test::jpegError(JERR_BAD_PROGRESSION)},
        // A sequential file has no first scans to stop at.
        {"baseline", withStraySecondScan(test::encodeJpeg(test::patternRaster(800, 600, 3))), 98,
         98, true, test::jpegError(JERR_EOI_EXPECTED)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<BoxDecode> decode =
            decodeForBox({write(c.jpeg), c.boxWidth, c.boxHeight, c.thumbnail});
        ASSERT_TRUE(decode);
        EXPECT_TRUE(decode->complete);
        EXPECT_EQ(decode->error, c.error);
        if (!c.error) {
            EXPECT_EQ(decode->width, 800);
            EXPECT_EQ(decode->pixels.rect, (FitRect{0, 12, 98, 73}));
            EXPECT_EQ(decode->pixels.rowsShown, 73);
            // The DC scans make the picture at 1/8, short only of their last refinement.
            EXPECT_LT(meanDifference(decode->pixels, progressivePhoto(800, 600), 8), 4.0);
        }
    }
}

TEST_F(BoxDecodeTest, APreviewOfAProgressivePhotoShowsAFirstLookThenThePictureOfTheWholeFile)
{
    const Bytes jpeg = progressivePhoto(400, 300);
    std::vector<BoxDecode> looks;
    const std::optional<BoxDecode> decode =
        decodeForBox({write(jpeg), 473, 441, false},
                     {.firstLook = [&](BoxDecode look) { looks.push_back(std::move(look)); }});

    ASSERT_EQ(looks.size(), 1u);
    const BoxDecode &look = looks[0];
    EXPECT_FALSE(look.complete);
    EXPECT_EQ(look.error, std::nullopt);
    EXPECT_EQ(look.pixels.rect, (FitRect{0, 43, 473, 354}));
    EXPECT_EQ(look.pixels.rowsShown, 354);
    ASSERT_TRUE(decode);
    EXPECT_TRUE(decode->complete);
    EXPECT_EQ(decode->error, std::nullopt);
    EXPECT_NE(decode->pixels.rgb, look.pixels.rgb);
    // Complete, it is the engine's decode to the byte; the first look is a blurred version of
    // it, nearer to it than a black box is.
    EXPECT_EQ(meanDifference(decode->pixels, jpeg, 1), 0.0);
    BoxPixels black = look.pixels;
    std::fill(black.rgb.begin(), black.rgb.end(), 0);
    EXPECT_LT(meanDifference(look.pixels, jpeg, 1), meanDifference(black, jpeg, 1) / 2);
}

// The second pass of a turned photo writes over the first look wherever it lands.
TEST_F(BoxDecodeTest, BothLooksOfATurnedProgressivePhotoAreUpright)
{
    const Bytes jpeg = test::encodeJpeg(test::patternRaster(400, 300, 3, 7),
                                        {.progressive = true, .segments = {test::exifSegment(8)}});
    std::vector<BoxDecode> looks;
    const std::optional<BoxDecode> decode =
        decodeForBox({write(jpeg), 473, 441, false},
                     {.firstLook = [&](BoxDecode look) { looks.push_back(std::move(look)); }});

    ASSERT_EQ(looks.size(), 1u);
    ASSERT_TRUE(decode);
    EXPECT_EQ(decode->width, 300);
    EXPECT_EQ(decode->pixels.rect, (FitRect{71, 0, 330, 441}));
    EXPECT_EQ(looks[0].pixels.rowsShown, 441);
    EXPECT_EQ(meanDifference(decode->pixels, jpeg, 1, 8), 0.0);
    BoxPixels black = looks[0].pixels;
    std::fill(black.rgb.begin(), black.rgb.end(), 0);
    EXPECT_LT(meanDifference(looks[0].pixels, jpeg, 1, 8), meanDifference(black, jpeg, 1, 8) / 2);
}

TEST_F(BoxDecodeTest, NoFirstLookOfASequentialPhoto)
{
    int looks = 0;
    const std::optional<BoxDecode> decode =
        decodeForBox({write(test::encodeJpeg(test::patternRaster(400, 300, 3))), 473, 441, false},
                     {.firstLook = [&](BoxDecode) { ++looks; }});
    ASSERT_TRUE(decode);
    EXPECT_EQ(looks, 0);
    EXPECT_EQ(decode->pixels.rowsShown, 354);
}

// A preview whose file fails after its first look keeps that look: rows were decoded.
TEST_F(BoxDecodeTest, AFailureAfterTheFirstLookKeepsItAndThePicturesSize)
{
    // Scan 0 holds the DC coefficients of all three components, scan 1 the first of luma's AC.
    const Bytes jpeg = withBadScan(progressivePhoto(400, 300), 2);
    std::optional<BoxDecode> look;
    const std::optional<BoxDecode> decode = decodeForBox(
        {write(jpeg), 473, 441, false}, {.firstLook = [&](BoxDecode l) { look = std::move(l); }});
    ASSERT_TRUE(look);
    ASSERT_TRUE(decode);
    EXPECT_EQ(decode->error, test::jpegError(JERR_BAD_PROGRESSION));
    EXPECT_EQ(decode->width, 400);
    EXPECT_EQ(decode->pixels.rowsShown, 354);
    EXPECT_EQ(decode->pixels.rgb, look->pixels.rgb);
}

TEST_F(BoxDecodeTest, AStopRequestEndsTheDecodeWithNothing)
{
    const struct
    {
        const char *name;
        Bytes jpeg;
        int box;
        bool thumbnail;
    } files[] = {
        {"baseline", test::encodeJpeg(test::patternRaster(800, 600, 3)), 473, false},
        {"progressive", progressivePhoto(800, 600), 473, false},
        {"progressive_thumbnail", progressivePhoto(1600, 1200), 98, true},
    };
    // Asked at once, early, in the middle of the rows or scans, and late.
    for (const auto &file : files) {
        for (int after : {0, 1, 10, 40}) {
            SCOPED_TRACE(std::string(file.name) + " after " + std::to_string(after));
            int asked = 0;
            int looks = 0;
            const std::optional<BoxDecode> decode =
                decodeForBox({write(file.jpeg), file.box, file.box, file.thumbnail},
                             {.stopRequested = [&] { return asked++ >= after; },
                              .firstLook = [&](BoxDecode) { ++looks; }});
            EXPECT_FALSE(decode);
            EXPECT_GT(asked, after);
            EXPECT_LE(looks, 1);
        }
    }
}

TEST_F(BoxDecodeTest, ACutProgressivePhotoShowsWhatItHolds)
{
    const Bytes whole = progressivePhoto(800, 600);
    const std::size_t firstScan = scanStart(whole, 0);
    const std::size_t secondScan = scanStart(whole, 1);
    const struct
    {
        const char *name;
        std::size_t size;
    } cuts[] = {
        {"within_the_dc_scan", (firstScan + secondScan) / 2},
        {"after_the_dc_scan", secondScan + 10},
        {"half_way", whole.size() / 2},
    };
    for (const auto &cut : cuts) {
        for (const bool thumbnail : {true, false}) {
            SCOPED_TRACE(std::string(cut.name) + (thumbnail ? " thumbnail" : " preview"));
            const Bytes jpeg(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut.size));
            const int box = thumbnail ? 98 : 473;
            const std::optional<BoxDecode> decode =
                decodeForBox({write(jpeg), box, box, thumbnail}, {.firstLook = [](BoxDecode) {}});
            ASSERT_TRUE(decode);
            EXPECT_EQ(decode->error, std::nullopt);
            EXPECT_EQ(decode->width, 800);
            EXPECT_EQ(decode->pixels.rowsShown, decode->pixels.rect.height);
            EXPECT_GT(decode->pixels.rect.height, 0);
        }
    }
}

TEST_F(BoxDecodeTest, AFileThatIsGoneIsAnErrorOfItsOwn)
{
    const std::optional<BoxDecode> decode = decodeForBox({path(), 98, 98, true});
    ASSERT_TRUE(decode);
    EXPECT_EQ(decode->error, "Cannot open file \"" + path() + "\". No such file or directory");
    EXPECT_EQ(decode->width, 0);
    EXPECT_TRUE(decode->pixels.rgb.empty());
}

// A photo swapped for a file that starts with a hole after it was loaded: its decode fails at
// the first two bytes, as the loader would have, not after reading gigabytes of zeros.
TEST_F(BoxDecodeTest, AFileThatStartsWithAHoleFailsAtItsStart)
{
    test::writeSparseFile(path(), {}, test::kLargeHole, progressivePhoto(64, 48));
    for (const bool thumbnail : {true, false}) {
        const std::optional<BoxDecode> decode = decodeForBox({path(), 98, 98, thumbnail});
        ASSERT_TRUE(decode);
        EXPECT_EQ(decode->error, test::jpegError(JERR_NO_SOI));
        EXPECT_EQ(decode->width, 0);
        EXPECT_TRUE(decode->pixels.rgb.empty());
    }
}

// Pictures of the other formats are drawn into their box as JPEGs are, upright; a HEIF's
// thumbnail or WebP's scaled decoding stands in for the picture where it still fills the box.
TEST(BoxDecodeFormats, EveryFormatIsDrawnIntoItsBox)
{
    struct Case
    {
        const char *name;
        test::Fixture fixture;
        int orientation; // as the reader applies it
        // What the reader decodes, when not the picture at its size: WebP's scaled decode, the
        // smallest of its shape that fills 98 x 98.
        std::optional<test::Raster> decoded = std::nullopt;
    };
    const test::Fixture webp = test::webpFixture(test::WebpKind::LosslessAlpha, 480, 320);
    const Case cases[] = {
        {"png_turned", test::pngFixture(test::PngKind::Alpha, 240, 160, {.exifOrientation = 6}),
         6},
        {"webp_scaled", webp, 1, test::webpDecodedAt(webp.file, 147, 98)},
        // libheif's thumbnail differs from a sample of the picture by its own scaling and codec.
        {"heic_with_thumbnail",
         test::heifFixture(test::HeifKind::Hevc, 480, 320, {.heifThumbnail = 120}), 1},
        {"heic_whole", test::heifFixture(test::HeifKind::Hevc, 240, 160), 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const std::string path = dir.file("picture");
        test::writeFile(path, c.fixture.file);
        const std::optional<BoxDecode> out =
            decodeForBox({.path = path, .boxWidth = 98, .boxHeight = 98, .thumbnail = true}, {});
        ASSERT_TRUE(out);
        EXPECT_FALSE(out->error) << *out->error;
        const test::Raster shown = test::turnRaster(c.fixture.expected, c.orientation);
        EXPECT_EQ(out->width, shown.width);
        EXPECT_EQ(out->height, shown.height);
        const BoxPixels &pixels = out->pixels;
        ASSERT_EQ(pixels.rowsShown, pixels.rect.height);
        // The decoded picture sampled into the box; near it only for a HEIF's thumbnail, which
        // libheif scaled and encoded on its own: a picture misplaced, turned wrong or of another
        // stride is far off.
        const test::Raster expected =
            test::sampleNearest(c.decoded ? test::turnRaster(*c.decoded, c.orientation) : shown,
                                pixels.rect.width, pixels.rect.height);
        long long difference = 0;
        for (std::size_t i = 0; i < expected.pixels.size(); ++i)
            difference += std::abs(int(expected.pixels[i]) - int(pixels.rgb[i]));
        if (std::string(c.name) == "heic_with_thumbnail")
            EXPECT_LT(difference / static_cast<long long>(expected.pixels.size()), 16);
        else
            EXPECT_EQ(difference, 0);
    }
}

} // namespace
} // namespace quorvant
