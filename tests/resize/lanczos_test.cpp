// SPDX-License-Identifier: GPL-3.0-or-later
// The smooth scaler against a plain reference: the whole picture decoded (at the DCT scale the
// rule below picks), boxes of whole pixels averaged where 6x or more remains, turned as
// its Exif orientation shows it, then an exact separable Lanczos3 in doubles. Every output
// sample is within 1 of the reference's.

#include "resize/jpeg_codec.h"
#include "resize/lanczos.h"
#include "resize/picture_reader.h"
#include "resize/source_file.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <ostream>
#include <vector>

namespace quorvant {
namespace {

using test::Raster;

// A picture of doubles, three per pixel.
struct Picture
{
    // Pixels are stored row by row, three channels per pixel, so the vector holds width * height *
    // 3 values.
    int width = 0;
    int height = 0;
    std::vector<double> rgb;
    double &at(int x, int y, int c)
    {
        // The index is (y * width + x) * 3 + c, computed in size_t so large pictures do not
        // overflow int; for example, width 4 at x 1, y 2, c 0 gives index 27.
        return rgb[(static_cast<std::size_t>(y) * width + x) * 3 + c];
    }
};

double sinc(double x)
{
    // The x == 0 case returns the limit 1 instead of computing 0 / 0.
    return x == 0 ? 1.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
}

// Each target sample weighs every source sample by Lanczos3 of the distance between their
// centres (in target pixels when shrinking); the weights of each target sample sum to one.
Picture lanczosAlong(const Picture &in, int size, bool alongRows)
{
    // source is the number of samples on the axis being resampled; the other axis is copied
    // through unchanged.
    const int source = alongRows ? in.width : in.height;
    Picture out{alongRows ? size : in.width, alongRows ? in.height : size, {}};
    out.rgb.resize(static_cast<std::size_t>(out.width) * out.height * 3);
    // scale is source samples per target sample; for example, 64 to 21 gives about 3.05, and
    // enlarging gives less than 1.
    const double scale = static_cast<double>(source) / size;
    // When shrinking, the kernel is widened by scale so its three lobes span three target pixels.
    // When enlarging it stays at its own width and interpolates.
    const double stretch = std::max(scale, 1.0);
    for (int i = 0; i < size; ++i) {
        // Each target sample gets a weight for every source sample, and taps farther than 3 get
        // weight 0, so the result matches a windowed filter.
        std::vector<double> weights(static_cast<std::size_t>(source));
        double sum = 0;
        for (int j = 0; j < source; ++j) {
            // The target centre maps to (i + 0.5) * scale in source units; with scale 2, i 0 and j
            // 0, t = (0.5 - 1) / 2 = -0.25.
            const double t = (j + 0.5 - (i + 0.5) * scale) / stretch;
            weights[static_cast<std::size_t>(j)] = std::abs(t) < 3 ? sinc(t) * sinc(t / 3) : 0;
            // sum collects only the taps that exist; dividing by it below keeps the weights
            // summing to one where the window runs past an edge.
            sum += weights[static_cast<std::size_t>(j)];
        }
        const int across = alongRows ? in.height : in.width;
        for (int a = 0; a < across; ++a) {
            for (int c = 0; c < 3; ++c) {
                double v = 0;
                for (int j = 0; j < source; ++j) {
                    // at() is non-const, so the input is cast only in order to read it.
                    const double s = alongRows ? const_cast<Picture &>(in).at(j, a, c)
                                               : const_cast<Picture &>(in).at(a, j, c);
                    v += weights[static_cast<std::size_t>(j)] * s;
                }
                (alongRows ? out.at(i, a, c) : out.at(a, i, c)) = v / sum;
            }
        }
    }
    return out;
}

// The mean of boxes of bx x by pixels, the last ones holding what is left.
Picture boxes(Picture &in, int bx, int by)
{
    // Rounding up leaves a smaller last box; for example, width 61 with boxes of 4 gives 16
    // columns, the last holding one pixel.
    Picture out{(in.width + bx - 1) / bx, (in.height + by - 1) / by, {}};
    out.rgb.resize(static_cast<std::size_t>(out.width) * out.height * 3);
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            for (int c = 0; c < 3; ++c) {
                double sum = 0;
                int n = 0;
                // The min clips the last boxes to the picture, and n counts only the pixels
                // actually summed, so partial boxes still average correctly.
                for (int v = y * by; v < std::min(in.height, (y + 1) * by); ++v) {
                    for (int u = x * bx; u < std::min(in.width, (x + 1) * bx); ++u, ++n)
                        sum += in.at(u, v, c);
                }
                out.at(x, y, c) = sum / n;
            }
        }
    }
    return out;
}

