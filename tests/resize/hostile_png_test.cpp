// SPDX-License-Identifier: GPL-3.0-or-later
// Hostile PNG files, built chunk by chunk: text that is never used is never inflated, the XMP is
// inflated no further than an output keeps it, data past a complete picture is not read to its
// end, and an interlaced picture costs the budget what the reader really holds.

#include "base/error.h"
#include "resize/memory_budget.h"
#include "resize/png_reader.h"
#include "resize/resize_image.h"
#include "resize/source_file.h"

#include "hostile_png.h"
#include "metadata_fixture.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <stop_token>
#include <thread>

namespace quorvant {
namespace {

using test::Bytes;
using test::PngLayout;

constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;

// What resizing `file` to 10 x 10 gives: its warning, or the error that failed it.
std::string outcomeOf(const Bytes &file, const ResizeSettings &settings)
{
    test::TempDir dir;
    test::writeFile(dir.file("a.png"), file);
    try {
        return "written: " + resizeToPendingFile(dir.file("a.png"), dir.file("out.jpg"),
                                                 TargetRule::exact(10, 10), settings)
                                 .warning;
    } catch (const Error &e) {
        return e.what();
    }
}

// Every row of `file` as the PNG reader hands it out, and its warning.
struct Decoded
{
    test::Raster rows;
    std::string warning;
};

Decoded decode(const Bytes &file)
{
    test::TempDir dir;
    test::writeFile(dir.file("a.png"), file);
    const SourceFile source(dir.file("a.png"));
    MemoryBudget budget(256 << 20);
    const auto reader = openPng(source, {.budget = &budget});
    reader->start(0);
    Decoded decoded{{reader->outputWidth(), reader->outputHeight(), 3, {}}, {}};
    decoded.rows.pixels.resize(static_cast<std::size_t>(decoded.rows.width) *
                               static_cast<std::size_t>(decoded.rows.height) * 3);
    for (int y = 0; y < decoded.rows.height; ++y) {
        std::uint8_t *row =
            decoded.rows.pixels.data() + static_cast<std::size_t>(y) * decoded.rows.width * 3;
        EXPECT_EQ(reader->readRows(&row, 1), 1);
    }
    reader->finish();
    decoded.warning = reader->warning();
    return decoded;
}

// A chunk whose checksum is wrong.
Bytes withWrongChecksum(Bytes chunk)
{
    chunk.back() ^= 0x01;
    return chunk;
}

// A zlib stream whose own checksum, at its end, is wrong.
Bytes damagedAtItsEnd(Bytes stream)
{
    stream.back() ^= 0x01;
    return stream;
}

// libpng inflates a text chunk up to 8 MB, and warns of one that is longer or damaged: each
// warning below would tell that a chunk was inflated, and make the photo fail with --strict.
TEST(HostilePng, TextChunksNotKeptAreNeverInflated)
{
    const std::pair<const char *, Bytes> cases[] = {
        {"ztxt_bombs", test::pngWithTextBombs("zTXt", 4, 9 << 20)},
        {"itxt_bombs", test::pngWithTextBombs("iTXt", 4, 9 << 20)},
        {"ztxt_damaged",
         test::pngOf({},
                     {test::textChunk("zTXt", "Comment",
                                      damagedAtItsEnd(test::zlibWithZeros({}, 1000)), true)},
                     test::patternRows(8, 8))},
    };
    for (const auto &[name, file] : cases) {
        for (MetadataToKeep metadata : {MetadataToKeep::None, MetadataToKeep::All}) {
            SCOPED_TRACE(testing::Message()
                         << name << (metadata == MetadataToKeep::All ? ", metadata kept" : ""));
            ResizeSettings settings;
            settings.strict = true;
            settings.metadata = metadata;
            EXPECT_EQ(outcomeOf(file, settings), "written: ");
        }
    }
}

std::string xmpOf(const char *format)
{
    return std::string("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
                       "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
                       "<rdf:Description xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
                       "dc:format=\"") +
           format + "\"/></rdf:RDF></x:xmpmeta>";
}

TEST(HostilePng, OnlyTheFirstXmpIsReadAndNoFurtherThanAnOutputKeepsIt)
{
    const std::string xmp = xmpOf("image/png");
    const Bytes png = test::xmpChunk(xmp, true);
    const Bytes other = test::xmpChunk(xmpOf("image/other"), false);
    // The packet followed by a gigabyte of zeros, in a megabyte, its stream damaged at its end:
    // only an inflate that stops at the bound leaves the damage unseen.
    const Bytes bomb = test::textChunk(
        "iTXt", "XML:com.adobe.xmp",
        damagedAtItsEnd(test::zlibWithZeros(Bytes(xmp.begin(), xmp.end()), kGiB)), true);
    Bytes badHeader = test::zlibWithZeros(Bytes(xmp.begin(), xmp.end()), 0);
    badHeader[0] ^= 0x01;
    const Bytes damaged = test::textChunk("iTXt", "XML:com.adobe.xmp", badHeader, true);
    struct Case
    {
        const char *name;
        std::vector<Bytes> before, after;
        const char *format; // the kept dc:format; nullptr: none kept
        std::string warning;
    };
    const Case cases[] = {
        {"compressed", {png}, {}, "image/png", ""},
        {"first_of_two", {png, other}, {}, "image/png", ""},
        {"after_other_text",
         {test::pngChunk("tEXt", {'a', 0, 'b'}), other, png},
         {},
         "image/other",
         ""},
        {"past_the_bound", {bomb}, {}, nullptr, "XMP is too large to keep, left out"},
        {"wrong_checksum",
         {withWrongChecksum(png), other},
         {},
         "image/other",
         "PNG warning: iTXt: CRC error"},
        {"damaged_stream",
         {damaged, other},
         {},
         "image/other",
         "PNG warning: iTXt: incorrect header check"},
        // As before: the chunks after the pixels are not read.
        {"after_the_pixels", {}, {png}, nullptr, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        test::writeFile(dir.file("a.png"),
                        test::pngOf({}, c.before, test::patternRows(8, 8), 1 << 20, c.after));
        ResizeSettings settings;
        settings.metadata = MetadataToKeep::All;
        PendingOutput output = resizeToPendingFile(dir.file("a.png"), dir.file("out.jpg"),
                                                   TargetRule::exact(4, 4), settings);
        EXPECT_EQ(output.warning, c.warning);
        output.file.publish();
        const auto kept = test::readMetadata(dir.file("out.jpg"));
        const auto format = kept.find("Xmp.dc.format");
        EXPECT_EQ(format == kept.end() ? "none" : format->second, c.format ? c.format : "none");
    }
}

// libpng checks, after the last row, that the data ends there: it would inflate whatever
// follows, a gigabyte of zeros in a megabyte included. Past a few kilobytes the rest is left
// unread with the warning libpng gives for data past the picture, so its damage is never seen.
TEST(HostilePng, DataPastACompletePictureIsNotReadToItsEnd)
{
    const PngLayout interlaced{.width = 13, .height = 11, .interlaced = true};
    const Bytes trailing = damagedAtItsEnd(test::patternRows(8, 8, kGiB));
    const Bytes trailingInterlaced =
        damagedAtItsEnd(test::zlibWithZeros({}, test::pngDataBytes(interlaced) + kGiB));
    const test::Raster pattern = test::patternRaster(8, 8, 3);
    const test::Raster black{13, 11, 3, Bytes(13 * 11 * 3)};
    struct Case
    {
        const char *name;
        Bytes file;
        const test::Raster &rows;
        std::string warning;
    };
    const Case cases[] = {
        {"a_gigabyte_after", test::pngOf({}, {}, trailing), pattern,
         "PNG warning: IDAT: Too much image data"},
        {"a_gigabyte_after_interlaced", test::pngOf(interlaced, {}, trailingInterlaced), black,
         "PNG warning: IDAT: Too much image data"},
        // Sound: the end of the stream in IDATs of a byte each, with their headers and
        // checksums; what is read after the last row stays within the bound.
        {"ends_in_small_chunks", test::pngOf({}, {}, test::patternRows(8, 8), 1), pattern, ""},
        // A few bytes past the picture: libpng reads them, and says so itself.
        {"a_few_bytes_after", test::pngWithTrailingData(100), pattern,
         "PNG warning: IDAT: Too much image data"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded decoded = decode(c.file);
        EXPECT_EQ(decoded.rows.pixels, c.rows.pixels) << "the last row is whole";
        EXPECT_EQ(decoded.warning, c.warning);
    }
    ResizeSettings strict;
    strict.strict = true;
    EXPECT_EQ(outcomeOf(test::pngOf({}, {}, trailing), strict),
              "PNG warning: IDAT: Too much image data");
}

std::size_t peakOf(const Bytes &file, std::size_t limit = 256 << 20)
{
    test::TempDir dir;
    test::writeFile(dir.file("a.png"), file);
    MemoryBudget budget(limit);
    ResizeSettings settings;
    settings.budget = &budget;
    resizePhoto(dir.file("a.png"), dir.file("out.jpg"), TargetRule::exact(10, 10), settings);
    return budget.peak();
}

// An interlaced picture is held whole, at the output's 3 bytes a pixel whatever its depth and
// transparency (it was held at 4 with transparency), beside a row or two: the streamed one costs
// the same but for the picture.
TEST(HostilePng, AnInterlacedPictureIsHeldAtThreeBytesAPixel)
{
    constexpr int kWidth = 1000, kHeight = 600;
    constexpr std::size_t kPicture = std::size_t{kWidth} * kHeight * 3;
    for (const auto &[bitDepth, colourType] : {std::pair{8, 2}, {16, 6}, {8, 0}, {16, 4}}) {
        SCOPED_TRACE(testing::Message() << bitDepth << "-bit, colour type " << colourType);
        PngLayout layout{kWidth, kHeight, bitDepth, colourType, false};
        const std::size_t streamed = peakOf(test::blankPng(layout));
        layout.interlaced = true;
        const std::size_t held = peakOf(test::blankPng(layout));
        EXPECT_GE(held, streamed + kPicture);
        EXPECT_LE(held, streamed + kPicture + kWidth * 8);
    }
}

// What the reader holds from its header on counts with what its decode needs: a picture that
// fits the budget alone but not beside the header's part is refused at once. It used to wait
// for room its own header kept taken, for ever.
TEST(HostilePng, APictureThatCannotFitBesideItsHeaderIsRefusedAtOnce)
{
    // 58.6 MiB held whole, in a budget of 64 MiB of which the header takes 9.
    const Bytes file = test::blankPng({.width = 4096, .height = 5000, .interlaced = true});
    test::TempDir dir;
    test::writeFile(dir.file("a.png"), file);
    MemoryBudget budget(64 << 20);
    ResizeSettings settings;
    settings.budget = &budget;
    std::stop_source deadline;
    std::jthread watchdog([&deadline](std::stop_token done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done.stop_requested() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        deadline.request_stop();
    });
    std::string outcome;
    try {
        resizePhoto(dir.file("a.png"), dir.file("out.jpg"), TargetRule::exact(10, 10), settings,
                    deadline.get_token());
    } catch (const Error &e) {
        outcome = e.what();
    }
    EXPECT_EQ(outcome, kOutOfResourcesMessage);
}

} // namespace
} // namespace quorvant
