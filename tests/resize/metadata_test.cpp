// What an output keeps of its photo's Exif, XMP and IPTC when asked, and what it must not keep.

#include "resize/error.h"
#include "resize/resize_image.h"

#include "metadata_fixture.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace quorvant {
namespace {

using test::Bytes;

std::vector<std::string> keysWith(const std::map<std::string, std::string> &metadata,
                                  const std::string &part)
{
    std::vector<std::string> keys;
    for (const auto &[key, value] : metadata) {
        std::string lower = key;
        std::ranges::transform(lower, lower.begin(), [](char c) { return std::tolower(c); });
        if (lower.find(part) != std::string::npos)
            keys.push_back(key);
    }
    return keys;
}

// The file without its APP1 and APP13 segments: what it would be had no metadata been kept.
Bytes withoutMetadataSegments(const Bytes &jpeg)
{
    Bytes out(jpeg.begin(), jpeg.begin() + 2);
    std::size_t at = 2;
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF && jpeg[at + 1] != 0xDA) {
        const std::size_t length = jpeg[at + 2] * 256u + jpeg[at + 3];
        if (jpeg[at + 1] != 0xE1 && jpeg[at + 1] != 0xED)
            out.insert(out.end(), jpeg.begin() + at, jpeg.begin() + at + 2 + length);
        at += 2 + length;
    }
    out.insert(out.end(), jpeg.begin() + at, jpeg.end());
    return out;
}

class KeptMetadataTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        test::writeFile(source, test::encodeJpeg(test::patternRaster(64, 48, 3, 5)));
        test::addSampleMetadata(source);
    }

    std::map<std::string, std::string> resized(MetadataToKeep keep)
    {
        ResizeSettings options;
        options.metadata = keep;
        resizePhoto(source, output, TargetRule::exact(20, 15), options);
        return test::readMetadata(output);
    }

    test::TempDir dir;
    const std::string source = dir.file("photo.jpg");
    const std::string output = dir.file("out.jpg");
};

TEST_F(KeptMetadataTest, CameraDatesAndCaptionsStayAndDescribeTheOutput)
{
    const auto before = test::readMetadata(source);
    ASSERT_FALSE(keysWith(before, "exif.thumbnail.").empty()) << "the fixture has a thumbnail";
    ASSERT_TRUE(before.contains("Exif.Olympus.ThumbnailImage")) << "and its maker's";
    const auto kept = resized(MetadataToKeep::AllButGps);

    for (const char *key : {"Exif.Image.Make", "Exif.Image.Model", "Exif.Photo.DateTimeOriginal",
                            "Exif.Photo.ExposureTime", "Exif.Olympus.Quality", "Xmp.dc.title",
                            "Iptc.Application2.Caption", "Iptc.Application2.Keywords"}) {
        SCOPED_TRACE(key);
        ASSERT_TRUE(kept.contains(key));
        EXPECT_EQ(kept.at(key), before.at(key));
    }
    EXPECT_EQ(kept.at("Exif.Photo.DateTimeOriginal"), test::kSampleTaken);
    EXPECT_EQ(kept.at("Iptc.Application2.Caption"), test::kSampleCaption);
    // Shown as stored, at the output's size, in both Exif and XMP.
    EXPECT_EQ(kept.at("Exif.Image.Orientation"), "1");
    EXPECT_EQ(kept.at("Xmp.tiff.Orientation"), "1");
    EXPECT_EQ(kept.at("Exif.Photo.PixelXDimension"), "20");
    EXPECT_EQ(kept.at("Exif.Photo.PixelYDimension"), "15");
    EXPECT_EQ(kept.at("Xmp.exif.PixelXDimension"), "20");
    EXPECT_EQ(kept.at("Xmp.exif.PixelYDimension"), "15");
    // No picture of the photo before the resize, no position in any schema.
    EXPECT_EQ(keysWith(kept, "thumbnail"), std::vector<std::string>{});
    EXPECT_EQ(keysWith(kept, "gps"), std::vector<std::string>{});
    EXPECT_EQ(kept.at("Xmp.drone-dji.RelativeAltitude"), "+30.00") << "only GPS goes";
}

TEST_F(KeptMetadataTest, GpsStaysWhenAskedFor)
{
    const auto before = test::readMetadata(source);
    const auto kept = resized(MetadataToKeep::All);
    for (const char *key : {"Exif.GPSInfo.GPSLatitude", "Exif.GPSInfo.GPSLongitudeRef",
                            "Xmp.exif.GPSLatitude", "Xmp.drone-dji.GpsLatitude"}) {
        SCOPED_TRACE(key);
        ASSERT_TRUE(kept.contains(key));
        EXPECT_EQ(kept.at(key), before.at(key));
    }
    EXPECT_EQ(keysWith(kept, "thumbnail"), std::vector<std::string>{});
}

// Keeping metadata adds segments and changes nothing else; without the option the output has
// none.
TEST_F(KeptMetadataTest, OnlyTheSegmentsDiffer)
{
    resized(MetadataToKeep::AllButGps);
    const Bytes withMetadata = test::readFile(output);
    EXPECT_TRUE(resized(MetadataToKeep::None).empty());
    const Bytes plain = test::readFile(output);
    EXPECT_EQ(test::decodeJpeg(plain).markerCount, 0);
    EXPECT_GT(withMetadata.size(), plain.size());
    EXPECT_TRUE(withoutMetadataSegments(withMetadata) == plain);
}

// A photo whose Exif is damaged is still written, without the Exif and with a warning; strict,
// it is not written.
TEST(KeptMetadata, UnreadableExifIsLeftOutWithAWarning)
{
    test::TempDir dir;
    const std::string source = dir.file("photo.jpg");
    Bytes jpeg = test::encodeJpeg(test::patternRaster(32, 24, 3));
    const std::string exif("\xFF\xE1\x00\x12"
                           "Exif\0\0MM\0*\xFF\xFF\xFF\xF0\0\0",
                           20);
    jpeg.insert(jpeg.begin() + 2, exif.begin(), exif.end());
    test::writeFile(source, jpeg);
    ResizeSettings options;
    options.metadata = MetadataToKeep::AllButGps;

    PendingOutput pending =
        resizeToPendingFile(source, dir.file("out.jpg"), TargetRule::exact(8, 6), options);
    EXPECT_EQ(pending.warning, "Exif could not be read, left out");
    pending.file.publish();
    EXPECT_EQ(test::decodeJpeg(test::readFile(dir.file("out.jpg"))).markerCount, 0);

    options.strict = true;
    try {
        resizePhoto(source, dir.file("strict.jpg"), TargetRule::exact(8, 6), options);
        FAIL() << "written";
    } catch (const Error &e) {
        EXPECT_STREQ(e.what(), "Exif could not be read, left out");
    }
    EXPECT_FALSE(test::fileExists(dir.file("strict.jpg")));
}

} // namespace
} // namespace quorvant
