// SPDX-License-Identifier: GPL-3.0-or-later
#include "selection/picture_loader.h"

#include "pictures/picture.h"

#include "base/error.h"
#include "resize/jpeg_codec.h"
#include "resize/source_file.h"

#include "format_fixtures.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>

#include <jerror.h>
#include <jpeglib.h>

namespace quorvant {
namespace {

using test::Bytes;

// The cases cover dots in folder names, a leading dot, a trailing dot and an empty path. Only a
// dot in the last path component counts, and the extension keeps the case it was written in.
TEST(PictureExtension, IsTheTextAfterTheFileNamesLastDot)
{
    struct Case
    {
        const char *path;
        const char *extension;
    } const cases[] = {
        {"/photos/photo.jpg", "jpg"},
        {"/photos/photo.tar.JPEG", "JPEG"},
        {"/photos/.jpg", "jpg"},
        {"/photos/photo.", ""},
        {"/photos/photo", ""},
        {"/photos.2024/photo", ""},
        {"/photos.2024/", ""},
        {"photo.jpg", "jpg"},
        {"", ""},
        // On this system "\" and ":" are ordinary characters of a name.
        {"/photos/a.b\\photo", "b\\photo"},
        {"/photos/a.jp:g", "jp:g"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(pictureExtension(c.path), c.extension) << c.path;
}

// What loading one file gives: its size, or the message of the error.
struct LoadCase
{
    const char *name;
    const char *fileName; // under the test's folder; "/" makes a subfolder
    enum Content {
        Jpeg24x16,
        PngTurned24x16, // Exif orientation 6: shown 16 x 24
        Webp24x16,
        Heic24x16,
        Empty,
        Bitmap,
        CutInHeader,
        Missing,
        Folder
    } content;
    int width, height;   // when it loads
    std::string message; // when it fails; "<path>" stands for the full path
};

// gtest prints a case through this overload, so a failing parameter shows its name rather than its
// bytes.
void PrintTo(const LoadCase &c, std::ostream *os)
{
    *os << c.name;
}

// Width and height are the picture as shown: the PNG with Exif orientation 6 is stored 24 x 16 and
// reported as 16 x 24. For the unknown extensions the content is still written as a JPEG, so their
// messages show that the extension alone decides.
const LoadCase kLoadCases[] = {
    {"upper_case_jpg", "photo.JPG", LoadCase::Jpeg24x16, 24, 16, ""},
    {"mixed_case_jpeg", "photo.Jpeg", LoadCase::Jpeg24x16, 24, 16, ""},
    {"jpe", "photo.jpe", LoadCase::Jpeg24x16, 24, 16, ""},
    {"dot_in_folder_and_file", "album.2024/photo.jpg", LoadCase::Jpeg24x16, 24, 16, ""},
    {"empty_file_is_0_by_0", "empty.jpg", LoadCase::Empty, 0, 0, ""},
    {"png_shown_turned", "shot.PnG", LoadCase::PngTurned24x16, 16, 24, ""},
    {"webp", "saved.webp", LoadCase::Webp24x16, 24, 16, ""},
    {"heic", "IMG_0042.HEIC", LoadCase::Heic24x16, 24, 16, ""},
    {"hif", "IMG_0043.hif", LoadCase::Heic24x16, 24, 16, ""},
    // Read by what it holds: the name only lets it in.
    {"jpeg_named_avif", "photo.avif", LoadCase::Jpeg24x16, 24, 16, ""},
    {"png_named_jpg", "shot.jpg", LoadCase::PngTurned24x16, 16, 24, ""},
    {"bmp", "photo.bmp", LoadCase::Jpeg24x16, 0, 0, "Unknown picture file extension (.bmp)"},
    {"gif", "photo.gif", LoadCase::Jpeg24x16, 0, 0, "Unknown picture file extension (.gif)"},
    {"extension_as_written", "photo.TiFF", LoadCase::Jpeg24x16, 0, 0,
     "Unknown picture file extension (.TiFF)"},
    {"no_extension", "photo", LoadCase::Jpeg24x16, 0, 0, "Unknown picture file extension (.)"},
    {"dot_in_folder_only", "album.jpg/photo", LoadCase::Jpeg24x16, 0, 0,
     "Unknown picture file extension (.)"},
    {"jpeg_almost", "photo.jpgx", LoadCase::Jpeg24x16, 0, 0,
     "Unknown picture file extension (.jpgx)"},
    // The extension decides before the file is looked at.
    {"missing_tiff", "missing.tiff", LoadCase::Missing, 0, 0,
     "Unknown picture file extension (.tiff)"},
    {"bitmap_named_png", "bitmap.png", LoadCase::Bitmap, 0, 0, test::jpegError(53)},
    {"missing", "missing.jpg", LoadCase::Missing, 0, 0,
     "Cannot open file \"<path>\". No such file or directory"},
    {"folder", "folder.jpg", LoadCase::Folder, 0, 0,
     "Cannot open file \"<path>\". Is a directory"},
    {"bitmap_named_jpg", "bitmap.jpg", LoadCase::Bitmap, 0, 0, test::jpegError(53)},
    {"cut_in_header", "cut.jpg", LoadCase::CutInHeader, 0, 0, test::jpegError(JERR_NO_IMAGE)},
};

// Each LoadCase runs as its own test, named by its name field through the instantiation below.
class PictureLoaderTest : public ::testing::TestWithParam<LoadCase>
{
};

TEST_P(PictureLoaderTest, LoadsOrFailsWithTheMessage)
{
    const LoadCase &c = GetParam();
    test::TempDir dir;
    const std::string path = dir.file(c.fileName);
    // Makes the parent of names such as "album.2024/photo.jpg"; for a name without a slash, the
    // parent is the test folder itself.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // This JPEG is built for every case, but only the JPEG and cut-header cases use it.
    const Bytes jpeg = test::encodeJpeg(test::patternRaster(24, 16, 3));
    switch (c.content) {
    case LoadCase::Jpeg24x16:
        test::writeFile(path, jpeg);
        break;
    case LoadCase::PngTurned24x16:
        test::writeFile(
            path, test::pngFixture(test::PngKind::Rgb8, 24, 16, {.exifOrientation = 6}).file);
        break;
    case LoadCase::Webp24x16:
        test::writeFile(path, test::webpFixture(test::WebpKind::Lossy, 24, 16).file);
        break;
    case LoadCase::Heic24x16:
        test::writeFile(path, test::heifFixture(test::HeifKind::Hevc, 24, 16).file);
        break;
    case LoadCase::Empty:
        test::writeFile(path, {});
        break;
    case LoadCase::Bitmap:
        test::writeFile(path, test::bitmapBytes());
        break;
    case LoadCase::CutInHeader:
        // Start of image and the JFIF segment, then nothing.
        test::writeFile(path, Bytes(jpeg.begin(), jpeg.begin() + 20));
        break;
    case LoadCase::Folder:
        std::filesystem::create_directory(path);
        break;
    case LoadCase::Missing:
        break;
    }

    // An empty message marks a case that must load.
    if (c.message.empty()) {
        const Picture picture = loadPicture(path);
        EXPECT_EQ(picture.width(), c.width);
        EXPECT_EQ(picture.height(), c.height);
        EXPECT_EQ(picture.path(), path);
        return;
    }
    std::string expected = c.message;
    // 6 is the length of "<path>", which is replaced by the full path the test made.
    if (const auto at = expected.find("<path>"); at != std::string::npos)
        expected.replace(at, 6, path);
    try {
        loadPicture(path);
        FAIL() << "loaded";
    } catch (const Error &e) {
        // The whole message must match, not just a prefix.
        EXPECT_EQ(e.what(), expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, PictureLoaderTest, ::testing::ValuesIn(kLoadCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(PictureLoader, AFailedLoadLeavesTheHoldersPictureAsItWas)
{
    test::TempDir dir;
    test::writeFile(dir.file("photo.jpg"), test::encodeJpeg(test::patternRaster(24, 16, 3)));
    Picture holder = loadPicture(dir.file("photo.jpg"));
    // The throwing call runs before the assignment, so holder is never assigned: photo.png was
    // never written, and missing.jpg does not exist either.
    EXPECT_THROW(holder = loadPicture(dir.file("photo.png")), Error);
    EXPECT_THROW(holder = loadPicture(dir.file("missing.jpg")), Error);
    EXPECT_EQ(holder.width(), 24);
    EXPECT_EQ(holder.path(), dir.file("photo.jpg"));
}

// `bytes` APPn data in segments of the largest size, right after the start of image.
Bytes withApplicationData(const Bytes &jpeg, std::size_t bytes)
{
    // Copies only the two start-of-image bytes; the rest of the file follows the inserted
    // segments.
    Bytes out(jpeg.begin(), jpeg.begin() + 2);
    for (std::size_t left = bytes; left > 0;) {
        // A segment's length field counts its own two bytes and tops out at 65535, which leaves
        // 65533 for data. For example, 200 KB is 204800 bytes, which makes three full segments and
        // one of 8201.
        const std::size_t part = std::min<std::size_t>(left, 65533);
        out.insert(out.end(),
                   {0xFF, 0xE2, std::uint8_t((part + 2) >> 8), std::uint8_t((part + 2) & 0xFF)});
        out.insert(out.end(), part, 0x5A);
        left -= part;
    }
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

// The header is read from a stream of the file; wherever it lies, it is the one the engine reads.
TEST(PictureLoader, TheHeaderIsTheWholeFilesWhereverItLies)
{
    // This one plain 40 x 30 JPEG is the base for the stray-byte and padded cases, so they all
    // share the same expected size.
    const Bytes plain = test::encodeJpeg(test::patternRaster(40, 30, 3));
    Bytes stray = plain;
    stray.insert(stray.begin() + 2, {0x00, 0x00}); // the codec skips them, warning
    const struct
    {
        const char *name;
        Bytes jpeg;
    } cases[] = {
        {"plain", plain},
        {"progressive_full_chroma", test::encodeJpeg(test::patternRaster(40, 30, 3),
                                                     {.progressive = true, .subsampling = 1})},
        {"gray_progressive",
         test::encodeJpeg(test::patternRaster(40, 30, 1), {.progressive = true})},
        {"markers", test::encodeJpeg(test::patternRaster(40, 30, 3), {.withMarkers = true})},
        {"header_after_200_kb", withApplicationData(plain, 200 * 1024)},
        {"header_after_5_mb", withApplicationData(plain, 5 * 1024 * 1024)},
        {"stray_bytes", stray},
    };
    test::TempDir dir;
    for (const auto &c : cases) {
        // SCOPED_TRACE adds the case name to every failure inside this turn of the loop.
        SCOPED_TRACE(c.name);
        test::writeFile(dir.file("photo.jpg"), c.jpeg);
        const SourceFile source(dir.file("photo.jpg"));
        // The reference header comes from the codec reading the whole file, not from the loader.
        const JpegHeader whole = JpegDecoder(source).header();
        const Picture picture = loadPicture(dir.file("photo.jpg"));
        EXPECT_EQ(picture.width(), 40);
        EXPECT_EQ(picture.height(), 30);
        EXPECT_EQ(picture.width(), whole.width);
        // Single-scan files are estimated at 0; files with multiple scans are estimated at the
        // codec's coefficient bytes.
        EXPECT_EQ(picture.decodeMemory(), whole.multipleScans ? whole.coefficientBytes : 0);
    }
}

// For 64 x 48, luma is 48 blocks and halved chroma gives 12 per channel, so (48 + 24) * 128 = 9216
// bytes; full chroma gives 3 * 48 * 128 = 18432.
TEST(PictureLoader, ADecodeIsEstimatedAtTheCoefficientsOfAProgressiveOne)
{
    // 8 x 8 blocks of 128 bytes, whole MCUs: 64 x 48 is 8 x 6 luma blocks, and with chroma
    // halved both ways 4 x 3 blocks for each of the other two.
    const struct
    {
        const char *name;
        Bytes jpeg;
        std::size_t coefficients;
    } cases[] = {
        {"baseline", test::encodeJpeg(test::patternRaster(64, 48, 3)), 0},
        {"halved_chroma", test::encodeJpeg(test::patternRaster(64, 48, 3), {.progressive = true}),
         (48 + 2 * 12) * 128},
        {"full_chroma",
         test::encodeJpeg(test::patternRaster(64, 48, 3), {.progressive = true, .subsampling = 1}),
         3 * 48 * 128},
        // 60 x 44 rounds up to the same blocks.
        {"odd_size", test::encodeJpeg(test::patternRaster(60, 44, 3), {.progressive = true}),
         (48 + 2 * 12) * 128},
        {"gray", test::encodeJpeg(test::patternRaster(64, 48, 1), {.progressive = true}),
         48 * 128},
    };
    test::TempDir dir;
    for (const auto &c : cases) {
        test::writeFile(dir.file("photo.jpg"), c.jpeg);
        EXPECT_EQ(loadPicture(dir.file("photo.jpg")).decodeMemory(), c.coefficients) << c.name;
    }
}

TEST(PictureLoader, AHugeHeaderLoadsWithItsSize)
{
    // Only the header is read: the size rules, not the loader, turn such a picture away.
    test::TempDir dir;
    // 65500 x 65500 is within the 65535 limit that a JPEG frame header puts on each dimension.
    test::writeFile(dir.file("huge.jpg"), test::hugeHeader(65500, 65500));
    const Picture picture = loadPicture(dir.file("huge.jpg"));
    EXPECT_EQ(picture.width(), 65500);
    EXPECT_EQ(picture.height(), 65500);
}

} // namespace
} // namespace quorvant
