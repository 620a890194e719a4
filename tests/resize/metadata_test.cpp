// SPDX-License-Identifier: GPL-3.0-or-later
// What an output keeps of its photo's Exif, XMP and IPTC when asked, and what it must not keep.

#include "base/error.h"
#include "resize/memory_budget.h"
#include "resize/metadata.h"
#include "resize/metadata_location.h"
#include "resize/resize_image.h"

#include "format_fixtures.h"
#include "metadata_fixture.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <thread>

#include <algorithm>
#include <stop_token>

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
    EXPECT_FALSE(kept.contains("Xmp.drone-dji.RelativeAltitude"))
        << "a maker's own schema, which may name a position any way, goes whole";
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

std::size_t occurrences(const Bytes &data, std::string_view text)
{
    std::size_t count = 0;
    const auto same = [](std::uint8_t byte, char c) {
        return byte == static_cast<std::uint8_t>(c);
    };
    for (auto at = data.begin();
         (at = std::search(at, data.end(), text.begin(), text.end(), same)) != data.end(); ++at)
        ++count;
    return count;
}

// A JPEG's start marker anywhere in the file: the picture itself has one, and pictures inside
// the metadata have theirs (none can appear in the coded data, which stuffs every 0xFF).
std::size_t jpegStarts(const Bytes &file)
{
    return occurrences(file, std::string_view("\xFF\xD8\xFF", 3));
}

std::vector<std::string> positionKeys(const std::map<std::string, std::string> &metadata)
{
    std::vector<std::string> keys;
    for (const char *part : {"gps", "latitude", "longitude", "coordinate", "geo.", "footprint"}) {
        const auto found = keysWith(metadata, part);
        keys.insert(keys.end(), found.begin(), found.end());
    }
    return keys;
}

