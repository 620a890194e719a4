// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/error.h"
#include "resize/resize_image.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <ostream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvant {
namespace {

using test::Bytes;

// Encodes a patterned raster as a JPEG to serve as a valid source; with no arguments it is a 40 by
// 30 colour baseline picture, and the width, height, component count and progressive flag pass
// straight into the pattern and encoder options.
Bytes photo(int width = 40, int height = 30, int components = 3, bool progressive = false)
{
    test::JpegOptions options;
    options.progressive = progressive;
    return test::encodeJpeg(test::patternRaster(width, height, components), options);
}

Bytes bmpFile()
{
    // The start of a small Windows bitmap: "BM", file size, pixel data offset, header size.
    Bytes bmp(0x46, 0);
    // The remaining bytes up to 0x46 stay zero, so the file is complete enough to look like a
    // bitmap but never starts with the JPEG start marker.
    const std::uint8_t start[] = {'B', 'M', 0x46, 0, 0, 0, 0, 0, 0, 0, 0x36, 0, 0, 0, 0x28};
    std::copy(std::begin(start), std::end(start), bmp.begin());
    return bmp;
}

// The same photo cut short in its entropy-coded data.
Bytes cutInScan()
{
    Bytes b = photo(64, 64);
    // Integer arithmetic keeps two thirds rounded down, so a 3000-byte photo would be cut to 2000
    // bytes; TruncatedSourceStillResizes expects the resize to succeed on what is left.
    b.resize(b.size() * 2 / 3);
    return b;
}

// Only the first bytes of the header.
Bytes cutInHeader()
{
    Bytes b = photo();
    // Forty bytes leave the header incomplete, so the matching failure case checks only the "JPEG
    // error #" prefix and not which number is reported.
    b.resize(40);
    return b;
}

std::string errorOf(const std::function<void()> &call)
{
    // A call that throws nothing yields "(no error)", which matches no expected message, so a
    // resize that wrongly succeeds fails the comparison instead of passing silently.
    return test::errorOf(call, "(no error)");
}

struct FailureCase
{
    const char *name;
    // When this is null the test writes no source file at all, so the open itself must fail.
    std::function<Bytes()> source; // null: no file at all
    const char *width;
    const char *height;
    // A message ending in '#' is matched as a prefix only; any other message must match exactly.
    const char *message; // "%s" stands for the source path
};

void PrintTo(const FailureCase &c, std::ostream *os)
{
    *os << c.name;
}

std::string expand(std::string message, const std::string &path)
{
    // Only the first "%s" is replaced; a message without one comes back unchanged.
    if (const auto at = message.find("%s"); at != std::string::npos)
        message.replace(at, 2, path);
    return message;
}

// The names pin the order of checks: a bitmap with width "abc" still fails as no JPEG, yet an
// empty file with width "abc" fails on the width, and width "0" with height "abc" fails on the
// size before the height is parsed; "$FFFFFFFF" must be read as a negative value, since it gives
// the too-small message.
const FailureCase kFailures[] = {
    {"missing_file", nullptr, "10", "10", "Cannot open file \"%s\". No such file or directory"},
    {"not_a_jpeg", bmpFile, "10", "10", "JPEG error #53"},
    {"header_checked_before_size", bmpFile, "abc", "10", "JPEG error #53"},
    {"empty_file", [] { return Bytes{}; }, "10", "10", "JPEG error #42"},
    {"empty_file_size_read_first", [] { return Bytes{}; }, "abc", "10",
     "'abc' is not a valid integer value"},
    {"cut_in_header", cutInHeader, "10", "10", "JPEG error #"},
    {"width_not_integer", [] { return photo(); }, "12 ", "10",
     "'12 ' is not a valid integer value"},
    {"height_not_integer", [] { return photo(); }, "10", "", "'' is not a valid integer value"},
    {"width_zero", [] { return photo(); }, "0", "10", "Image size too small to process"},
    {"width_read_before_height", [] { return photo(); }, "0", "abc",
     "Image size too small to process"},
    {"height_zero", [] { return photo(); }, "10", "0", "Image size too small to process"},
    {"negative_width", [] { return photo(); }, "-5", "10", "Image size too small to process"},
    {"negative_hex_height", [] { return photo(); }, "10", "$FFFFFFFF",
     "Image size too small to process"},
    {"target_too_big_for_memory", [] { return photo(); }, "100000", "100000",
     "Out of system resources"},
    {"target_beyond_codec_limit", [] { return photo(); }, "70000", "1", "JPEG error #41"},
};

class ResizeFailureTest : public ::testing::TestWithParam<FailureCase>
{
};

// Each case runs twice: once towards a fresh output path and once onto a file that already exists,
// and both runs must fail with the same message and leave the folder as it was.
TEST_P(ResizeFailureTest, FailsWithItsMessageAndWritesNothing)
{
    const FailureCase &c = GetParam();
    test::TempDir dir;
    const std::string source = dir.file("photo.jpg");
    if (c.source)
        test::writeFile(source, c.source());
    const std::string output = dir.file("out.jpg");
    const std::string existing = dir.file("existing.jpg");
    test::writeFile(existing, Bytes{1, 2, 3});
    // The listing is taken after the source and the existing file are written, so any output or
    // temporary left behind by the failing call shows up as a difference.
    const auto before = dir.entries();

    const std::string message = errorOf([&] { ResizeImage(source, output, c.width, c.height); });
    const std::string expected = expand(c.message, source);
    // rfind with position 0 can only find a match at the very start, so this equals 0 exactly when
    // the message begins with the expected prefix.
    if (expected.back() == '#')
        EXPECT_EQ(message.rfind(expected, 0), 0u) << message;
    else
        EXPECT_EQ(message, expected);
    EXPECT_EQ(dir.entries(), before) << "a file was added or removed";

    // A failure never touches a file already at the output path.
    const std::string replaced =
        errorOf([&] { ResizeImage(source, existing, c.width, c.height); });
    // The presence of a file at the output path must not change which check fails first.
    EXPECT_EQ(replaced, message);
    EXPECT_EQ(test::readFile(existing), (Bytes{1, 2, 3}));
    EXPECT_EQ(dir.entries(), before);
}

// The parameter's name becomes the test name, so each case name must stay a valid test identifier
// made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ResizeFailureTest, ::testing::ValuesIn(kFailures),
                         [](const auto &info) { return std::string(info.param.name); });