// Turned as test::turnRaster turns a picture: it turns the pixels' indices.
Picture turned(Picture &in, int orientation)
{
    // Each pixel of this four-channel raster holds its own index as little-endian bytes, so
    // turnRaster moves indices rather than colours.
    Raster indices{in.width, in.height, 4, {}};
    for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(in.width * in.height); ++i) {
        for (int b = 0; b < 4; ++b)
            indices.pixels.push_back(static_cast<std::uint8_t>(i >> (8 * b)));
    }
    const Raster shown = test::turnRaster(indices, orientation);
    Picture out{shown.width, shown.height, {}};
    // Each shown pixel's four bytes are reassembled into the source index, whose colour is then
    // copied.
    for (std::size_t p = 0; p < shown.pixels.size(); p += 4) {
        std::uint32_t i = 0;
        for (int b = 0; b < 4; ++b)
            i |= static_cast<std::uint32_t>(shown.pixels[p + b]) << (8 * b);
        for (int c = 0; c < 3; ++c)
            out.rgb.push_back(in.rgb[i * 3 + c]);
    }
    return out;
}

// The decode as the scaler asks for it, as doubles: gray as its own levels, CMYK made RGB.
Picture decoded(const std::string &path, int denom)
{
    const SourceFile file(path);
    JpegDecoder decoder(file);
    // With quantizeGray false, gray keeps its own levels, matching what the scaler is compared
    // against.
    decoder.start(DecodeOptions{.scaleDenom = denom, .quantizeGray = false});
    const int width = decoder.outputWidth();
    const int bpp = decoder.bytesPerPixel();
    Picture out{width, decoder.outputHeight(), {}};
    std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * bpp);
    std::uint8_t *rows[] = {row.data()};
    // Rows are read one at a time until readRows delivers no more.
    while (decoder.readRows(rows, 1) == 1) {
        for (int x = 0; x < width; ++x) {
            const std::uint8_t *p = row.data() + static_cast<std::size_t>(x) * bpp;
            for (int c = 0; c < 3; ++c)
                out.rgb.push_back(bpp == 1 ? p[0] : bpp == 4 ? p[c] * (p[3] / 255.0) : p[c]);
        }
    }
    decoder.finish();
    return out;
}

// The largest of 1/8, 1/4 and 1/2 whose decode keeps at least three times the target on both
// axes.
int referenceDenom(int storedWidth, int storedHeight, int targetWidth, int targetHeight)
{
    // The reductions are tried from largest to smallest, so the first that fits wins; for example,
    // 260x170 to 5x3 decodes at 1/8 to 33x22, still at least 15x9.
    for (int d : {8, 4, 2}) {
        if ((storedWidth + d - 1) / d >= 3 * targetWidth &&
            (storedHeight + d - 1) / d >= 3 * targetHeight)
            return d;
    }
    // A denominator of 1 means a full-size decode.
    return 1;
}

// Boxes of n / (3 * target) pixels where that is 2 or more.
int referenceBox(int decoded, int target)
{
    // Integer division; for example, 33 decoded to 5 gives 33 / 15 = 2, a box of 2.
    const int box = decoded / (3 * target);
    return box >= 2 ? box : 1;
}

Raster reference(const std::string &path, int orientation, int width, int height)
{
    const test::PictureSize stored = test::sizeOf(path);
    // Orientations 5 to 8 swap axes, so the shown target is mapped back to stored axes before the
    // decode scale and boxes are chosen; for example, target 10x17 becomes 17x10 against a stored
    // 40x24.
    const bool sideways = orientation >= 5;
    const int storedTargetWidth = sideways ? height : width;
    const int storedTargetHeight = sideways ? width : height;
    Picture picture = decoded(
        path, referenceDenom(stored.width, stored.height, storedTargetWidth, storedTargetHeight));
    picture = boxes(picture, referenceBox(picture.width, storedTargetWidth),
                    referenceBox(picture.height, storedTargetHeight));
    // Turning comes after the boxes and before Lanczos, so the filter runs in the shown
    // orientation at the target's own axes.
    picture = turned(picture, orientation);
    // Rows are resized first, then columns.
    picture = lanczosAlong(lanczosAlong(picture, width, true), height, false);
    Raster out{width, height, 3, {}};
    for (double v : picture.rgb)
        out.pixels.push_back(static_cast<std::uint8_t>(std::clamp(std::round(v), 0.0, 255.0)));
    return out;
}

