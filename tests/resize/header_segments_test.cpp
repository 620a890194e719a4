// SPDX-License-Identifier: GPL-3.0-or-later
// What a photo's header segments give a resize: the Exif orientation, read leniently and never
// guessed, and the colour profile, kept only when its chunks make one. Anything unreadable
// gives today's output: the photo as stored, without a profile.

#include "resize/jpeg_codec.h"
#include "resize/jpeg_header_segments.h"
#include "resize/memory_budget.h"
#include "resize/resize_image.h"
#include "resize/source_file.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdio> // jpeglib.h needs FILE declared first
#include <jpeglib.h>

#include <string>
#include <vector>

namespace quorvant {
namespace {

using test::Bytes;

// Offsets into test::exifSegment's little-endian payload: "Exif\0\0", the TIFF header at 6,
// IFD0 at 14 with its entry count, the make at 16, the orientation entry at 28.
constexpr std::size_t kByteOrder = 6, kMagic = 8, kIfdOffset = 10, kEntryCount = 14;
constexpr std::size_t kOrientationTag = 28, kOrientationType = 30, kOrientationCount = 32,
                      kOrientationValue = 36;

Bytes exifWith(std::size_t at, std::initializer_list<std::uint8_t> bytes, int orientation = 6)
{
    Bytes b = test::exifSegment(orientation).data;
    std::copy(bytes.begin(), bytes.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
    return b;
}

Bytes exifCutAt(std::size_t size)
{
    Bytes b = test::exifSegment(6).data;
    b.resize(size);
    return b;
}

int orientationOf(const std::vector<Bytes> &app1Segments)
{
    HeaderSegments segments;
    for (const Bytes &payload : app1Segments)
        segments.takeApp1(payload);
    return segments.orientation();
}

TEST(ExifOrientation, EveryValueInEitherByteOrder)
{
    for (int value = 1; value <= 8; ++value) {
        for (const bool bigEndian : {false, true}) {
            SCOPED_TRACE(std::to_string(value) + (bigEndian ? " big-endian" : " little-endian"));
            EXPECT_EQ(orientationOf({test::exifSegment(value, bigEndian).data}), value);
        }
    }
}

// Anything that does not plainly say 2 to 8 leaves the photo as stored.
TEST(ExifOrientation, WhatCannotBeReadGivesOne)
{
    const Bytes xmp = [] {
        const std::string text = std::string("http://ns.adobe.com/xap/1.0/\0", 29) + "<x/>";
        return Bytes(text.begin(), text.end());
    }();
    const struct
    {
        const char *name;
        std::vector<Bytes> segments;
        int orientation;
    } cases[] = {
        {"no_segment", {}, 1},
        {"value_0", {test::exifSegment(0).data}, 1},
        {"value_9", {test::exifSegment(9).data}, 1},
        {"value_65535", {test::exifSegment(0xFFFF).data}, 1},
        {"unknown_byte_order", {exifWith(kByteOrder, {'I', 'M'})}, 1},
        {"wrong_magic", {exifWith(kMagic, {43, 0})}, 1},
        {"ifd_past_the_end", {exifWith(kIfdOffset, {0xF0, 0xFF, 0, 0})}, 1},
        {"ifd_offset_wrapping", {exifWith(kIfdOffset, {0xFF, 0xFF, 0xFF, 0xFF})}, 1},
        {"orientation_as_long", {exifWith(kOrientationType, {4, 0})}, 1},
        {"orientation_without_values", {exifWith(kOrientationCount, {0, 0, 0, 0})}, 1},
        {"no_orientation_tag", {exifWith(kOrientationTag, {0x13, 0x01})}, 1},
        {"cut_in_the_header", {exifCutAt(12)}, 1},
        {"cut_in_the_orientation_entry", {exifCutAt(kOrientationValue + 1)}, 1},
        {"not_exif", {xmp}, 1},
        {"exif_without_its_zeros",
         {[] {
             Bytes b = test::exifSegment(6).data;
             b[4] = 'X';
             return b;
         }()},
         1},
        // Read as far as the segment holds: entries before the cut still count.
        {"entry_count_past_the_end", {exifWith(kEntryCount, {0xFF, 0x00})}, 6},
        {"entries_past_the_end_after_orientation",
         {[] {
             Bytes b = exifWith(kEntryCount, {40, 0});
             b.resize(kOrientationValue + 2);
             return b;
         }()},
         6},
        {"after_other_app1_data", {xmp, test::exifSegment(8).data}, 8},
        {"first_exif_decides", {test::exifSegment(3).data, test::exifSegment(6).data}, 3},
        {"first_exif_decides_when_unreadable",
         {exifWith(kMagic, {43, 0}), test::exifSegment(6).data},
         1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(orientationOf(c.segments), c.orientation);
    }
}

Bytes profileOf(const std::vector<test::Segment> &app2Segments)
{
    HeaderSegments segments;
    for (const test::Segment &segment : app2Segments)
        segments.takeApp2(segment.data);
    return segments.iccProfile();
}

TEST(ColourProfile, ChunksAreJoinedInSequenceOrderOrTheProfileIsDropped)
{
    const Bytes a = test::iccProfileBytes(300), b(200, 0xBB), c(100, 0xCC);
    Bytes abc = a;
    abc.insert(abc.end(), b.begin(), b.end());
    abc.insert(abc.end(), c.begin(), c.end());
    const test::Segment mpf{JPEG_APP0 + 2, {'M', 'P', 'F', 0, 'I', 'I', 42, 0}};
    const Bytes tooShort = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0, 1};
    using test::iccChunk;
    const struct
    {
        const char *name;
        std::vector<test::Segment> segments;
        Bytes profile;
    } cases[] = {
        {"none", {}, {}},
        {"one_chunk", {iccChunk(1, 1, a)}, a},
        {"in_order", {iccChunk(1, 3, a), iccChunk(2, 3, b), iccChunk(3, 3, c)}, abc},
        {"out_of_order", {iccChunk(3, 3, c), iccChunk(1, 3, a), iccChunk(2, 3, b)}, abc},
        {"other_app2_data_between",
         {iccChunk(1, 2, a), mpf, iccChunk(2, 2, b)},
         [&] {
             Bytes ab = a;
             ab.insert(ab.end(), b.begin(), b.end());
             return ab;
         }()},
        {"a_chunk_missing", {iccChunk(1, 3, a), iccChunk(3, 3, c)}, {}},
        {"a_chunk_twice", {iccChunk(1, 2, a), iccChunk(1, 2, a), iccChunk(2, 2, b)}, {}},
        {"sequence_0", {iccChunk(0, 1, a)}, {}},
        {"sequence_past_the_count", {iccChunk(1, 2, a), iccChunk(3, 2, c)}, {}},
        {"counts_disagree", {iccChunk(1, 2, a), iccChunk(2, 3, b)}, {}},
        {"count_0", {iccChunk(1, 0, a)}, {}},
        {"chunk_shorter_than_its_header", {{JPEG_APP0 + 2, tooShort}}, {}},
        {"only_empty_chunks", {iccChunk(1, 2, {}), iccChunk(2, 2, {})}, {}},
        // Once broken, later chunks cannot mend it.
        {"broken_then_whole", {iccChunk(2, 1, a), iccChunk(1, 1, a)}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(profileOf(c.segments), c.profile);
    }
}

class HeaderSegmentsInFiles : public ::testing::Test
{
protected:
    std::string write(const std::string &name, const std::vector<test::Segment> &segments,
                      bool progressive = false)
    {
        test::JpegOptions options;
        options.progressive = progressive;
        options.segments = segments;
        const std::string path = dir.file(name);
        test::writeFile(path, test::encodeJpeg(test::patternRaster(64, 40, 3, 3), options));
        return path;
    }
    std::string out(const std::string &name) const { return dir.file(name); }
    test::TempDir dir;
};

TEST_F(HeaderSegmentsInFiles, TheDecoderTellsTheOrientationUnlessTheCallerIgnoresIt)
{
    const std::string path = write("turned.jpg", {test::exifSegment(6, true)});
    const SourceFile file(path);
    EXPECT_EQ(JpegDecoder(file).header().orientation, 6);
    EXPECT_EQ(JpegDecoder(file).header().displayedWidth(), 40);
    EXPECT_EQ(JpegDecoder(file, {.ignoreOrientation = true}).header().orientation, 1);
    // The profile is read only when asked for.
    const SourceFile profiled(write("profiled.jpg", {test::iccChunk(1, 1, Bytes(10, 7))}));
    EXPECT_TRUE(JpegDecoder(profiled).takeIccProfile().empty());
    EXPECT_EQ(JpegDecoder(profiled, {.keepColourProfile = true}).takeIccProfile(), Bytes(10, 7));
}

// A file whose profile does not hold together is still resized, without a profile and
// without a warning, so a strict run takes it too.
TEST_F(HeaderSegmentsInFiles, AMalformedProfileIsDroppedAndThePhotoStillResizes)
{
    const Bytes part(500, 0x42);
    const std::string source =
        write("broken.jpg", {test::iccChunk(1, 3, part), test::iccChunk(3, 3, part)});
    PendingOutput pending =
        resizeToPendingFile(source, out("out.jpg"), TargetRule::exact(32, 20), {.strict = true});
    EXPECT_EQ(pending.warning, "");
    pending.file.publish();
    const test::Decoded output = test::decodeJpeg(test::readFile(out("out.jpg")));
    EXPECT_TRUE(output.iccProfile.empty());
    EXPECT_EQ(output.markerCount, 0);
    EXPECT_EQ(output.raster.width, 32);
}

// The output holds RGB whatever the source held: a profile goes along only where it describes
// RGB data, never a gray or CMYK source's own.
TEST_F(HeaderSegmentsInFiles, AProfileGoesAlongOnlyWhereItDescribesRgb)
{
    const struct
    {
        const char *name;
        int components;
        Bytes profile;
        bool kept;
    } cases[] = {
        {"rgb", 3, test::iccProfileBytes(600, "RGB "), true},
        {"gray_source", 1, test::iccProfileBytes(600, "GRAY"), false},
        {"cmyk_source", 4, test::iccProfileBytes(600, "CMYK"), false},
        {"cmyk_profile_on_rgb", 3, test::iccProfileBytes(600, "CMYK"), false},
        {"too_short_to_say", 3, Bytes(19, 'R'), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string source = dir.file(std::string(c.name) + ".jpg");
        test::writeFile(source, test::encodeJpeg(test::patternRaster(16, 8, c.components),
                                                 {.segments = {test::iccChunk(1, 1, c.profile)}}));
        ResizeImage(source, out("out.jpg"), "8", "4");
        EXPECT_EQ(test::decodeJpeg(test::readFile(out("out.jpg"))).iccProfile,
                  c.kept ? c.profile : Bytes{});
    }
}

// Only the orientation and the profile go through: the camera's Exif, comments and the rest of
// the source's segments stay behind.
TEST_F(HeaderSegmentsInFiles, TheProfileFollowsTheJfifSegmentAndNothingElseComesAlong)
{
    const Bytes profile = test::iccProfileBytes(70'000); // two chunks in the output
    const std::string source =
        write("photo.jpg", {test::exifSegment(8),
                            {JPEG_COM, {'h', 'i'}},
                            test::iccChunk(1, 2, Bytes(profile.begin(), profile.begin() + 40'000)),
                            test::iccChunk(2, 2, Bytes(profile.begin() + 40'000, profile.end()))});
    ResizeImage(source, out("out.jpg"), "20", "30");
    const test::Decoded output = test::decodeJpeg(test::readFile(out("out.jpg")));
    EXPECT_EQ(output.iccProfile, profile);
    EXPECT_EQ(output.segmentOrder, (std::vector<int>{JPEG_APP0, JPEG_APP0 + 2, JPEG_APP0 + 2}));
    EXPECT_EQ(output.raster.width, 20);
    EXPECT_EQ(output.raster.height, 30);
}

// Ignoring the orientation gives, to the byte, what the same photo without one gives.
TEST_F(HeaderSegmentsInFiles, IgnoringTheOrientationResizesThePhotoAsStored)
{
    const std::string turned = write("turned.jpg", {test::exifSegment(6)}, true);
    const std::string plain = write("plain.jpg", {}, true);
    resizePhoto(turned, out("ignored.jpg"), TargetRule::exact(30, 17),
                {.ignoreOrientation = true});
    ResizeImage(plain, out("plain-out.jpg"), "30", "17");
    ResizeImage(turned, out("applied.jpg"), "30", "17");
    EXPECT_TRUE(test::readFile(out("ignored.jpg")) == test::readFile(out("plain-out.jpg")));
    EXPECT_FALSE(test::readFile(out("applied.jpg")) == test::readFile(out("plain-out.jpg")));
}

// Phones put megabytes of other data in APP1 segments (depth maps in extended XMP): none of it
// is kept, so it costs no memory and refuses no photo.
TEST_F(HeaderSegmentsInFiles, MegabytesOfOtherSegmentsAreReadPast)
{
    std::vector<test::Segment> segments;
    for (int i = 0; i < 30; ++i) {
        Bytes xmp(60'000, static_cast<std::uint8_t>(i));
        const std::string name = "http://ns.adobe.com/xmp/extension/";
        std::copy(name.begin(), name.end(), xmp.begin());
        segments.push_back({JPEG_APP0 + 1, xmp});
        segments.push_back({JPEG_APP0 + 2, Bytes(60'000, 0x11)});
    }
    segments.push_back(test::exifSegment(5));
    const std::string source = write("depth.jpg", segments);
    ResizeImage(source, out("out.jpg"), "20", "30");
    EXPECT_EQ(test::decodeJpeg(test::readFile(out("out.jpg"))).raster.width, 20);
}

// A turned photo's target-size raster is reserved beside the decode and the encode, and
// nothing more: the decode itself costs what an unturned one costs.
TEST_F(HeaderSegmentsInFiles, ATurnedPhotoReservesARasterOfTheTargetsSize)
{
    const auto peakOf = [&](int orientation) {
        const std::string source = write("photo" + std::to_string(orientation) + ".jpg",
                                         {test::exifSegment(orientation)}, true);
        MemoryBudget budget(256 << 20);
        resizePhoto(source, out("out.jpg"), TargetRule::exact(30, 50), {.budget = &budget});
        return budget.peak();
    };
    const std::size_t unturned = peakOf(1);
    EXPECT_EQ(peakOf(2), unturned); // a mirror streams as an unturned photo does
    for (int orientation : {3, 4, 5, 6, 7, 8})
        EXPECT_EQ(peakOf(orientation), unturned + 30 * 50 * 3) << orientation;
}

} // namespace
} // namespace quorvant