// A source that does not begin with the start marker fails at its first two bytes, whatever
// follows: a sparse file's hole of gigabytes is not read through first. The message is the
// one any other file that is no JPEG gets, in strict mode too.
TEST(ResizeImage, ASourceWithoutTheStartMarkerFailsAtItsStartWhateverFollows)
{
    const struct
    {
        const char *name;
        Bytes head;
        // Size of the unwritten gap between head and tail; kLargeHole makes a sparse file whose
        // full read would be slow.
        std::uint64_t hole;
        Bytes tail;
    } cases[] = {
        {"a hole, then a photo", {}, test::kLargeHole, photo()},
        {"a hole and nothing else", {}, test::kLargeHole, {}},
        {"a fill byte, then a hole and a photo", {0xFF}, test::kLargeHole, photo()},
        {"the marker's bytes the wrong way round", {0xD8, 0xFF}, test::kLargeHole, photo()},
        {"a photo after a bitmap's start", {'B', 'M'}, 0, photo()},
    };
    for (const auto &c : cases) {
        // Strict mode must give the same message, so it may not add a check that reads further
        // before rejecting the start.
        for (const bool strict : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (strict ? ", strict" : ""));
            test::TempDir dir;
            const std::string source = dir.file("photo.jpg");
            test::writeSparseFile(source, c.head, c.hole, c.tail);
            const auto before = dir.entries();
            ResizeSettings options;
            options.strict = strict;
            EXPECT_EQ(errorOf([&] {
                          resizePhoto(source, dir.file("out.jpg"), TargetRule::exact(10, 10),
                                      options);
                      }),
                      "JPEG error #53");
            EXPECT_EQ(dir.entries(), before) << "a file was added or removed";
        }
    }
}

// The FIFO and the directory must both be refused by a file-type check, and neither may leave its
// named output behind.
TEST(ResizeImage, SourceThatIsNoRegularFileFailsAtOnce)
{
    test::TempDir dir;
    const std::string fifo = dir.file("pipe.jpg");
    // The assertion stops the test if the FIFO cannot be made, since the resize call could then
    // hang or test nothing.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    // A FIFO without a writer would block an ordinary open for ever.
    EXPECT_EQ(errorOf([&] { ResizeImage(fifo, dir.file("a.jpg"), "10", "10"); }),
              "Cannot open file \"" + fifo + "\". Not a regular file");
    EXPECT_EQ(errorOf([&] { ResizeImage(dir.path(), dir.file("b.jpg"), "10", "10"); }),
              "Cannot open file \"" + dir.path() + "\". Is a directory");
    EXPECT_FALSE(test::fileExists(dir.file("a.jpg")));
    EXPECT_FALSE(test::fileExists(dir.file("b.jpg")));
}

