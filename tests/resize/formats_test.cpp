// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures of every format Quorvant reads besides JPEG, resized through the engine: the output
// must be byte for byte what cjpeg makes (float DCT, quality 90, baseline) of the picture a
// correct decode gives (the format's own library, transparency over white, 16 bits rounded),
// turned as its Exif shows it and sampled by nearest neighbour; with its colour profile.

#include "base/error.h"
#include "resize/batch.h"
#include "resize/memory_budget.h"
#include "resize/resize_image.h"

#include "format_fixtures.h"
#include "hostile_webp.h"
#include "metadata_fixture.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <stop_token>
#include <tuple>

namespace quorvant {
namespace {

using test::Bytes;
using test::errorOf;
using test::Fixture;
using test::FixtureExtras;
using test::Raster;

Bytes referenceOutput(const Raster &decoded, int orientation, int width, int height,
                      const Bytes &icc, const test::TempDir &dir)
{
    const std::string ppm = dir.file("reference.ppm");
    test::writeFile(ppm, test::writePpm(test::sampleNearest(test::turnRaster(decoded, orientation),
                                                            width, height)));
    std::vector<std::string> cjpeg = {"cjpeg", "-dct", "float", "-quality", "90", "-baseline"};
    if (!icc.empty()) {
        test::writeFile(dir.file("profile.icc"), icc);
        cjpeg.insert(cjpeg.end(), {"-icc", dir.file("profile.icc")});
    }
    cjpeg.push_back(ppm);
    const auto encoded = test::runCommand(cjpeg);
    EXPECT_EQ(encoded.exitCode, 0) << encoded.err;
    return Bytes(encoded.out.begin(), encoded.out.end());
}

struct FormatCase
{
    const char *name;
    const char *fileName;
    std::function<Fixture(const FixtureExtras &)> make;
    FixtureExtras extras{};
    int targetWidth = 9, targetHeight = 7;
    // The format turns its picture by its Exif orientation (HEIF turns it in its decode and
    // ignores Exif's).
    bool exifTurns = true;
};

void PrintTo(const FormatCase &c, std::ostream *os)
{
    *os << c.name;
}

class FormatTest : public testing::TestWithParam<FormatCase>
{
};

TEST_P(FormatTest, OutputIsTheDecodedPictureScaledAndEncoded)
{
    const FormatCase &c = GetParam();
    test::TempDir dir;
    const Fixture fixture = c.make(c.extras);
    const std::string source = dir.file(c.fileName);
    test::writeFile(source, fixture.file);
    const std::string output = dir.file("out.jpg");
    resizePhoto(source, output, TargetRule::exact(c.targetWidth, c.targetHeight));
    const int orientation =
        c.extras.exifOrientation == 0 || !c.exifTurns ? 1 : c.extras.exifOrientation;
    EXPECT_EQ(test::readFile(output), referenceOutput(fixture.expected, orientation, c.targetWidth,
                                                      c.targetHeight, c.extras.iccProfile, dir));
}

std::function<Fixture(const FixtureExtras &)> png(test::PngKind kind, int width = 20,
                                                  int height = 14)
{
    return
        [=](const FixtureExtras &extras) { return test::pngFixture(kind, width, height, extras); };
}

std::function<Fixture(const FixtureExtras &)> interlacedPng(test::PngKind kind, int width,
                                                            int height)
{
    return [=](const FixtureExtras &) { return test::interlacedPngFixture(kind, width, height); };
}

FixtureExtras turnedWithProfile()
{
    return {.exifOrientation = 6, .iccProfile = test::plausibleIccProfile()};
}

INSTANTIATE_TEST_SUITE_P(
    Png, FormatTest,
    testing::Values(
        FormatCase{"rgb8", "a.png", png(test::PngKind::Rgb8)},
        FormatCase{"rgb16", "a.png", png(test::PngKind::Rgb16)},
        FormatCase{"palette", "a.png", png(test::PngKind::Palette)},
        FormatCase{"palette_alpha", "a.png", png(test::PngKind::PaletteAlpha)},
        FormatCase{"gray", "a.png", png(test::PngKind::Gray)},
        FormatCase{"gray16", "a.png", png(test::PngKind::Gray16)},
        FormatCase{"alpha", "a.png", png(test::PngKind::Alpha)},
        FormatCase{"interlaced", "a.png", png(test::PngKind::Interlaced, 23, 17)},
        // Each pass placed, and laid over white, as it comes: at the picture's
        // own size every pixel is looked at; passes without a pixel skipped.
        FormatCase{
            "interlaced_alpha", "a.png", interlacedPng(test::PngKind::Alpha, 13, 11), {}, 13, 11},
        FormatCase{
            "interlaced_rgb16", "a.png", interlacedPng(test::PngKind::Rgb16, 13, 11), {}, 13, 11},
        FormatCase{"interlaced_palette_alpha",
                   "a.png",
                   interlacedPng(test::PngKind::PaletteAlpha, 13, 11),
                   {},
                   13,
                   11},
        FormatCase{"interlaced_gray16",
                   "a.png",
                   interlacedPng(test::PngKind::Gray16, 13, 11),
                   {},
                   13,
                   11},
        FormatCase{
            "interlaced_tiny", "a.png", interlacedPng(test::PngKind::Alpha, 3, 2), {}, 3, 2},
        FormatCase{"enlarged", "a.png", png(test::PngKind::Alpha, 5, 4), {}, 13, 11},
        // Read by its content: the name says JPEG.
        FormatCase{"named_jpg", "a.jpg", png(test::PngKind::Rgb8)},
        FormatCase{"turned_with_profile", "a.png", png(test::PngKind::Rgb16), turnedWithProfile(),
                   7, 9}),
    [](const auto &info) { return std::string(info.param.name); });

std::function<Fixture(const FixtureExtras &)> webp(test::WebpKind kind, int width = 20,
                                                   int height = 14)
{
    return [=](const FixtureExtras &extras) {
        return test::webpFixture(kind, width, height, extras);
    };
}

INSTANTIATE_TEST_SUITE_P(
    Webp, FormatTest,
    testing::Values(FormatCase{"lossy", "a.webp", webp(test::WebpKind::Lossy)},
                    FormatCase{"lossless", "a.webp", webp(test::WebpKind::Lossless)},
                    FormatCase{"lossy_alpha", "a.webp", webp(test::WebpKind::LossyAlpha)},
                    FormatCase{"lossless_alpha", "a.webp", webp(test::WebpKind::LosslessAlpha)},
                    FormatCase{"animated", "a.webp", webp(test::WebpKind::Animated, 24, 16)},
                    FormatCase{"turned_with_profile", "a.webp", webp(test::WebpKind::Lossy),
                               turnedWithProfile(), 7, 9}),
    [](const auto &info) { return std::string(info.param.name); });

std::function<Fixture(const FixtureExtras &)> heif(test::HeifKind kind, int orientation = 1)
{
    return [=](const FixtureExtras &extras) {
        return test::heifFixture(kind, 20, 14, extras, orientation);
    };
}

INSTANTIATE_TEST_SUITE_P(
    Heif, FormatTest,
    testing::Values(FormatCase{"heic", "IMG_0042.HEIC", heif(test::HeifKind::Hevc)},
                    FormatCase{"heic_alpha", "a.heic", heif(test::HeifKind::HevcAlpha)},
                    FormatCase{"avif", "a.avif", heif(test::HeifKind::Av1)},
                    FormatCase{"heic_10_bits", "a.heic", heif(test::HeifKind::HevcTenBits)},
                    // Turned by the container; the Exif's orientation 3 is not applied on top.
                    FormatCase{"heic_turned_with_profile",
                               "a.heic",
                               heif(test::HeifKind::Hevc, 6),
                               {.exifOrientation = 3, .iccProfile = test::plausibleIccProfile()},
                               7,
                               9,
                               false}),
    [](const auto &info) { return std::string(info.param.name); });

// What every reader shares: a stop is a stop, damage is named, and outputs are named for JPEG.
struct HostileCase
{
    const char *name;
    std::function<Bytes()> make;
    std::string message;
};

Bytes cutShort(Bytes bytes, std::size_t keep)
{
    bytes.resize(std::min(keep, bytes.size()));
    return bytes;
}

// Changes one byte of the first chunk of that type (its data), leaving its checksum wrong.
Bytes damagedPngChunk(Bytes bytes, const char *type)
{
    for (std::size_t at = 8; at + 12 <= bytes.size();) {
        const std::size_t length = std::size_t{bytes[at]} << 24 |
                                   std::size_t{bytes[at + 1]} << 16 |
                                   std::size_t{bytes[at + 2]} << 8 | bytes[at + 3];
        if (std::equal(type, type + 4, bytes.begin() + static_cast<long>(at) + 4)) {
            bytes[at + 8 + length / 2] ^= 0x55;
            return bytes;
        }
        at += 12 + length;
    }
    ADD_FAILURE() << "no chunk " << type;
    return bytes;
}

// A PNG whose header claims `width` x `height` of 8-bit RGB, and whose data is that of 2 x 2.
Bytes pngClaiming(int width, int height, bool interlaced = false)
{
    Bytes bytes = test::pngFixture(test::PngKind::Rgb8, 2, 2).file;
    // IHDR's width and height follow the signature, the chunk's length and its type.
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
    };
    put32(16, static_cast<std::uint32_t>(width));
    put32(20, static_cast<std::uint32_t>(height));
    bytes[28] = interlaced ? 1 : 0;
    // The checksum over type and data, as libpng checks it.
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 12; i < 29; ++i) {
        crc ^= bytes[i];
        for (int k = 0; k < 8; ++k)
            crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    put32(29, ~crc);
    return bytes;
}

// An animation whose canvas (in its VP8X chunk) is claimed to be `side` x `side`.
Bytes webpWithCanvas(int side)
{
    Bytes bytes = test::webpFixture(test::WebpKind::Animated, 24, 16).file;
    EXPECT_TRUE(std::equal(bytes.begin() + 12, bytes.begin() + 16, "VP8X"));
    for (int field : {24, 27}) {
        for (int i = 0; i < 3; ++i)
            bytes[field + i] = static_cast<std::uint8_t>((side - 1) >> (8 * i));
    }
    return bytes;
}

// The HEIF with the sizes in its "ispe" boxes claimed to be `width` x `height`.
Bytes heifClaiming(Bytes bytes, std::uint32_t width, std::uint32_t height)
{
    const char kIspe[] = "ispe";
    auto at = std::search(bytes.begin(), bytes.end(), kIspe, kIspe + 4);
    EXPECT_NE(at, bytes.end());
    for (; at != bytes.end(); at = std::search(at + 4, bytes.end(), kIspe, kIspe + 4)) {
        // The type, version and flags, then the width and the height.
        auto field = at + 8;
        for (std::uint32_t value : {width, height}) {
            for (int i = 0; i < 4; ++i)
                *field++ = static_cast<std::uint8_t>(value >> (24 - 8 * i));
        }
    }
    return bytes;
}

TEST(FormatReaders, DamagedAndHostileFilesFailWithTheirReason)
{
    const Bytes png = test::pngFixture(test::PngKind::Rgb8, 64, 48).file;
    const Bytes webp = test::webpFixture(test::WebpKind::Lossy, 64, 48).file;
    const Bytes heic = test::heifFixture(test::HeifKind::Hevc, 64, 48).file;
    const HostileCase cases[] = {
        {"heic_cut_in_data", [&] { return cutShort(heic, heic.size() - 40); },
         "HEIF error: Invalid input: Unexpected end of file: Extent in iloc box references data "
         "outside of file bounds (points to file position 465)"},
        {"heic_cut_in_header", [&] { return cutShort(heic, 200); },
         "HEIF error: Invalid input: No 'meta' box"},
        // libheif writes this picture as a grid of one tile: its canvas gives the lie away.
        {"heic_claiming_past_the_budget", [&] { return heifClaiming(heic, 20000, 20000); },
         "HEIF error: a picture of 20000 x 20000 is composed on a canvas of 64 x 48"},
        // Past libheif's own limit of a side: its security limits are on.
        {"heic_claiming_past_its_limits", [&] { return heifClaiming(heic, 60000, 600); },
         kOutOfResourcesMessage},
        {"webp_cut_in_header", [&] { return cutShort(webp, 20); },
         "WebP error: the file ends before the picture does"},
        // Past what the format allows: libwebp refuses it.
        {"webp_canvas_of_2_to_48_pixels", [] { return webpWithCanvas(1 << 24); },
         "WebP error: the file is no WebP this decoder reads"},
        // 34 bytes for 268 MP: libwebp's lossless decode would hold 2 GB.
        {"webp_lossless_past_the_budget", [] { return test::flatLossless(16384, 16384); },
         kOutOfResourcesMessage},
        // 4,225 groups of prefix codes: libwebp's encoder writes 2,600 at most.
        {"webp_lossless_of_more_codes_than_an_encoder_writes",
         [] { return test::losslessOfManyCodes(65); },
         "WebP error: more prefix codes than any encoder writes"},
        {"webp_data_damaged",
         [&] {
             Bytes b = webp;
             std::fill(b.begin() + 30, b.begin() + 60, 0xFF);
             return b;
         },
         "WebP error: the picture's data is damaged"},
        {"png_cut_in_data", [&] { return cutShort(png, png.size() / 2); },
         "PNG error: the file ends before the picture does"},
        {"png_cut_in_header", [&] { return cutShort(png, 20); },
         "PNG error: the file ends before the picture does"},
        {"png_data_damaged", [&] { return damagedPngChunk(png, "IDAT"); },
         "PNG error: IDAT: incorrect data check"},
        {"png_header_damaged", [&] { return damagedPngChunk(png, "IHDR"); },
         "PNG error: IHDR: CRC error"},
        // 100000 x 100000 in a few dozen bytes: refused before anything is reserved.
        {"png_claiming_ten_gigapixels", [] { return pngClaiming(100000, 100000); },
         kOutOfResourcesMessage},
        // Interlaced, the whole picture is held: 2.7 GB, more than the whole budget.
        {"png_interlaced_past_the_budget", [] { return pngClaiming(30000, 30000, true); },
         kOutOfResourcesMessage},
        // Within the bounds, streamed a row at a time: its few bytes of data run out at once.
        {"png_claiming_more_than_it_holds", [] { return pngClaiming(20000, 190); },
         "PNG error: Not enough image data"},
    };
    for (const HostileCase &c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const std::string source = dir.file("photo.png");
        test::writeFile(source, c.make());
        MemoryBudget budget(256 << 20);
        ResizeSettings options;
        options.budget = &budget;
        EXPECT_EQ(errorOf([&] {
                      resizePhoto(source, dir.file("out.jpg"), TargetRule::exact(10, 10), options);
                  }),
                  c.message);
        EXPECT_FALSE(test::fileExists(dir.file("out.jpg")));
        EXPECT_LT(budget.peak(), std::size_t{32} << 20) << "took what the header claims";
    }
}

// What a reader recovers from, or tells beside a sound picture, is a warning; with strict, a
// damage fails the photo.
TEST(FormatReaders, RecoveredDamageWarnsAndFailsWhenStrict)
{
    const Bytes webp = test::webpFixture(test::WebpKind::Lossy, 64, 48).file;
    struct Case
    {
        const char *name;
        Bytes file;
        std::string warning;
        bool failsWhenStrict;
    };
    const Case cases[] = {
        {"webp_cut_in_data", cutShort(webp, webp.size() * 2 / 3),
         "WebP warning: the file ends before the picture does", true},
        {"webp_animation", test::webpFixture(test::WebpKind::Animated, 24, 16).file,
         "WebP warning: an animation: only its first frame is resized", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const std::string source = dir.file("photo.webp");
        test::writeFile(source, c.file);
        EXPECT_EQ(resizeToPendingFile(source, dir.file("out.jpg"), TargetRule::exact(10, 10), {})
                      .warning,
                  c.warning);
        ResizeSettings strict;
        strict.strict = true;
        const std::string error = errorOf([&] {
            resizeToPendingFile(source, dir.file("out.jpg"), TargetRule::exact(10, 10), strict);
        });
        EXPECT_EQ(error, c.failsWhenStrict ? c.warning : "");
    }
}

TEST(FormatReaders, StopEndsTheDecode)
{
    for (const Bytes &file : {test::pngFixture(test::PngKind::Alpha, 40, 30).file,
                              test::webpFixture(test::WebpKind::Lossy, 40, 30).file,
                              test::heifFixture(test::HeifKind::Hevc, 40, 30).file}) {
        test::TempDir dir;
        const std::string source = dir.file("a");
        test::writeFile(source, file);
        std::stop_source stop;
        stop.request_stop();
        EXPECT_THROW(resizePhoto(source, dir.file("out.jpg"), TargetRule::exact(10, 10), {},
                                 stop.get_token()),
                     StopRequested);
        EXPECT_FALSE(test::fileExists(dir.file("out.jpg")));
    }
}

TEST(FormatReaders, KeptMetadataCarriesExifAndXmp)
{
    const std::string xmp = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
                            "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
                            "<rdf:Description xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
                            "dc:format=\"image/png\"/></rdf:RDF></x:xmpmeta>";
    const FixtureExtras extras{.exifOrientation = 8, .xmp = xmp};
    const std::pair<const char *, Bytes> cases[] = {
        {"png", test::pngFixture(test::PngKind::Rgb8, 20, 14, extras).file},
        {"webp", test::webpFixture(test::WebpKind::Lossy, 20, 14, extras).file},
        {"heic", test::heifFixture(test::HeifKind::Hevc, 20, 14, extras).file},
    };
    for (const auto &[name, file] : cases) {
        SCOPED_TRACE(name);
        test::TempDir dir;
        const std::string source = dir.file("a");
        test::writeFile(source, file);
        ResizeSettings options;
        options.metadata = MetadataToKeep::All;
        resizePhoto(source, dir.file("out.jpg"), TargetRule::exact(7, 10), options);
        const auto kept = test::readMetadata(dir.file("out.jpg"));
        EXPECT_EQ(kept.count("Exif.Image.Make"), 1u);
        EXPECT_EQ(kept.at("Exif.Image.Orientation"), "1") << "the pixels are turned already";
        EXPECT_EQ(kept.at("Xmp.dc.format"), "image/png");
    }
    // As stored: a PNG's kept orientation still tells how to show its pixels; a HEIF's pixels
    // come turned by its container whatever Exif says, so nothing is left to turn.
    const std::tuple<const char *, Bytes, const char *> stored[] = {
        {"png", test::pngFixture(test::PngKind::Rgb8, 20, 14, extras).file, "8"},
        {"heic", test::heifFixture(test::HeifKind::Hevc, 20, 14, extras, 6).file, "1"},
    };
    for (const auto &[name, file, orientation] : stored) {
        SCOPED_TRACE(name);
        test::TempDir dir;
        const std::string source = dir.file("a");
        test::writeFile(source, file);
        ResizeSettings options;
        options.metadata = MetadataToKeep::All;
        options.ignoreOrientation = true;
        resizePhoto(source, dir.file("out.jpg"), TargetRule::exact(7, 10), options);
        EXPECT_EQ(test::readMetadata(dir.file("out.jpg")).at("Exif.Image.Orientation"),
                  orientation);
    }
}

TEST(FormatReaders, OutputsOfOtherFormatsAreNamedJpg)
{
    const std::pair<const char *, const char *> cases[] = {
        {"/p/IMG_0042.HEIC", "/d/IMG_0042.jpg"},
        {"/p/a.heif", "/d/a.jpg"},
        {"/p/b.avif", "/d/b.jpg"},
        {"/p/shot.Png", "/d/shot.jpg"},
        {"/p/saved.webp", "/d/saved.jpg"},
        {"/p/x.tar.png", "/d/x.tar.jpg"},
        {"/p/photo.jpeg", "/d/photo.jpeg"},
        {"/p/photo.JPG", "/d/photo.JPG"},
        {"/p/.png", "/d/.png"},
        {"/p/notes.txt", "/d/notes.txt"},
        {"/p/archive", "/d/archive"},
    };
    for (const auto &[source, output] : cases)
        EXPECT_EQ(outputPathFor(source, "/d/"), output) << source;
    // Beside its source, the new name is the source no more: no "Copy ".
    EXPECT_EQ(outputPathFor("/p/a.png", "/p/"), "/p/a.jpg");
}

TEST(FormatReaders, SourcesThatWouldShareAnOutputAreRefused)
{
    test::TempDir dir;
    std::filesystem::create_directory(dir.file("out"));
    const std::string png = dir.file("a.png"), jpg = dir.file("a.jpg");
    test::writeFile(png, test::pngFixture(test::PngKind::Rgb8, 8, 8).file);
    test::writeFile(jpg, test::encodeJpeg(test::patternRaster(8, 8, 3)));
    const RunOutcome outcome =
        runResize({{png, jpg}, destinationFolderPath(dir.file("out")), TargetRule::exact(4, 4)});
    EXPECT_EQ(outcome.ending, RunOutcome::Ending::Failed);
    EXPECT_EQ(outcome.failure.message, "\"" + png + "\" and \"" + jpg +
                                           "\" would both be saved as \"" + dir.file("out/a.jpg") +
                                           "\"");
    EXPECT_TRUE(std::filesystem::is_empty(dir.file("out")));
}

} // namespace
} // namespace quorvant