// The scaler's output rows are gathered into one byte vector; rowBytes must be set before scale is
// called, as each row copies exactly that many bytes.
class CapturedRows final : public PictureWriter
{
public:
    void writeRows(const std::uint8_t *const *rows, int rowCount) override
    {
        for (int i = 0; i < rowCount; ++i)
            pixels.insert(pixels.end(), rows[i], rows[i] + rowBytes);
    }
    void finish() override {}
    std::size_t rowBytes = 0;
    test::Bytes pixels;
};

// The scaler's own output, through the reader as the engine opens it.
Raster scaled(const std::string &path, int width, int height)
{
    const SourceFile file(path);
    const auto reader = openPicture(file, {});
    const PictureFacts facts = reader->facts();
    const Scaler &scaler = lanczosScaler();
    // The scaler states what it needs from the stored size, orientation and target, and startFor
    // must receive those needs before scale reads any rows.
    const ScalerNeeds needs =
        scaler.needsFor({facts.width, facts.height}, facts.orientation, {width, height});
    reader->startFor(needs.memory, needs.rows);
    CapturedRows out;
    // The output is three bytes per pixel at the target width.
    out.rowBytes = static_cast<std::size_t>(width) * 3;
    scaler.scale(*reader, facts.orientation, {width, height}, out);
    reader->finish();
    return {width, height, 3, std::move(out.pixels)};
}

// One fixture: the stored size and channel count, the encoder's subsampling and progressive mode,
// the Exif orientation, and the target in shown orientation.
struct SmoothCase
{
    const char *name;
    int width, height, components;
    int subsampling = 2;
    bool progressive = false;
    int orientation = 1;
    int targetWidth = 0, targetHeight = 0;
};

// gtest prints a case by its name.
void PrintTo(const SmoothCase &c, std::ostream *os)
{
    *os << c.name;
}

class SmoothScaling : public ::testing::TestWithParam<SmoothCase>
{
};