// Positions and pictures of the photo in the places a name filter missed: the output carries
// neither, not even as bytes inside a block Exiv2 does not open, while what else the blocks
// said (the camera, the date, the city) stays.
TEST(KeptMetadata, NoPositionNorPictureOfThePhotoFromAnyHidingPlace)
{
    const struct
    {
        test::HidingPlace place;
        const char *name;
    } cases[] = {
        {test::HidingPlace::PhotoshopBlocks, "Photoshop blocks in Exif and APP13"},
        {test::HidingPlace::XmpSchemas, "Darwin Core, IPTC Extension and geo in XMP"},
        {test::HidingPlace::NikonPreview, "Nikon maker note preview"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const std::string source = dir.file("photo.jpg");
        test::writeWithHidingPlace(source, c.place,
                                   test::encodeJpeg(test::patternRaster(64, 48, 3, 5)));
        const Bytes before = test::readFile(source);
        const auto metadataBefore = test::readMetadata(source);
        if (c.place == test::HidingPlace::NikonPreview) {
            ASSERT_EQ(test::embeddedPictureCount(source), 1u) << "the fixture has its preview";
        } else {
            ASSERT_GT(occurrences(before, test::kHiddenLatitude), 0u) << "and its position";
        }
        if (c.place != test::HidingPlace::XmpSchemas) {
            ASSERT_GT(jpegStarts(before), 1u) << "and its picture";
        }

        for (MetadataToKeep keep : {MetadataToKeep::AllButGps, MetadataToKeep::All}) {
            SCOPED_TRACE(keep == MetadataToKeep::All ? "with GPS" : "without GPS");
            ResizeSettings options;
            options.metadata = keep;
            PendingOutput pending = resizeToPendingFile(source, dir.file("out.jpg"),
                                                        TargetRule::exact(20, 15), options);
            EXPECT_EQ(pending.warning, "");
            pending.file.publish();
            const Bytes written = test::readFile(dir.file("out.jpg"));
            const auto kept = test::readMetadata(dir.file("out.jpg"));

            EXPECT_EQ(jpegStarts(written), 1u) << "a picture inside the metadata";
            EXPECT_EQ(test::embeddedPictureCount(dir.file("out.jpg")), 0u);
            EXPECT_EQ(kept.at("Exif.Photo.DateTimeOriginal"), test::kSampleTaken);
            EXPECT_EQ(kept.at("Exif.Image.Model"), test::kSampleModel);
            if (keep == MetadataToKeep::AllButGps) {
                EXPECT_EQ(occurrences(written, test::kHiddenLatitude), 0u);
                EXPECT_EQ(occurrences(written, test::kHiddenLongitude), 0u);
                EXPECT_EQ(positionKeys(kept), std::vector<std::string>{});
            }
            switch (c.place) {
            case test::HidingPlace::PhotoshopBlocks:
                // The IPTC beside the thumbnails is kept, in an APP13 of its own.
                EXPECT_EQ(kept.at("Iptc.Application2.Caption"), "Caption");
                EXPECT_FALSE(kept.contains("Exif.Image.ImageResources"));
                break;
            case test::HidingPlace::XmpSchemas:
                EXPECT_EQ(kept.at("Xmp.photoshop.City"), test::kSampleCity);
                EXPECT_EQ(kept.at("Xmp.iptcExt.LocationShown[1]/Iptc4xmpExt:City"),
                          test::kSampleCity);
                // Darwin Core is not among the schemas kept without location.
                EXPECT_EQ(kept.contains("Xmp.dwc.locality"), keep == MetadataToKeep::All);
                if (keep == MetadataToKeep::All) {
                    EXPECT_EQ(kept.at("Xmp.dwc.decimalLatitude"),
                              metadataBefore.at("Xmp.dwc.decimalLatitude"));
                    EXPECT_EQ(kept.at("Xmp.iptcExt.LocationCreated[1]/Iptc4xmpExt:GPSLatitude"),
                              test::kHiddenLatitude);
                }
                break;
            case test::HidingPlace::NikonPreview:
                EXPECT_EQ(kept.at("Exif.Nikon3.Quality"), "FINE") << "the maker note stays";
                EXPECT_EQ(keysWith(kept, "nikonpreview"), std::vector<std::string>{});
                break;
            }
        }
    }
}

// Without location, XMP keeps a list of properties that cannot say where the photo was taken,
// less the values in them that do; every other property goes, whatever its name. With the GPS
// position everything stays.
TEST(KeptMetadata, WithoutLocationXmpKeepsOnlyWhatCannotSayWhere)
{
    const struct
    {
        const char *xml;
        const char *key;
        const char *value;     // as the source has it
        const char *keptValue; // without location; nullptr: the property goes
    } cases[] = {
        // Kept: what describes the photo, its making and its rights, place names included.
        {"<dc:creator><rdf:Seq><rdf:li>Ann Smith</rdf:li></rdf:Seq></dc:creator>",
         "Xmp.dc.creator", "Ann Smith", "Ann Smith"},
        {"<xmpRights:Marked>True</xmpRights:Marked>", "Xmp.xmpRights.Marked", "True", "True"},
        {"<photoshop:City>Paris</photoshop:City>", "Xmp.photoshop.City", "Paris", "Paris"},
        {"<Iptc4xmpCore:Location>Trocadero</Iptc4xmpCore:Location>", "Xmp.iptc.Location",
         "Trocadero", "Trocadero"},
        {"<tiff:Make>Canon</tiff:Make>", "Xmp.tiff.Make", "Canon", "Canon"},
        {"<exif:ExposureTime>1/250</exif:ExposureTime>", "Xmp.exif.ExposureTime", "1/250",
         "1/250"},
        {"<exifEX:LensModel>EF 24-70mm</exifEX:LensModel>", "Xmp.exifEX.LensModel", "EF 24-70mm",
         "EF 24-70mm"},
        {"<aux:SerialNumber>0042</aux:SerialNumber>", "Xmp.aux.SerialNumber", "0042", "0042"},
        {"<xmp:Rating>4</xmp:Rating>", "Xmp.xmp.Rating", "4", "4"},
        {"<Iptc4xmpExt:LocationShown><rdf:Bag><rdf:li rdf:parseType=\"Resource\">"
         "<Iptc4xmpExt:City>Paris</Iptc4xmpExt:City>"
         "<Iptc4xmpExt:GPSLatitude>48.8584</Iptc4xmpExt:GPSLatitude>"
         "<Iptc4xmpExt:LocationId>geo:48.8584,2.2945</Iptc4xmpExt:LocationId>"
         "<loc:Where>48.8584,2.2945</loc:Where>"
         "</rdf:li></rdf:Bag></Iptc4xmpExt:LocationShown>",
         "Xmp.iptcExt.LocationShown[1]/Iptc4xmpExt:City", "Paris", "Paris"},
        // Kept, less the values that are positions.
        {"<dc:subject><rdf:Bag><rdf:li>tower</rdf:li><rdf:li>geo:lat=48.8584</rdf:li>"
         "<rdf:li>geo:lon=2.2945</rdf:li><rdf:li>geotagged</rdf:li></rdf:Bag></dc:subject>",
         "Xmp.dc.subject", "tower, geo:lat=48.8584, geo:lon=2.2945, geotagged",
         "tower, geotagged"},
        {"<lr:hierarchicalSubject><rdf:Bag><rdf:li>Places|France|Paris</rdf:li>"
         "<rdf:li>Places|geo:lat=48.8584</rdf:li></rdf:Bag></lr:hierarchicalSubject>",
         "Xmp.lr.hierarchicalSubject", "Places|France|Paris, Places|geo:lat=48.8584",
         "Places|France|Paris"},
        {"<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Tower</rdf:li>"
         "<rdf:li xml:lang=\"fr\">48.8584 N 2.2945 E</rdf:li></rdf:Alt></dc:title>",
         "Xmp.dc.title", "lang=\"x-default\" Tower, lang=\"fr\" 48.8584 N 2.2945 E",
         "lang=\"x-default\" Tower"},
        {"<photoshop:Headline>48\u00B051'30\"N 2\u00B017'40\"E</photoshop:Headline>",
         "Xmp.photoshop.Headline", "48\u00B051'30\"N 2\u00B017'40\"E", nullptr},
        // Gone: positions under names no filter of names knows, in schemas not on the list,
        // and Dublin Core's coverage, a place in any notation.
        {"<loc:Lat>48.8584</loc:Lat>", "Xmp.loc.Lat", "48.8584", nullptr},
        {"<loc:Lng>2.2945</loc:Lng>", "Xmp.loc.Lng", "2.2945", nullptr},
        {"<loc:Position>48.8584,2.2945</loc:Position>", "Xmp.loc.Position", "48.8584,2.2945",
         nullptr},
        {"<where:Where>geo:48.8584,2.2945</where:Where>", "Xmp.where.Where", "geo:48.8584,2.2945",
         nullptr},
        {"<dc:coverage>48.8584 N 2.2945 E</dc:coverage>", "Xmp.dc.coverage", "48.8584 N 2.2945 E",
         nullptr},
        {"<exif:GPSLatitude>48,51.5N</exif:GPSLatitude>", "Xmp.exif.GPSLatitude", "48,51.5N",
         nullptr},
        {"<Iptc4xmpExt:LocationCreated><rdf:Bag><rdf:li rdf:parseType=\"Resource\">"
         "<Iptc4xmpExt:GPSLongitude>2.2945</Iptc4xmpExt:GPSLongitude>"
         "</rdf:li></rdf:Bag></Iptc4xmpExt:LocationCreated>",
         "Xmp.iptcExt.LocationCreated[1]/Iptc4xmpExt:GPSLongitude", "2.2945", nullptr},
        {"<xmpMM:DocumentID>xmp.did:0042</xmpMM:DocumentID>", "Xmp.xmpMM.DocumentID",
         "xmp.did:0042", nullptr},
    };
    std::string body;
    for (const auto &c : cases)
        body += c.xml;
    const std::string packet =
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">"
        "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
        "<rdf:Description rdf:about=\"\""
        " xmlns:dc=\"http://purl.org/dc/elements/1.1/\""
        " xmlns:xmpRights=\"http://ns.adobe.com/xap/1.0/rights/\""
        " xmlns:photoshop=\"http://ns.adobe.com/photoshop/1.0/\""
        " xmlns:Iptc4xmpCore=\"http://iptc.org/std/Iptc4xmpCore/1.0/xmlns/\""
        " xmlns:Iptc4xmpExt=\"http://iptc.org/std/Iptc4xmpExt/2008-02-29/\""
        " xmlns:tiff=\"http://ns.adobe.com/tiff/1.0/\""
        " xmlns:exif=\"http://ns.adobe.com/exif/1.0/\""
        " xmlns:exifEX=\"http://cipa.jp/exif/1.0/\""
        " xmlns:aux=\"http://ns.adobe.com/exif/1.0/aux/\""
        " xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\""
        " xmlns:xmpMM=\"http://ns.adobe.com/xap/1.0/mm/\""
        " xmlns:lr=\"http://ns.adobe.com/lightroom/1.0/\""
        " xmlns:loc=\"http://example.com/ns/location/\""
        " xmlns:where=\"http://example.com/ns/where/\">" +
        body + "</rdf:Description></rdf:RDF></x:xmpmeta>";
    const auto before = test::xmpProperties(packet);
    MetadataBlocks blocks;
    blocks.xmp = packet;

    for (const bool keepGps : {false, true}) {
        SCOPED_TRACE(keepGps ? "with GPS" : "without location");
        const KeptMetadata kept =
            keepMetadata(blocks, {.width = 8, .height = 6, .keepGps = keepGps});
        EXPECT_EQ(kept.warning, "");
        ASSERT_EQ(kept.segments.size(), 1u);
        const std::vector<std::uint8_t> &segment = kept.segments[0].data;
        constexpr std::size_t kXmpSignature = 29; // "http://ns.adobe.com/xap/1.0/\0"
        const auto after =
            test::xmpProperties(std::string(segment.begin() + kXmpSignature, segment.end()));
        for (const auto &c : cases) {
            SCOPED_TRACE(c.key);
            ASSERT_EQ(before.at(c.key), c.value) << "as the source has it";
            const char *expected = keepGps ? c.value : c.keptValue;
            if (expected) {
                ASSERT_TRUE(after.contains(c.key));
                EXPECT_EQ(after.at(c.key), expected);
            } else {
                EXPECT_FALSE(after.contains(c.key));
            }
        }
        if (!keepGps) {
            // Nor anything else of those: the foreign field inside LocationShown, the ids.
            EXPECT_EQ(keysWith(after, "loc:"), std::vector<std::string>{});
            EXPECT_EQ(keysWith(after, "locationid"), std::vector<std::string>{});
        }
    }
}

// IPTC's keywords are XMP's: one that is a position goes as there, the others stay.
TEST(KeptMetadata, IptcKeywordsThatArePositionsGo)
{
    Bytes records;
    for (const std::string keyword : {"harbour", "geo:lat=48.8584", "geotagged"}) {
        records.insert(records.end(), {0x1C, 2, 25, 0, static_cast<std::uint8_t>(keyword.size())});
        records.insert(records.end(), keyword.begin(), keyword.end());
    }
    // One Photoshop resource, IPTC's (0x0404): its signature, id, empty name, size and data.
    const Bytes header = {'8', 'B', 'I', 'M', 0x04, 0x04,
                          0,   0,   0,   0,   0,    static_cast<std::uint8_t>(records.size())};
    records.insert(records.begin(), header.begin(), header.end());
    MetadataBlocks blocks;
    blocks.photoshop = std::move(records);
    for (const bool keepGps : {false, true}) {
        SCOPED_TRACE(keepGps ? "with GPS" : "without location");
        const KeptMetadata kept =
            keepMetadata(blocks, {.width = 8, .height = 6, .keepGps = keepGps});
        ASSERT_EQ(kept.segments.size(), 1u);
        const Bytes &segment = kept.segments[0].data;
        EXPECT_EQ(occurrences(segment, "harbour"), 1u);
        EXPECT_EQ(occurrences(segment, "geotagged"), 1u);
        EXPECT_EQ(occurrences(segment, "geo:lat"), keepGps ? 1u : 0u);
    }
}

// A value that is a position, as a whole, in the ways people and programs write one; and
// values of what is kept that look a little like one but are not.
TEST(KeptMetadata, PositionsWrittenAsText)
{
    for (const char *position :
         {"geo:48.8584,2.2945", "GEO:48.8584,2.2945;u=35", "geo:lat=48.8584", " geo:lon=2.2945 ",
          "Places|geo:lat=48.8584", "48.8584 N 2.2945 E", "48.8584N, 2.2945E",
          "N 48\u00B0 51.505' E 2\u00B0 17.670'", "48\u00B051'30\"N 2\u00B017'40\"E",
          "-33.8688, 151.2093", "48.8584,2.2945", "lat 48.8584 lon 2.2945",
          "Latitude: 48.8584, Longitude: 2.2945"}) {
        SCOPED_TRACE(position);
        EXPECT_TRUE(isPositionText(position));
    }
    for (const char *other :
         {"Paris", "geotagged", "Places|France|Paris", "1/250", "28/10", "24/1, 70/1",
          "2023:07:14 18:30:05", "2023-07-14", "4", "+0.33", "5' 10\"", "1.5, 2", "100.5, 200.25",
          "Version 2.3", "", "type=\"Bag\""}) {
        SCOPED_TRACE(other);
        EXPECT_FALSE(isPositionText(other));
    }
}

// Blocks of more entries than any photo carries are left out with a warning, however long
// Exiv2 would have taken over them (100,000 IPTC datasets: half a minute), and fail the photo
// when strict; blocks of many entries that real photos might carry are kept.
TEST(KeptMetadata, BlocksOfTooManyEntriesAreLeftOutWithAWarning)
{
    using test::ManyEntries;
    const struct
    {
        ManyEntries kind;
        std::size_t count;
        const char *warning;
    } cases[] = {
        {ManyEntries::IptcDatasets, 1000, ""},
        {ManyEntries::IptcDatasets, 100'000, "IPTC is too large to keep, left out"},
        {ManyEntries::XmpProperties, 1000, ""},
        {ManyEntries::XmpProperties, 5000, "XMP is too large to keep, left out"},
        {ManyEntries::MakerNoteElements, 1000, ""},
        {ManyEntries::MakerNoteElements, 30'000, "Exif is too large to keep, left out"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.kind)) + ": " + std::to_string(c.count));
        test::TempDir dir;
        const std::string source = dir.file("photo.jpg");
        test::writeFile(source, test::encodeJpeg(test::patternRaster(32, 24, 3)));
        test::addManyEntries(source, c.kind, c.count);
        ResizeSettings options;
        // Everything, so that the XMP properties' schema of their own is kept.
        options.metadata = MetadataToKeep::All;

        PendingOutput pending =
            resizeToPendingFile(source, dir.file("out.jpg"), TargetRule::exact(8, 6), options);
        EXPECT_EQ(pending.warning, c.warning);
        pending.file.publish();
        EXPECT_EQ(test::decodeJpeg(test::readFile(dir.file("out.jpg"))).markerCount,
                  std::string_view(c.warning).empty() ? 1 : 0);

        options.strict = true;
        try {
            resizePhoto(source, dir.file("strict.jpg"), TargetRule::exact(8, 6), options);
            EXPECT_STREQ(c.warning, "");
        } catch (const Error &e) {
            EXPECT_STREQ(e.what(), c.warning);
        }
    }
}

// An Exif block larger than an output can carry, in whichever container, is left out with a
// warning, and the photo is written, turned as the block says (a HEIF as its container says):
// a PNG's or a WebP's block of 2 MB once failed the photo, and one of 1.9 MB took half a
// gigabyte. A JPEG's Exif is no larger than its segment; the most entries one can hold are
// left out too. None of it costs much of the budget.
TEST(KeptMetadata, AnExifTooLargeToKeepIsLeftOutAndThePhotoWritten)
{
    using test::FixtureExtras;
    const FixtureExtras tooLarge{.exif = test::exifOfManyEntries(1'500'000, 6)}; // 3 MB
    // As large as a JPEG's segment holds (65,533 bytes after the segment's length).
    Bytes jpeg = test::encodeJpeg(test::patternRaster(32, 24, 3));
    Bytes app1 = {0xFF, 0xE1, 0xFF, 0xFE, 'E', 'x', 'i', 'f', 0, 0};
    const Bytes fullSegment = test::exifOfManyEntries((65533 - 6 - 92) / 2, 6);
    ASSERT_EQ(fullSegment.size(), 65533u - 6 - 1);
    app1[3] = static_cast<std::uint8_t>(fullSegment.size() + 8);
    app1.insert(app1.end(), fullSegment.begin(), fullSegment.end());
    jpeg.insert(jpeg.begin() + 2, app1.begin(), app1.end());
    const struct
    {
        const char *container;
        Bytes file;
        int width, height;
    } cases[] = {
        {"PNG eXIf", test::pngFixture(test::PngKind::Rgb8, 32, 24, tooLarge).file, 12, 16},
        {"WebP EXIF", test::webpFixture(test::WebpKind::Lossless, 32, 24, tooLarge).file, 12, 16},
        {"HEIF Exif", test::heifFixture(test::HeifKind::Hevc, 32, 24, tooLarge).file, 16, 12},
        {"JPEG APP1", jpeg, 12, 16},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.container);
        test::TempDir dir;
        const std::string source = dir.file("photo");
        test::writeFile(source, c.file);
        MemoryBudget plain(256 << 20);
        ResizeSettings options{.budget = &plain};
        resizePhoto(source, dir.file("plain.jpg"), TargetRule::percent(50, 50), options);
        MemoryBudget budget(256 << 20);
        options.budget = &budget;
        options.metadata = MetadataToKeep::AllButGps;

        PendingOutput pending =
            resizeToPendingFile(source, dir.file("out.jpg"), TargetRule::percent(50, 50), options);
        EXPECT_EQ(pending.warning, "Exif is too large to keep, left out");
        pending.file.publish();
        const test::Decoded written = test::decodeJpeg(test::readFile(dir.file("out.jpg")));
        EXPECT_EQ(written.raster.width, c.width);
        EXPECT_EQ(written.raster.height, c.height);
        EXPECT_EQ(written.markerCount, 0) << "nothing of the block";
        EXPECT_LT(budget.peak() - plain.peak(), std::size_t{64} << 20);
        EXPECT_EQ(budget.inUse(), 0u);
    }
}

// Exiv2's work on a photo's metadata takes its memory from the decode budget; a stop asked for
// as the work begins ends the resize, however large the blocks.
TEST(KeptMetadata, MetadataWorkIsBudgetedAndStops)
{
    test::TempDir dir;
    const std::string source = dir.file("photo.jpg");
    test::writeFile(source, test::encodeJpeg(test::patternRaster(32, 24, 3)));
    test::addManyEntries(source, test::ManyEntries::IptcDatasets, 1000);
    MemoryBudget plain(256 << 20);
    ResizeSettings options{.budget = &plain};
    resizePhoto(source, dir.file("plain.jpg"), TargetRule::exact(8, 6), options);
    const std::size_t decodeAlone = plain.peak();
    MemoryBudget budget(256 << 20);
    options.budget = &budget;
    options.metadata = MetadataToKeep::AllButGps;
    resizePhoto(source, dir.file("kept.jpg"), TargetRule::exact(8, 6), options);
    EXPECT_GE(budget.peak(), decodeAlone + 1000 * 100) << "about a hundred bytes a dataset";
    EXPECT_EQ(budget.inUse(), 0u);

    test::addManyEntries(source, test::ManyEntries::IptcDatasets, 100'000);
    // The metadata work waits for memory while the budget is taken: the stop comes then.
    budget.acquire(budget.limit(), {});
    std::stop_source stop;
    std::jthread stopper([&] {
        while (budget.waiting() == 0)
            std::this_thread::yield();
        stop.request_stop();
    });
    EXPECT_THROW(resizePhoto(source, dir.file("stopped.jpg"), TargetRule::exact(8, 6), options,
                             stop.get_token()),
                 StopRequested);
    budget.release(budget.limit());
    EXPECT_FALSE(test::fileExists(dir.file("stopped.jpg")));
    EXPECT_EQ(budget.inUse(), 0u);
}

} // namespace
} // namespace quorvant