TEST(ResizeImage, OutputThatCannotBeCreated)
{
    test::TempDir dir;
    const std::string source = dir.file("photo.jpg");
    test::writeFile(source, photo());

    const std::string noFolder = dir.file("missing/out.jpg");
    EXPECT_EQ(errorOf([&] { ResizeImage(source, noFolder, "10", "10"); }),
              "Cannot create file \"" + noFolder + "\". No such file or directory");

    const std::string folder = dir.file("folder.jpg");
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    EXPECT_EQ(errorOf([&] { ResizeImage(source, folder, "10", "10"); }),
              "Cannot create file \"" + folder + "\". Is a directory");

    // A read-only file is not replaced (also for root, who could write it).
    const std::string readOnly = dir.file("read-only.jpg");
    test::writeFile(readOnly, Bytes{7});
    // Mode 0444 makes the file read-only; the expected failure shows the resize checks the mode
    // itself rather than relying only on the open to fail.
    ASSERT_EQ(::chmod(readOnly.c_str(), 0444), 0);
    EXPECT_EQ(errorOf([&] { ResizeImage(source, readOnly, "10", "10"); }),
              "Cannot create file \"" + readOnly + "\". Permission denied");
    EXPECT_EQ(test::readFile(readOnly), Bytes{7});

    // Only the three entries the test made itself remain: no output or temporary from any of the
    // three failed calls.
    EXPECT_EQ(dir.entries(),
              (std::vector<std::string>{"folder.jpg", "photo.jpg", "read-only.jpg"}));
}

TEST(ResizeImage, WritesAJfifFileOfTheTargetSize)
{
    test::TempDir dir;
    const std::string source = dir.file("photo.jpg");
    test::writeFile(source, photo(40, 30));
    const std::string output = dir.file("out.jpg");
    // "x10" is read as hexadecimal, so the width is 16, as checked below.
    ResizeImage(source, output, "x10", "7"); // hexadecimal texts are sizes too

    const test::Decoded d = test::decodeJpeg(test::readFile(output));
    EXPECT_EQ(d.raster.width, 16);
    EXPECT_EQ(d.raster.height, 7);
    EXPECT_EQ(d.fileComponents, 3);
    EXPECT_FALSE(d.progressive);
    EXPECT_TRUE(d.jfif);
    EXPECT_EQ(d.jfifMajor, 1);
    EXPECT_EQ(d.jfifMinor, 1);
    // Density unit 0 with both densities 1 records only a 1:1 pixel aspect; markerCount 0 shows no
    // other markers are written.
    EXPECT_EQ(d.densityUnit, 0);
    EXPECT_EQ(d.xDensity, 1);
    EXPECT_EQ(d.yDensity, 1);
    EXPECT_EQ(d.markerCount, 0);

    struct stat st;
    ASSERT_EQ(::stat(output.c_str(), &st), 0);
    // umask cannot be read without setting it, so it is set to 0 and then restored; with a mask of
    // 022 the expected mode is 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask) << "an ordinary new file, not a private temporary";
}

TEST(ResizeImage, ProgressiveExactlyWhenTheSourceHadSeveralScans)
{
    test::TempDir dir;
    // All four pairs of baseline or progressive with gray or colour are checked, each overwriting
    // the same source and output.
    for (const bool progressive : {false, true}) {
        for (const int components : {1, 3}) {
            SCOPED_TRACE(std::to_string(components) +
                         (progressive ? " progressive" : " baseline"));
            const std::string source = dir.file("photo.jpg");
            test::writeFile(source, photo(30, 20, components, progressive));
            ResizeImage(source, dir.file("out.jpg"), "20", "20");
            const test::Decoded d = test::decodeJpeg(test::readFile(dir.file("out.jpg")));
            EXPECT_EQ(d.progressive, progressive);
            EXPECT_EQ(d.fileComponents, 3) << "gray sources are written in colour";
        }
    }
}

TEST(ResizeImage, TruncatedSourceStillResizes)
{
    test::TempDir dir;
    const std::string source = dir.file("cut.jpg");
    test::writeFile(source, cutInScan());
    ResizeImage(source, dir.file("out.jpg"), "32", "32");
    const test::Decoded d = test::decodeJpeg(test::readFile(dir.file("out.jpg")));
    EXPECT_EQ(d.raster.width, 32);
    EXPECT_EQ(d.raster.height, 32);
}