TEST_P(SmoothScaling, MatchesTheExactReferenceWithinOne)
{
    const SmoothCase &c = GetParam();
    test::TempDir dir;
    test::JpegOptions options;
    options.subsampling = c.subsampling;
    options.progressive = c.progressive;
    options.quality = 90;
    // An Exif segment is written only for orientations other than 1.
    if (c.orientation != 1)
        options.segments.push_back(test::exifSegment(c.orientation));
    const std::string path = dir.file("p.jpg");
    test::writeFile(
        path, test::encodeJpeg(test::patternRaster(c.width, c.height, c.components), options));

    const Raster expected = reference(path, c.orientation, c.targetWidth, c.targetHeight);
    const Raster got = scaled(path, c.targetWidth, c.targetHeight);
    // The sizes must match before comparing sample by sample.
    ASSERT_EQ(got.pixels.size(), expected.pixels.size());
    int worst = 0;
    std::size_t where = 0;
    for (std::size_t i = 0; i < got.pixels.size(); ++i) {
        // The bytes are promoted to int, so the difference can be negative before abs.
        const int d = std::abs(got.pixels[i] - expected.pixels[i]);
        // Only the first sample with the largest difference is recorded, for the failure message.
        if (d > worst)
            worst = d, where = i;
    }
    EXPECT_LE(worst, 1) << "at sample " << where << " of " << got.pixels.size();
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, SmoothScaling,
    ::testing::Values(SmoothCase{"colour 4:2:0, a third", 64, 48, 3, 2, false, 1, 21, 16},
                      SmoothCase{"colour 4:4:4, odd sizes", 61, 37, 3, 1, false, 1, 29, 18},
                      SmoothCase{"gray, half by DCT", 50, 40, 1, 2, false, 1, 8, 6},
                      SmoothCase{"progressive, half by DCT", 80, 60, 3, 2, true, 1, 13, 10},
                      SmoothCase{"colour, a quarter by DCT", 120, 96, 3, 2, false, 1, 10, 8},
                      SmoothCase{"CMYK", 40, 30, 4, 2, false, 1, 13, 11},
                      SmoothCase{"orientation 2", 40, 24, 3, 2, false, 2, 17, 10},
                      SmoothCase{"orientation 3", 40, 24, 3, 2, false, 3, 17, 10},
                      SmoothCase{"orientation 4", 40, 24, 3, 2, false, 4, 17, 10},
                      SmoothCase{"orientation 5", 40, 24, 3, 2, false, 5, 10, 17},
                      SmoothCase{"orientation 6", 40, 24, 3, 2, false, 6, 10, 17},
                      SmoothCase{"orientation 7", 40, 24, 3, 2, false, 7, 10, 17},
                      SmoothCase{"orientation 8, gray", 40, 24, 1, 2, false, 8, 10, 17},
                      SmoothCase{"one pixel wide", 1, 37, 3, 2, false, 1, 1, 10},
                      SmoothCase{"one pixel high, turned", 37, 1, 3, 2, false, 6, 1, 9},
                      SmoothCase{"enlarged: Lanczos3 interpolates", 9, 7, 3, 1, false, 1, 31, 23},
                      SmoothCase{"enlarged one way, shrunk the other", 30, 8, 3, 2, false, 1, 11,
                                 19},
                      SmoothCase{"1/8 by DCT, then boxes", 260, 170, 3, 2, false, 1, 5, 3},
                      SmoothCase{"boxes, turned, progressive gray", 300, 90, 1, 2, true, 7, 2, 9}),
    [](const ::testing::TestParamInfo<SmoothCase> &info) {
        // Test names may hold only letters, digits and underscores; for example, "colour 4:2:0, a
        // third" becomes colour_4_2_0__a_third.
        std::string name;
        for (const char *p = info.param.name; *p; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

// A picture of one colour comes out of that colour exactly, at every ratio: the weights of every
// target pixel sum to one, past the edges too.
TEST(SmoothScaling, AFlatPictureStaysFlat)
{
    test::TempDir dir;
    Raster flat{96, 64, 3, {}};
    for (int i = 0; i < flat.width * flat.height; ++i)
        flat.pixels.insert(flat.pixels.end(), {200, 90, 30});
    const std::string path = dir.file("flat.jpg");
    test::writeFile(path, test::encodeJpeg(flat));
    // The expected colour is read from the decoded file rather than the encoded 200, 90, 30, since
    // JPEG coding may shift it.
    const auto source = test::decodeJpeg(test::readFile(path), {.floatDct = true});
    const std::uint8_t *colour = source.raster.pixel(0, 0);
    // The sizes cover halving, strong shrinking, one pixel, enlarging, and shrinking on one axis
    // only.
    for (const auto size : {PixelSize{48, 32}, PixelSize{7, 5}, PixelSize{1, 1},
                            PixelSize{250, 170}, PixelSize{96, 3}}) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        const Raster got = scaled(path, size.width, size.height);
        for (std::size_t i = 0; i < got.pixels.size(); ++i)
            ASSERT_EQ(got.pixels[i], colour[i % 3]) << "at sample " << i;
    }
}

// How far the decoder shrinks and where boxes come in: at least 3x is always left to the filter.
TEST(SmoothScaling, ShrinksOnLoadLeavingThreeTimesTheTarget)
{
    const struct
    {
        // Each row gives a stored size, a target, and the DCT denominator expected for them.
        int stored, target, denom;
    } dct[] = {
        {100, 100, 1},  {100, 300, 1}, {100, 50, 1}, {100, 25, 1},    {100, 16, 2},
        {99, 16, 2},    {100, 12, 2},  {100, 8, 4},  {5640, 1410, 1}, {5640, 705, 2},
        {5640, 235, 8}, {5640, 1, 8},  {1, 1, 1},
    };
    for (const auto &c : dct) {
        EXPECT_EQ(dctShrinkFor(c.stored, c.target), c.denom) << c.stored << " to " << c.target;
        // For example, 5640 to 235 at 1/8 leaves 705, exactly 3 * 235. Where the target is at
        // least a third of the stored size, the whole stored size is enough.
        EXPECT_GE(dctScaledSize(c.stored, c.denom), std::min(3 * c.target, c.stored));
    }
    const struct
    {
        int decoded, target, box;
    } box[] = {{100, 17, 1}, {100, 16, 2}, {705, 1, 235}, {353, 29, 4}, {5, 1, 1}, {6, 1, 2}};
    for (const auto &c : box) {
        EXPECT_EQ(boxShrinkFor(c.decoded, c.target), c.box) << c.decoded << " to " << c.target;
        // The boxed size must still leave three times the target, or all of the decode when that
        // is smaller.
        EXPECT_GE(boxedSize(c.decoded, c.box), std::min(3 * c.target, c.decoded));
    }
}

} // namespace
} // namespace quorvant
