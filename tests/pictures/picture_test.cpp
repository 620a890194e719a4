// SPDX-License-Identifier: GPL-3.0-or-later
// A picture decodes at its first drawing, straight into its box: the pixels must be what the
// engine's decode and nearest-neighbour sampling give, and a failing decode must keep what it
// decoded before the error, say so once, and never run again.

#include "pictures/box_decode.h"
#include "pictures/picture.h"
#include "selection/picture_loader.h"

#include "codec_fault.h"
#include "decode_here.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <ostream>
#include <tuple>

#include <jerror.h>
#include <jpeglib.h>

namespace quorvant {
namespace {

// Decodes on the calling thread what the window's pool would decode for a box of this size,
// then gives the box's pixels; the error of a decode that failed is kept for takeDecodeError.
std::map<const Picture *, std::string> decodeErrors;

const BoxPixels &pixelsForBox(Picture &picture, int boxWidth, int boxHeight)
{
    std::optional<std::string> error;
    const BoxPixels &pixels = test::pixelsDecodedHere(picture, boxWidth, boxHeight, &error);
    if (error)
        decodeErrors[&picture] = *error;
    return pixels;
}

// The error of the decode that failed, handed out once.
std::optional<std::string> takeDecodeError(const Picture &picture)
{
    const auto found = decodeErrors.find(&picture);
    if (found == decodeErrors.end())
        return std::nullopt;
    std::string error = std::move(found->second);
    decodeErrors.erase(found);
    return error;
}

using test::Bytes;
using test::Raster;

// The fitted rectangle's pixels as the reference makes them: the test decoder with the engine's
// settings (float DCT, grays dithered to 236 levels) at the codec's scale, then the reference
// index rule.
// A turned photo's decode is turned as the photo is shown before it is sampled.
Raster expectedPixels(const Bytes &jpeg, const FitRect &rect, int scaleDenom = 1,
                      int orientation = 1)
{
    const test::Decoded decoded =
        test::decodeJpeg(jpeg, {.floatDct = true, .grayLevels = 236, .scaleDenom = scaleDenom});
    return test::sampleNearest(test::turnRaster(decoded.raster, orientation), rect.width,
                               rect.height);
}

// Compares whole rows, naming the first that differs.
void expectRowsEqual(const BoxPixels &actual, const Raster &expected, int rows)
{
    ASSERT_EQ(actual.rect.width, expected.width);
    ASSERT_EQ(actual.rect.height, expected.height);
    ASSERT_EQ(actual.rgb.size(), expected.pixels.size());
    const std::size_t line = static_cast<std::size_t>(actual.bytesPerLine());
    for (int y = 0; y < rows; ++y) {
        const auto from = static_cast<std::ptrdiff_t>(line * y);
        ASSERT_TRUE(std::equal(actual.rgb.begin() + from, actual.rgb.begin() + from + line,
                               expected.pixels.begin() + from))
            << "row " << y;
    }
}

bool rowsAreBlack(const BoxPixels &pixels, int fromRow)
{
    const auto from = static_cast<std::ptrdiff_t>(pixels.bytesPerLine()) * fromRow;
    return std::all_of(pixels.rgb.begin() + from, pixels.rgb.end(),
                       [](std::uint8_t v) { return v == 0; });
}

struct BoxCase
{
    const char *name;
    int width, height, components;
    test::JpegOptions options;
    int boxWidth, boxHeight;
    int scaleDenom; // the codec's scale that still covers the fitted rectangle
};

const BoxCase kBoxCases[] = {
    {"landscape_shrunk_to_thumbnail", 400, 300, 3, {}, 98, 98, 4},
    {"eighth_just_covers", 784, 588, 3, {}, 98, 98, 8},
    {"eighth_one_short", 776, 582, 3, {}, 98, 98, 4},
    {"small_enlarged_to_preview", 40, 30, 3, {}, 473, 441, 1},
    {"portrait_progressive", 30, 40, 3, {.progressive = true}, 98, 98, 1},
    {"progressive_halved", 240, 320, 3, {.progressive = true}, 98, 98, 2},
    {"gray_dithered", 61, 40, 1, {}, 98, 98, 1},
    {"gray_progressive_enlarged", 40, 61, 1, {.progressive = true}, 473, 441, 1},
    {"gray_progressive_quartered", 500, 300, 1, {.progressive = true}, 98, 98, 4},
    {"odd_sizes_full_chroma", 33, 17, 3, {.subsampling = 1}, 473, 441, 1},
    {"full_chroma_eighth", 1000, 600, 3, {.subsampling = 1}, 98, 98, 8},
    {"tall_thin", 3, 200, 3, {}, 473, 441, 1},
    {"arithmetic_with_restarts", 48, 32, 3, {.arithmetic = true, .restartRows = 1}, 98, 98, 1},
};

class PictureBoxTest : public ::testing::TestWithParam<BoxCase>
{
};

TEST_P(PictureBoxTest, PixelsAreTheNearestSamplingOfTheSmallestScaledDecodeThatCovers)
{
    const BoxCase &c = GetParam();
    test::TempDir dir;
    const Bytes jpeg =
        test::encodeJpeg(test::patternRaster(c.width, c.height, c.components, 3), c.options);
    test::writeFile(dir.file("photo.jpg"), jpeg);
    Picture picture = loadPicture(dir.file("photo.jpg"));

    const BoxPixels &pixels = pixelsForBox(picture, c.boxWidth, c.boxHeight);

    EXPECT_EQ(takeDecodeError(picture), std::nullopt);
    EXPECT_EQ(pixels.rect, proportionalFit(c.width, c.height, c.boxWidth, c.boxHeight));
    EXPECT_EQ(scaleDenomFor(c.width, c.height, pixels.rect), c.scaleDenom);
    EXPECT_EQ(pixels.rowsShown, pixels.rect.height);
    expectRowsEqual(pixels, expectedPixels(jpeg, pixels.rect, c.scaleDenom), pixels.rect.height);
    EXPECT_EQ(picture.width(), c.width);
    EXPECT_EQ(picture.height(), c.height);
}

INSTANTIATE_TEST_SUITE_P(Sources, PictureBoxTest, ::testing::ValuesIn(kBoxCases),
                         [](const auto &info) { return std::string(info.param.name); });

// A photo with an Exif orientation is drawn upright: its size is the shown one, its box is
// fitted to that, and its pixels are the scaled decode turned, then sampled. A thumbnail of a
// progressive photo made from its first scans alone is turned the same way.
struct TurnedBoxCase
{
    const char *name;
    int width, height, components; // as stored
    test::JpegOptions options;
    int boxWidth, boxHeight;
    int scaleDenom;
};

const TurnedBoxCase kTurnedBoxCases[] = {
    {"preview_reduced", 600, 200, 3, {}, 473, 441, 1},
    {"thumbnail_quartered", 400, 300, 3, {}, 98, 98, 4},
    {"thumbnail_from_first_scans", 800, 584, 3, {.progressive = true}, 98, 98, 8},
    {"gray_preview", 61, 40, 1, {}, 473, 441, 1},
};

void PrintTo(const TurnedBoxCase &c, std::ostream *os)
{
    *os << c.name;
}

class TurnedPictureTest : public ::testing::TestWithParam<std::tuple<TurnedBoxCase, int>>
{
};

TEST_P(TurnedPictureTest, IsDrawnUpright)
{
    const auto &[c, orientation] = GetParam();
    test::TempDir dir;
    test::JpegOptions options = c.options;
    options.segments = {test::exifSegment(orientation, orientation % 2 == 0)};
    const Bytes jpeg =
        test::encodeJpeg(test::patternRaster(c.width, c.height, c.components, 3), options);
    test::writeFile(dir.file("photo.jpg"), jpeg);
    Picture picture = loadPicture(dir.file("photo.jpg"));
    const bool sideways = orientation >= 5;
    const int shownWidth = sideways ? c.height : c.width;
    const int shownHeight = sideways ? c.width : c.height;
    EXPECT_EQ(picture.width(), shownWidth);
    EXPECT_EQ(picture.height(), shownHeight);

    const std::optional<BoxDecode> decode =
        decodeForBox(picture.request(c.boxWidth, c.boxHeight, true));

    ASSERT_TRUE(decode);
    EXPECT_EQ(decode->error, std::nullopt);
    EXPECT_EQ(decode->width, shownWidth);
    EXPECT_EQ(decode->height, shownHeight);
    const FitRect rect = proportionalFit(shownWidth, shownHeight, c.boxWidth, c.boxHeight);
    EXPECT_EQ(decode->pixels.rect, rect);
    EXPECT_EQ(scaleDenomFor(shownWidth, shownHeight, rect), c.scaleDenom);
    EXPECT_EQ(decode->pixels.rowsShown, rect.height);
    if (c.options.progressive && c.scaleDenom == 8) {
        // The DC scans alone: the complete decode's picture, short of its refinements.
        const Raster whole = expectedPixels(jpeg, rect, 8, orientation);
        long long difference = 0;
        for (std::size_t i = 0; i < whole.pixels.size(); ++i)
            difference += std::abs(int(whole.pixels[i]) - int(decode->pixels.rgb[i]));
        EXPECT_LT(double(difference) / double(whole.pixels.size()), 4.0);
    } else {
        expectRowsEqual(decode->pixels, expectedPixels(jpeg, rect, c.scaleDenom, orientation),
                        rect.height);
    }
}

INSTANTIATE_TEST_SUITE_P(Orientations, TurnedPictureTest,
                         ::testing::Combine(::testing::ValuesIn(kTurnedBoxCases),
                                            ::testing::Range(1, 9)),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::to_string(std::get<1>(info.param));
                         });

class PictureTest : public ::testing::Test
{
protected:
    // Writes `jpeg` as photo.jpg and loads it.
    Picture load(const Bytes &jpeg)
    {
        test::writeFile(path(), jpeg);
        return loadPicture(path());
    }
    std::string path() const { return dir_.file("photo.jpg"); }

private:
    test::TempDir dir_;
};

TEST_F(PictureTest, NoPictureDrawsNothing)
{
    Picture picture;
    EXPECT_TRUE(pixelsForBox(picture, 473, 441).isEmpty());
    EXPECT_TRUE(pixelsForBox(picture, 473, 441).rgb.empty());
    EXPECT_EQ(picture.width(), 0);
    EXPECT_EQ(takeDecodeError(picture), std::nullopt);
}

TEST_F(PictureTest, EmptyFileFailsAtTheFirstDrawingOnce)
{
    Picture picture = load({});
    ASSERT_EQ(picture.width(), 0);

    const BoxPixels &pixels = pixelsForBox(picture, 473, 441);

    EXPECT_TRUE(pixels.isEmpty());
    EXPECT_TRUE(pixels.rgb.empty());
    EXPECT_EQ(takeDecodeError(picture), test::jpegError(42));
    EXPECT_EQ(takeDecodeError(picture), std::nullopt);
    pixelsForBox(picture, 473, 441);
    pixelsForBox(picture, 98, 98);
    EXPECT_EQ(takeDecodeError(picture), std::nullopt);
    EXPECT_EQ(picture.height(), 0);
}

// Draws the picture in the preview's box with the codec failing from that row on; returns the
// row it failed at.
int drawFailingFromRow(Picture &picture, int row)
{
    test::ScanlineFault fault(row, JERR_BAD_DCT_COEF);
    pixelsForBox(picture, 473, 441);
    return fault.failedAtRow();
}

TEST_F(PictureTest, ErrorMidwayKeepsTheRowsDecodedBeforeIt)
{
    const Bytes jpeg = test::encodeJpeg(test::patternRaster(200, 400, 3, 5));
    Picture picture = load(jpeg);
    const FitRect rect{126, 0, 220, 441};
    const int failedAt = drawFailingFromRow(picture, 150);
    ASSERT_GE(failedAt, 150);
    ASSERT_LT(failedAt, 400);
    const BoxPixels &pixels = pixelsForBox(picture, 473, 441);

    // Target rows sample source rows (2y + 1) * 400 / 882; those above the failure are shown.
    int sampled = 0;
    while (sampled < 441 && (2 * sampled + 1) * 400 / 882 < failedAt)
        ++sampled;
    EXPECT_EQ(pixels.rect, rect);
    EXPECT_EQ(pixels.rowsShown, sampled);
    expectRowsEqual(pixels, expectedPixels(jpeg, rect), sampled);
    EXPECT_TRUE(rowsAreBlack(pixels, sampled));
    EXPECT_EQ(takeDecodeError(picture), test::jpegError(JERR_BAD_DCT_COEF));
    EXPECT_EQ(takeDecodeError(picture), std::nullopt);
    // Rows were decoded, so the raster, and with it the picture's size, stays.
    EXPECT_EQ(picture.width(), 200);
    EXPECT_EQ(picture.height(), 400);
}

// A photo turned 180 degrees shows the rows decoded before an error at the bottom of its box:
// the whole box is its picture, black where the decode never came.
TEST_F(PictureTest, ErrorMidwayInATurnedPhotoKeepsWhatWasDecodedWhereItIsShown)
{
    const Bytes jpeg = test::encodeJpeg(test::patternRaster(200, 400, 3, 5),
                                        {.segments = {test::exifSegment(3)}});
    Picture picture = load(jpeg);
    const int failedAt = drawFailingFromRow(picture, 150);
    ASSERT_GE(failedAt, 150);
    ASSERT_LT(failedAt, 400);
    const BoxPixels &pixels = pixelsForBox(picture, 473, 441);
    EXPECT_EQ(takeDecodeError(picture), test::jpegError(JERR_BAD_DCT_COEF));
    EXPECT_EQ(pixels.rowsShown, 441);

    // Shown row v is stored row 399 - v: the rows from the bottom up to the failure are there.
    int blackRows = 0;
    while (blackRows < 441 && 399 - (2 * blackRows + 1) * 400 / 882 >= failedAt)
        ++blackRows;
    ASSERT_GT(blackRows, 0);
    const Raster expected = expectedPixels(jpeg, pixels.rect, 1, 3);
    const std::size_t line = static_cast<std::size_t>(pixels.bytesPerLine());
    EXPECT_TRUE(std::all_of(pixels.rgb.begin(),
                            pixels.rgb.begin() + static_cast<std::ptrdiff_t>(line * blackRows),
                            [](std::uint8_t v) { return v == 0; }));
    EXPECT_TRUE(std::equal(
        pixels.rgb.begin() + static_cast<std::ptrdiff_t>(line * blackRows), pixels.rgb.end(),
        expected.pixels.begin() + static_cast<std::ptrdiff_t>(line * blackRows)));
    EXPECT_EQ(picture.width(), 200);
}

TEST_F(PictureTest, FailedPictureIsNeverDecodedAgain)
{
    Picture picture = load(test::encodeJpeg(test::patternRaster(200, 400, 3, 5)));
    {
        test::ScanlineFault fault(100, JERR_BAD_DCT_COEF);
        pixelsForBox(picture, 473, 441);
    }
    ASSERT_TRUE(takeDecodeError(picture));
    const int rowsShown = pixelsForBox(picture, 473, 441).rowsShown;
    std::filesystem::remove(path());
    const long calls = test::scanlineCalls();

    pixelsForBox(picture, 473, 441);
    const BoxPixels &thumbnail = pixelsForBox(picture, 98, 98);

    EXPECT_EQ(test::scanlineCalls(), calls);
    EXPECT_EQ(takeDecodeError(picture), std::nullopt);
    // The other box shows the same part of the picture, sampled from the kept rows.
    EXPECT_EQ(thumbnail.rect, (FitRect{24, 0, 49, 98}));
    EXPECT_GT(thumbnail.rowsShown, 0);
    EXPECT_NEAR(thumbnail.rowsShown, rowsShown * 98 / 441, 1);
    EXPECT_TRUE(rowsAreBlack(thumbnail, thumbnail.rowsShown));
}

TEST_F(PictureTest, ErrorBeforeTheFirstRowLeavesNoPicture)
{
    Picture picture = load(test::encodeJpeg(test::patternRaster(64, 48, 3)));
    {
        test::ScanlineFault fault(0, JERR_BAD_DCT_COEF);
        EXPECT_TRUE(pixelsForBox(picture, 98, 98).isEmpty());
    }
    EXPECT_TRUE(pixelsForBox(picture, 98, 98).rgb.empty());
    EXPECT_EQ(takeDecodeError(picture), test::jpegError(JERR_BAD_DCT_COEF));
    EXPECT_EQ(picture.width(), 0);
    EXPECT_EQ(picture.height(), 0);
}

TEST_F(PictureTest, TooThinToDrawIsStillDecoded)
{
    // Nothing of a 400 x 2 picture shows in the preview, but its decode errors do.
    Picture picture = load(test::encodeJpeg(test::patternRaster(400, 2, 3)));
    {
        test::ScanlineFault fault(0, JERR_BAD_DCT_COEF);
        EXPECT_TRUE(pixelsForBox(picture, 473, 441).isEmpty());
    }
    EXPECT_EQ(takeDecodeError(picture), test::jpegError(JERR_BAD_DCT_COEF));
}

// Where a marker first appears in the data.
Bytes::iterator findMarker(Bytes &jpeg, std::uint8_t marker)
{
    const std::uint8_t bytes[] = {0xFF, marker};
    const auto at = std::search(jpeg.begin(), jpeg.end(), std::begin(bytes), std::end(bytes));
    EXPECT_NE(at, jpeg.end());
    return at;
}

// A second scan after the image: the codec objects only when it finishes, after the last row.
Bytes withStraySecondScan(Bytes jpeg)
{
    const auto sos = findMarker(jpeg, 0xDA);
    const std::size_t headerLength = (sos[2] << 8 | sos[3]) + 2;
    const Bytes header(sos, sos + static_cast<std::ptrdiff_t>(headerLength));
    jpeg.resize(jpeg.size() - 2); // the end-of-image marker
    jpeg.insert(jpeg.end(), header.begin(), header.end());
    jpeg.insert(jpeg.end(), {0x00, 0x00, 0xFF, 0xD9});
    return jpeg;
}

TEST_F(PictureTest, ErrorAfterTheLastRowKeepsEveryRow)
{
    const Bytes jpeg = test::encodeJpeg(test::patternRaster(64, 48, 3));
    Picture picture = load(withStraySecondScan(jpeg));

    const BoxPixels &pixels = pixelsForBox(picture, 98, 98);

    EXPECT_EQ(takeDecodeError(picture), test::jpegError(JERR_EOI_EXPECTED));
    EXPECT_EQ(pixels.rowsShown, pixels.rect.height);
    expectRowsEqual(pixels, expectedPixels(jpeg, pixels.rect), pixels.rect.height);
    EXPECT_EQ(picture.width(), 64);
}

TEST_F(PictureTest, TruncatedFileDrawsWhatTheCodecFillsIn)
{
    Bytes jpeg = test::encodeJpeg(test::patternRaster(64, 64, 3));
    jpeg.resize(jpeg.size() / 2);
    Picture picture = load(jpeg);

    const BoxPixels &pixels = pixelsForBox(picture, 98, 98);

    EXPECT_EQ(takeDecodeError(picture), std::nullopt);
    EXPECT_EQ(pixels.rowsShown, 98);
    expectRowsEqual(pixels, expectedPixels(jpeg, pixels.rect), 98);
}

TEST_F(PictureTest, CmykIsConvertedForTheScreen)
{
    Picture picture = load(test::encodeJpeg(test::patternRaster(40, 20, 4)));
    const BoxPixels &pixels = pixelsForBox(picture, 98, 98);
    EXPECT_EQ(takeDecodeError(picture), std::nullopt);
    EXPECT_EQ(pixels.rect, (FitRect{0, 24, 98, 49}));
    EXPECT_EQ(pixels.rowsShown, 49);
    EXPECT_FALSE(rowsAreBlack(pixels, 0));
}

TEST_F(PictureTest, HugeHeaderFailsAtTheFirstDrawingWithoutDecoding)
{
    Picture picture = load(test::hugeHeader(65500, 65500));
    ASSERT_EQ(picture.width(), 65500);

    EXPECT_TRUE(pixelsForBox(picture, 473, 441).isEmpty());
    EXPECT_EQ(takeDecodeError(picture), "Out of system resources");
    EXPECT_EQ(picture.width(), 0);
}

TEST_F(PictureTest, LaterDrawingsInTheSameBoxDoNotDecode)
{
    Picture picture = load(test::encodeJpeg(test::patternRaster(64, 48, 3)));
    const std::vector<std::uint8_t> first = pixelsForBox(picture, 98, 98).rgb;
    const long calls = test::scanlineCalls();
    std::filesystem::remove(path());

    EXPECT_EQ(pixelsForBox(picture, 98, 98).rgb, first);
    EXPECT_EQ(test::scanlineCalls(), calls);
    EXPECT_EQ(takeDecodeError(picture), std::nullopt);
}

TEST_F(PictureTest, AnotherBoxAfterAGoodDecodeDecodesAgainAtItsSize)
{
    const Bytes jpeg = test::encodeJpeg(test::patternRaster(64, 48, 3));
    Picture picture = load(jpeg);
    pixelsForBox(picture, 98, 98);

    const BoxPixels &pixels = pixelsForBox(picture, 473, 441);

    EXPECT_EQ(pixels.rect, (FitRect{0, 43, 473, 354}));
    expectRowsEqual(pixels, expectedPixels(jpeg, pixels.rect), pixels.rect.height);
    EXPECT_EQ(takeDecodeError(picture), std::nullopt);
}

// A loaded picture keeps only its header: the first drawing reads the file again and shows what
// the file holds then.
TEST_F(PictureTest, FirstDrawingReadsTheFileAgain)
{
    Picture picture = load(test::encodeJpeg(test::patternRaster(64, 48, 3)));
    const Bytes replacement = test::encodeJpeg(test::patternRaster(30, 40, 1));
    test::writeFile(path(), replacement);

    const BoxPixels &pixels = pixelsForBox(picture, 98, 98);

    EXPECT_EQ(picture.width(), 30);
    EXPECT_EQ(picture.height(), 40);
    EXPECT_EQ(pixels.rect, (FitRect{12, 0, 73, 98}));
    expectRowsEqual(pixels, expectedPixels(replacement, pixels.rect), 98);
}

// Decodes made away from the picture come in through accept(): a first look shows until the
// complete decode, and a failure is final, also against a decode that comes in late.
TEST_F(PictureTest, AFirstLookShowsUntilTheCompleteDecodeAndAFailureIsFinal)
{
    Picture picture = load(test::encodeJpeg(test::patternRaster(64, 48, 3)));
    const auto decodeWith = [](int rows, bool complete, std::optional<std::string> error) {
        BoxDecode decode;
        decode.boxWidth = 98;
        decode.boxHeight = 98;
        decode.pixels = blankPixels(64, 48, 98, 98);
        decode.pixels.rowsShown = rows;
        decode.width = 64;
        decode.height = 48;
        decode.error = std::move(error);
        decode.complete = complete;
        return decode;
    };
    ASSERT_TRUE(picture.needsDecode(98, 98));
    EXPECT_TRUE(picture.currentPixels(98, 98).isEmpty()); // nothing before a decode comes

    picture.accept(decodeWith(73, false, {}));
    EXPECT_TRUE(picture.needsDecode(98, 98));
    EXPECT_EQ(picture.currentPixels(98, 98).rowsShown, 73);
    EXPECT_TRUE(picture.currentPixels(473, 441).isEmpty()); // made for another box

    picture.accept(decodeWith(30, true, "JPEG error #1"));
    EXPECT_FALSE(picture.needsDecode(98, 98));
    EXPECT_FALSE(picture.needsDecode(473, 441));
    // A later decode changes nothing: the failure is final.
    picture.accept(decodeWith(73, true, {}));
    EXPECT_EQ(picture.currentPixels(98, 98).rowsShown, 30);
}

TEST_F(PictureTest, FileGoneBeforeTheFirstDrawingFailsOnce)
{
    Picture picture = load(test::encodeJpeg(test::patternRaster(64, 48, 3)));
    std::filesystem::remove(path());

    EXPECT_TRUE(pixelsForBox(picture, 98, 98).isEmpty());
    EXPECT_EQ(takeDecodeError(picture),
              "Cannot open file \"" + path() + "\". No such file or directory");
    EXPECT_EQ(takeDecodeError(picture), std::nullopt);
    EXPECT_EQ(picture.width(), 0);
}

} // namespace
} // namespace quorvant