// Adobe writes CMYK inverted (255 means no ink); such a photo comes out in its colours.
TEST(ResizeImage, CmykSourceIsConvertedToRgb)
{
    // Every pixel is C 200, M 100, Y 50 and K 255, and per the comment above K 255 means no black
    // ink, so the RGB result should be close to 200, 100, 50.
    test::Raster cmyk{16, 16, 4, {}};
    for (int i = 0; i < 16 * 16; ++i)
        cmyk.pixels.insert(cmyk.pixels.end(), {200, 100, 50, 255});
    test::TempDir dir;
    const std::string source = dir.file("cmyk.jpg");
    test::JpegOptions options;
    // Quality 100 keeps encoding loss small enough for the tolerance of 4 below.
    options.quality = 100;
    test::writeFile(source, test::encodeJpeg(cmyk, options));
    // The test depends on the encoder writing an Adobe marker, since that marker is what tells a
    // decoder the CMYK values are inverted.
    ASSERT_TRUE(test::decodeJpeg(test::readFile(source)).sawAdobe);

    ResizeImage(source, dir.file("out.jpg"), "8", "8");
    const test::Decoded d = test::decodeJpeg(test::readFile(dir.file("out.jpg")));
    ASSERT_EQ(d.raster.components, 3);
    const std::uint8_t *p = d.raster.pixel(4, 4);
    EXPECT_NEAR(p[0], 200, 4);
    EXPECT_NEAR(p[1], 100, 4);
    EXPECT_NEAR(p[2], 50, 4);
}

TEST(ResizeImage, ReplacesAnExistingOutputAndMayReplaceItsOwnSource)
{
    test::TempDir dir;
    const std::string source = dir.file("photo.jpg");
    test::writeFile(source, photo(40, 30));
    const std::string output = dir.file("out.jpg");
    test::writeFile(output, Bytes{1, 2, 3});
    ResizeImage(source, output, "20", "15");
    EXPECT_EQ(test::decodeJpeg(test::readFile(output)).raster.width, 20);

    // Called directly with the source as output, the source is read whole first.
    ResizeImage(source, source, "10", "5");
    EXPECT_EQ(test::decodeJpeg(test::readFile(source)).raster.width, 10);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"out.jpg", "photo.jpg"}));
}

// Rules that depend on the photo are applied to the size its header tells.
TEST(ResizeImage, TargetRuleIsAppliedToTheSourcesOwnSize)
{
    test::TempDir dir;
    const std::string source = dir.file("photo.jpg");
    test::writeFile(source, photo(40, 30, 3, true));
    // From 40 by 30: 10 percent gives 4 by 3; 250 percent with the third argument set stays at 40
    // by 30 rather than 100 by 30; fitting into 8 by 8 keeps the 4:3 shape, scaling by 8/40 to 8
    // by 6; fitting into 80 by 80 with the flag set also stays 40 by 30.
    const struct
    {
        TargetRule rule;
        test::PictureSize size;
    } cases[] = {
        {TargetRule::percent(10, 10), {4, 3}}, {TargetRule::percent(250, 100, true), {40, 30}},
        {TargetRule::fit({8, 8}), {8, 6}},     {TargetRule::fit({80, 80}, true), {40, 30}},
        {TargetRule::exact(7, 5), {7, 5}},
    };
    for (const auto &c : cases) {
        resizePhoto(source, dir.file("out.jpg"), c.rule);
        EXPECT_EQ(test::sizeOf(dir.file("out.jpg")), c.size);
    }
}

} // namespace
} // namespace quorvant

namespace quorvant {
namespace {

TEST(ResizeImage, HugeClaimedSizeFailsCleanly)
{
    test::TempDir dir;
    // Above a gigapixel nothing is even tried; below it a progressive claim needs more memory
    // for its coefficients than the whole budget, and is refused before any of it is taken.
    const struct
    {
        int width, height;
        bool progressive;
        const char *message;
    } cases[] = {
        {65500, 65500, false, "Out of system resources"},
        {65500, 65500, true, "Out of system resources"},
        {30000, 30000, true, "Out of system resources"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + (c.progressive ? " progressive" : " baseline"));
        const std::string source = dir.file("huge.jpg");
        test::writeFile(source, test::hugeHeader(c.width, c.height, c.progressive));
        EXPECT_EQ(errorOf([&] { ResizeImage(source, dir.file("out.jpg"), "100", "100"); }),
                  c.message);
        // A refusal must leave no output file, not even an empty one.
        EXPECT_FALSE(test::fileExists(dir.file("out.jpg")));
    }
}

} // namespace
} // namespace quorvant

