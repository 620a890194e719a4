// SPDX-License-Identifier: GPL-3.0-or-later
// Our output must be byte for byte what libjpeg-turbo's own tools make from the same pixels with
// the same settings: djpeg decodes the source (float DCT; gray sources quantised to 236 levels),
// the test turns it as its Exif orientation shows it and samples it by nearest neighbour, and
// cjpeg encodes the result (float DCT, quality 90 or the one asked for, baseline tables,
// progressive exactly when the source was, with the source's colour profile).

#include "resize/jpeg_codec.h"
#include "resize/resize_image.h"
#include "resize/source_file.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <tuple>

#include <cstdio> // jpeglib.h needs FILE declared first
#include <jpeglib.h>

namespace quorvant {
namespace {

using test::Bytes;
using test::Raster;

struct ReferenceCase
{
    const char *name;
    int sourceWidth, sourceHeight, components;
    test::JpegOptions options;
    int targetWidth, targetHeight;
};

void PrintTo(const ReferenceCase &c, std::ostream *os)
{
    *os << c.name;
}

// How the reference pipeline treats a source beyond its pixels.
struct Shown
{
    int orientation = 1;
    // A file holding the profile cjpeg embeds; none when empty.
    std::string iccFile{};
    int quality = 90;
};

Bytes referenceOutput(const std::string &sourcePath, bool gray, bool progressive, int width,
                      int height, const test::TempDir &dir, const Shown &shown = {})
{
    std::vector<std::string> djpeg = {"djpeg", "-dct", "float"};
    if (gray)
        djpeg.insert(djpeg.end(), {"-colors", "236"});
    djpeg.push_back(sourcePath);
    const auto decoded = test::runCommand(djpeg);
    EXPECT_EQ(decoded.exitCode, 0) << decoded.err;
    const Raster source = test::turnRaster(
        test::readPnm(Bytes(decoded.out.begin(), decoded.out.end())), shown.orientation);

    const std::string ppm = dir.file("reference.ppm");
    test::writeFile(ppm, test::writePpm(test::sampleNearest(source, width, height)));
    std::vector<std::string> cjpeg = {
        "cjpeg", "-dct", "float", "-quality", std::to_string(shown.quality), "-baseline"};
    if (progressive)
        cjpeg.push_back("-progressive");
    if (!shown.iccFile.empty())
        cjpeg.insert(cjpeg.end(), {"-icc", shown.iccFile});
    cjpeg.push_back(ppm);
    const auto encoded = test::runCommand(cjpeg);
    EXPECT_EQ(encoded.exitCode, 0) << encoded.err;
    return Bytes(encoded.out.begin(), encoded.out.end());
}

test::JpegOptions progressive()
{
    test::JpegOptions o;
    o.progressive = true;
    return o;
}

test::JpegOptions withSubsampling(int s)
{
    test::JpegOptions o;
    o.subsampling = s;
    return o;
}

test::JpegOptions arithmeticWithRestarts()
{
    test::JpegOptions o;
    o.arithmetic = true;
    o.restartRows = 1;
    return o;
}

test::JpegOptions withMarkers()
{
    test::JpegOptions o;
    o.withMarkers = true;
    o.optimize = true;
    return o;
}

const ReferenceCase kCases[] = {
    {"halved_baseline", 64, 48, 3, {}, 32, 24},
    {"halved_progressive", 64, 48, 3, progressive(), 32, 24},
    {"gray_dithered", 61, 40, 1, {}, 30, 20},
    {"gray_progressive", 40, 61, 1, progressive(), 40, 61},
    {"enlarged", 20, 15, 3, {}, 47, 31},
    {"aspect_changed", 37, 23, 3, {}, 100, 9},
    {"one_pixel", 37, 23, 3, {}, 1, 1},
    {"full_chroma_source", 50, 50, 3, withSubsampling(1), 33, 17},
    {"arithmetic_with_restarts", 48, 32, 3, arithmeticWithRestarts(), 24, 40},
    {"markers_dropped", 48, 32, 3, withMarkers(), 48, 32},
    {"odd_sizes_kept", 33, 17, 3, {}, 33, 17},
    {"tall_thin", 3, 200, 3, progressive(), 7, 13},
};

class ReferenceTest : public ::testing::TestWithParam<ReferenceCase>
{
};

TEST_P(ReferenceTest, OutputEqualsLibjpegToolsOnTheSamePixels)
{
    if (!test::haveProgram("djpeg") || !test::haveProgram("cjpeg"))
        GTEST_SKIP() << "djpeg/cjpeg not installed (libjpeg-turbo-progs)";
    const ReferenceCase &c = GetParam();
    test::TempDir dir;
    const std::string source = dir.file("source.jpg");
    const Raster pattern = test::patternRaster(c.sourceWidth, c.sourceHeight, c.components, 7);
    test::writeFile(source, test::encodeJpeg(pattern, c.options));
    const std::string output = dir.file("output.jpg");

    ResizeImage(source, output, std::to_string(c.targetWidth), std::to_string(c.targetHeight));

    const Bytes expected = referenceOutput(source, c.components == 1, c.options.progressive,
                                           c.targetWidth, c.targetHeight, dir);
    const Bytes actual = test::readFile(output);
    ASSERT_FALSE(expected.empty());
    EXPECT_TRUE(actual == expected) << "sizes " << actual.size() << " vs " << expected.size();
}

INSTANTIATE_TEST_SUITE_P(Cases, ReferenceTest, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Every quality takes the codec's standard tables scaled as cjpeg scales them, kept baseline.
TEST(ReferenceQuality, OutputEqualsCjpegAtTheSameQuality)
{
    if (!test::haveProgram("djpeg") || !test::haveProgram("cjpeg"))
        GTEST_SKIP() << "djpeg/cjpeg not installed (libjpeg-turbo-progs)";
    const struct
    {
        int quality;
        bool progressive;
    } cases[] = {{1, false}, {10, false}, {50, true},   {75, false},
                 {90, true}, {95, false}, {100, false}, {100, true}};
    test::TempDir dir;
    for (const auto &c : cases) {
        SCOPED_TRACE("quality " + std::to_string(c.quality) +
                     (c.progressive ? " progressive" : ""));
        const std::string source = dir.file("source.jpg");
        test::JpegOptions options;
        options.progressive = c.progressive;
        test::writeFile(source, test::encodeJpeg(test::patternRaster(61, 45, 3, 9), options));
        const std::string output = dir.file("output.jpg");
        ResizeSettings resize;
        resize.quality = c.quality;
        resizePhoto(source, output, TargetRule::exact(40, 29), resize);
        const Bytes expected =
            referenceOutput(source, false, c.progressive, 40, 29, dir, {.quality = c.quality});
        ASSERT_FALSE(expected.empty());
        EXPECT_TRUE(test::readFile(output) == expected);
    }
}

// A photo with an Exif orientation: the stored picture is turned as the photo is shown, then
// sampled to a size that names the shown sides. Orientation 1 is today's output.
struct TurnedCase
{
    const char *name;
    int sourceWidth, sourceHeight, components;
    bool bigEndian;
    test::JpegOptions options;
    int targetWidth, targetHeight;
};

const TurnedCase kTurnedCases[] = {
    {"shrunk", 37, 23, 3, false, {}, 17, 11},
    {"big_endian_enlarged", 21, 13, 3, true, {}, 40, 50},
    {"progressive", 40, 30, 3, false, progressive(), 20, 33},
    {"gray_dithered", 31, 17, 1, true, {}, 15, 40},
};

void PrintTo(const TurnedCase &c, std::ostream *os)
{
    *os << c.name;
}

class TurnedReferenceTest : public ::testing::TestWithParam<std::tuple<TurnedCase, int>>
{
};

TEST_P(TurnedReferenceTest, OutputEqualsTheToolsOnThePictureTurnedAsShown)
{
    if (!test::haveProgram("djpeg") || !test::haveProgram("cjpeg"))
        GTEST_SKIP() << "djpeg/cjpeg not installed (libjpeg-turbo-progs)";
    const auto &[c, orientation] = GetParam();
    test::TempDir dir;
    const std::string source = dir.file("source.jpg");
    test::JpegOptions options = c.options;
    options.segments = {test::exifSegment(orientation, c.bigEndian)};
    test::writeFile(source, test::encodeJpeg(test::patternRaster(c.sourceWidth, c.sourceHeight,
                                                                 c.components, 11),
                                             options));
    const std::string output = dir.file("output.jpg");

    ResizeImage(source, output, std::to_string(c.targetWidth), std::to_string(c.targetHeight));

    const Bytes expected =
        referenceOutput(source, c.components == 1, c.options.progressive, c.targetWidth,
                        c.targetHeight, dir, {.orientation = orientation});
    ASSERT_FALSE(expected.empty());
    EXPECT_TRUE(test::readFile(output) == expected);
}

INSTANTIATE_TEST_SUITE_P(Orientations, TurnedReferenceTest,
                         ::testing::Combine(::testing::ValuesIn(kTurnedCases),
                                            ::testing::Range(1, 9)),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::to_string(std::get<1>(info.param));
                         });

// The profile is carried byte for byte and stands where cjpeg puts it, right after the JFIF
// segment: here one of three chunks, stored out of order, with other APP2 data between them.
TEST(ColourProfileReference, TheSourcesProfileIsEmbeddedAsTheToolsEmbedIt)
{
    if (!test::haveProgram("djpeg") || !test::haveProgram("cjpeg"))
        GTEST_SKIP() << "djpeg/cjpeg not installed (libjpeg-turbo-progs)";
    test::TempDir dir;
    const Bytes profile = test::iccProfileBytes(150'000);
    const auto part = [&](int n) {
        const auto begin = profile.begin() + n * 60'000;
        return Bytes(begin, n == 2 ? profile.end() : begin + 60'000);
    };
    const test::Segment other{JPEG_APP0 + 2, {'M', 'P', 'F', 0, 1, 2, 3}};
    test::JpegOptions options = progressive();
    options.segments = {test::exifSegment(6), test::iccChunk(2, 3, part(1)), other,
                        test::iccChunk(3, 3, part(2)), test::iccChunk(1, 3, part(0))};
    const std::string source = dir.file("source.jpg");
    test::writeFile(source, test::encodeJpeg(test::patternRaster(48, 32, 3, 5), options));
    const std::string iccFile = dir.file("profile.icc");
    test::writeFile(iccFile, profile);
    const std::string output = dir.file("output.jpg");

    ResizeImage(source, output, "20", "30");

    const Bytes expected =
        referenceOutput(source, false, true, 20, 30, dir, {.orientation = 6, .iccFile = iccFile});
    EXPECT_TRUE(test::readFile(output) == expected);
    EXPECT_EQ(test::decodeJpeg(test::readFile(output)).iccProfile, profile);
}

// Real photographs, when a folder of them is given (QUORVANT_PHOTOS=DIR, e.g. the one that
// `make bench` fills): each at half size, as the benchmark resizes them, upright and with its
// colour profile (where it is one of RGB data, as those of colour photos are).
TEST(ReferencePhotos, HalvedPhotosEqualLibjpegTools)
{
    const char *folder = std::getenv("QUORVANT_PHOTOS");
    if (!folder || !test::haveProgram("djpeg") || !test::haveProgram("cjpeg"))
        GTEST_SKIP() << "set QUORVANT_PHOTOS to a folder of JPEG photos";
    test::TempDir dir;
    int checked = 0;
    for (const auto &entry : std::filesystem::directory_iterator(folder)) {
        const std::string source = entry.path().string();
        if (entry.path().extension() != ".jpg")
            continue;
        SCOPED_TRACE(source);
        const test::Decoded header = test::decodeJpeg(test::readFile(source));
        Shown shown{.orientation = JpegDecoder(SourceFile(source)).header().orientation};
        if (!header.iccProfile.empty() && header.fileComponents == 3) {
            shown.iccFile = dir.file("profile.icc");
            test::writeFile(shown.iccFile, header.iccProfile);
        }
        const test::Raster upright = test::turnRaster(header.raster, shown.orientation);
        const int width = (upright.width + 1) / 2;
        const int height = (upright.height + 1) / 2;
        const std::string output = dir.file("output.jpg");
        ResizeImage(source, output, std::to_string(width), std::to_string(height));
        const Bytes expected = referenceOutput(source, header.fileComponents == 1,
                                               header.progressive, width, height, dir, shown);
        EXPECT_TRUE(test::readFile(output) == expected);
        ++checked;
    }
    EXPECT_GT(checked, 0);
}

} // namespace
} // namespace quorvant