namespace quorvant {
namespace {

// The marker segments before the first scan, in file order: code and what follows the length.
std::vector<std::pair<int, Bytes>> segmentsOf(const Bytes &jpeg)
{
    std::vector<std::pair<int, Bytes>> segments;
    // Parsing starts at offset 2, after the start-of-image marker, and stops at the start-of-scan
    // marker, at a byte that is not 0xFF, or when fewer than four bytes remain.
    for (std::size_t at = 2; at + 4 <= jpeg.size() && jpeg[at] == 0xFF;) {
        const int marker = jpeg[at + 1];
        if (marker == 0xDA)
            break;
        // The stored length counts its own two bytes, so the data is length minus two bytes
        // starting at at + 4; a length of 16 at offset 2 gives data bytes 6 to 19 and the next
        // marker at 20.
        const std::size_t length = std::size_t(jpeg[at + 2]) << 8 | jpeg[at + 3];
        segments.emplace_back(marker, Bytes(jpeg.begin() + long(at) + 4,
                                            jpeg.begin() + long(at) + 2 + long(length)));
        at += 2 + length;
    }
    return segments;
}

// What an output carries besides its pixels comes after the JFIF segment: APP1 segments first,
// then the colour profile in APP2 chunks of at most 65519 bytes, then the rest, each as given.
TEST(JpegEncoder, WritesTheGivenSegmentsAfterJfifInTheirPlaces)
{
    // 70000 bytes exceed one chunk's 65519, so the profile must be split into two APP2 chunks; the
    // i * 7 pattern makes chunks joined in the wrong order compare unequal.
    Bytes profile(70000);
    for (std::size_t i = 0; i < profile.size(); ++i)
        profile[i] = static_cast<std::uint8_t>(i * 7);
    EncodeSettings settings;
    settings.iccProfile = profile;
    // The markers are given as APP13 first and then two APP1s, so the expected output order shows
    // the encoder moves APP1 ahead rather than keeping the given order.
    settings.markers = {{0xED, Bytes{'i', 'p', 't', 'c'}},
                        {0xE1, Bytes{'E', 'x', 'i', 'f', 0, 0}},
                        {0xE1, Bytes{'x', 'm', 'p'}}};
    test::TempDir dir;
    {
        const std::string path = dir.file("out.jpg");
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        JpegEncoder encoder(fd, 16, 8, settings);
        const Bytes row(16 * 3, 200);
        const std::uint8_t *rows[] = {row.data()};
        // Eight single-row writes fill the declared height of 8 before finish is called.
        for (int y = 0; y < 8; ++y)
            encoder.writeRows(rows, 1);
        encoder.finish();
        ::close(fd);
    }
    const auto segments = segmentsOf(test::readFile(dir.file("out.jpg")));
    std::vector<int> codes;
    for (const auto &[code, data] : segments) {
        if (code >= 0xE0 && code <= 0xEF)
            codes.push_back(code);
    }
    EXPECT_EQ(codes, (std::vector<int>{0xE0, 0xE1, 0xE1, 0xE2, 0xE2, 0xED}));
    // Index 0 is the JFIF APP0 segment, so these two indexes check that the APP1 segments come
    // right after it, in their given order.
    EXPECT_EQ(segments[1].second, settings.markers[1].data);
    EXPECT_EQ(segments[2].second, settings.markers[2].data);
    // Each chunk: "ICC_PROFILE\0", its number and the count, then its part of the profile.
    Bytes joined;
    for (const auto &[code, data] : segments) {
        if (code == 0xE2)
            joined.insert(joined.end(), data.begin() + 14, data.end());
    }
    EXPECT_EQ(joined, profile);
    // The projection compares each segment's marker code, so this finds the first APP13 segment
    // wherever it stands.
    const auto iptc = std::ranges::find(segments, 0xED, [](const auto &s) { return s.first; });
    ASSERT_NE(iptc, segments.end());
    EXPECT_EQ(iptc->second, settings.markers[0].data);
}

// The quality changes the tables and nothing else; 90 is what every resize writes.
TEST(JpegEncoder, QualityNinetyIsTheDefault)
{
    test::TempDir dir;
    auto encode = [&](const EncodeSettings &settings, const char *name) {
        const std::string path = dir.file(name);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        JpegEncoder encoder(fd, 24, 16, settings);
        const test::Raster raster = test::patternRaster(24, 16, 3);
        for (int y = 0; y < 16; ++y) {
            const std::uint8_t *rows[] = {raster.pixel(0, y)};
            encoder.writeRows(rows, 1);
        }
        encoder.finish();
        ::close(fd);
        return test::readFile(path);
    };
    const Bytes plain = encode({}, "plain.jpg");
    // Equal bytes from an explicit 90 and from default settings show the default quality is 90; a
    // different output at 50 shows the setting is actually used.
    EXPECT_EQ(encode({.quality = 90}, "ninety.jpg"), plain);
    EXPECT_NE(encode({.quality = 50}, "fifty.jpg"), plain);
}

} // namespace
} // namespace quorvant
