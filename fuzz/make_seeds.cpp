// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the fuzzers' first inputs: small JPEGs of every kind the decoder meets, each behind the
// two size bytes the resize fuzzer reads first; for the batch fuzzer ("make_seeds FOLDER batch"),
// runs of a few of them under names that meet in the ways its input can say.

#include "format_fixtures.h"
#include "hostile_heif.h"
#include "hostile_png.h"
#include "hostile_webp.h"
#include "metadata_fixture.h"
#include "test_support.h"

#include <cstdio>
#include <string>

namespace {

using namespace quorvant::test;

// One file of a batch input: kind (0 file, 2 link, 3 missing), folder (0 or 1), name (0..3).
void addFile(Bytes &input, int kind, int folder, int name, const Bytes &content)
{
    input.push_back(static_cast<std::uint8_t>(kind << 3 | folder << 2 | name));
    input.push_back(static_cast<std::uint8_t>(content.size() & 0xFF));
    input.push_back(static_cast<std::uint8_t>(content.size() >> 8));
    input.insert(input.end(), content.begin(), content.end());
}

void writeBatchSeeds(const std::string &folder)
{
    const Bytes photo = encodeJpeg(patternRaster(24, 16, 3));
    JpegOptions progressive;
    progressive.progressive = true;
    const Bytes other = encodeJpeg(patternRaster(17, 23, 3), progressive);
    Bytes cut = encodeJpeg(patternRaster(32, 32, 3));
    cut.resize(cut.size() / 2);
    // Header byte: jobs-1 (bits 0-1), strict (2), destination (3-4: x, y, x, out), stop (5).
    auto seed = [&](const std::string &name, std::uint8_t flags, auto &&files) {
        Bytes input = {flags, 13, 7};
        files(input);
        writeFile(folder + "/" + name, input);
    };
    seed("two-folders.bin", 1 | 3 << 3, [&](Bytes &in) {
        addFile(in, 0, 0, 0, photo);
        addFile(in, 0, 1, 1, other);
    });
    seed("copy-name-clash.bin", 1, [&](Bytes &in) {
        addFile(in, 0, 0, 0, photo);
        addFile(in, 0, 0, 2, other);
    });
    seed("same-name-clash.bin", 3 | 3 << 3, [&](Bytes &in) {
        addFile(in, 0, 0, 0, photo);
        addFile(in, 0, 1, 0, other);
    });
    seed("link-and-missing.bin", 2 | 1 << 3, [&](Bytes &in) {
        addFile(in, 0, 0, 1, photo);
        addFile(in, 2, 1, 1, {});
        addFile(in, 3, 0, 3, {});
    });
    seed("damaged-strict.bin", 1 | 4 | 3 << 3, [&](Bytes &in) {
        addFile(in, 0, 0, 0, photo);
        addFile(in, 0, 1, 1, cut);
        addFile(in, 0, 1, 3, other);
    });
    seed("stopped.bin", 1 | 32 | 3 << 3, [&](Bytes &in) {
        for (int name = 0; name < 4; ++name)
            addFile(in, 0, name % 2, name, name % 2 ? other : photo);
    });
}

// Pictures of one reader's format, each behind the control byte its fuzzer reads first.
bool writeReaderSeeds(const std::string &folder, const std::string &target)
{
    auto seed = [&](const std::string &name, std::uint8_t control, Bytes file) {
        file.insert(file.begin(), control);
        writeFile(folder + "/" + name, file);
    };
    const FixtureExtras extras{
        .exifOrientation = 6, .iccProfile = plausibleIccProfile(), .xmp = "<x:xmpmeta/>"};
    if (target == "png") {
        seed("rgb.png", 0, pngFixture(PngKind::Rgb8, 24, 16).file);
        seed("rgb16-turned.png", 4 | 8, pngFixture(PngKind::Rgb16, 13, 9, extras).file);
        seed("palette-alpha.png", 0, pngFixture(PngKind::PaletteAlpha, 16, 16).file);
        seed("gray16.png", 1, pngFixture(PngKind::Gray16, 9, 7).file);
        seed("alpha.png", 0, pngFixture(PngKind::Alpha, 12, 8).file);
        seed("interlaced.png", 2, pngFixture(PngKind::Interlaced, 23, 17).file);
        // Hostile, each within the fuzzers' 64 KB and 4 megapixels: text that inflates to
        // megabytes, unused and as XMP; data past the picture; giant blank pictures.
        seed("ztxt-bombs.png", 0, pngWithTextBombs("zTXt", 8, 4 << 20));
        seed("itxt-bombs-kept.png", 8, pngWithTextBombs("iTXt", 8, 4 << 20));
        const std::string xmp = "<x:xmpmeta/>";
        seed("xmp-past-the-bound.png", 8,
             pngOf({},
                   {textChunk("iTXt", "XML:com.adobe.xmp",
                              zlibWithZeros(Bytes(xmp.begin(), xmp.end()), 32 << 20), true)},
                   patternRows(8, 8)));
        seed("data-past-the-picture.png", 1, pngWithTrailingData(48 << 20));
        seed("interlaced-alpha16-blank.png", 0, blankPng({1000, 1000, 16, 6, true}));
        seed("rgba16-blank.png", 0, blankPng({2000, 2000, 16, 6, false}));
    } else if (target == "webp") {
        seed("lossy.webp", 0, webpFixture(WebpKind::Lossy, 24, 16).file);
        seed("lossless-alpha.webp", 1, webpFixture(WebpKind::LosslessAlpha, 16, 12).file);
        seed("lossy-alpha-turned.webp", 4 | 8,
             webpFixture(WebpKind::LossyAlpha, 16, 12, extras).file);
        seed("animated.webp", 0, webpFixture(WebpKind::Animated, 24, 16).file);
        // Pictures far larger than their bytes: a 90-byte canvas of 18,800 x 18,800 around a
        // small frame and a 34-byte lossless picture of 9,800 x 9,800, both past the fuzzing
        // build's pixel limit, and their like within it.
        const FlatColour halfRed{200, 40, 40, 128};
        seed("giant-canvas-small-frame.webp", 0,
             flatAnimation(18800, 18800, 16, 16, 100, 100, halfRed));
        seed("lossless-of-no-bits.webp", 0, flatLossless(9800, 9800));
        seed("canvas-past-its-frame.webp", 1 | 3 << 4,
             flatAnimation(1000, 1000, 16, 16, 100, 100, halfRed));
        seed("lossless-of-no-bits-within-limits.webp", 1 << 4, flatLossless(1000, 1000));
        // Groups of prefix codes, each of libwebp's largest tables: more than an encoder writes,
        // and 1,024 of them.
        seed("lossless-of-more-codes-than-an-encoder-writes.webp", 0, losslessOfManyCodes(65));
        seed("lossless-of-many-codes.webp", 0, losslessOfManyCodes(32));
    } else if (target == "heif") {
        seed("hevc.heic", 0, heifFixture(HeifKind::Hevc, 24, 16).file);
        seed("hevc-alpha.heic", 1, heifFixture(HeifKind::HevcAlpha, 16, 12).file);
        seed("hevc-10-bits-turned.heic", 4 | 8,
             heifFixture(HeifKind::HevcTenBits, 16, 12, extras, 6).file);
        seed("av1.avif", 0, heifFixture(HeifKind::Av1, 16, 12).file);
        // Hostile: each is refused before its decode; the fuzzer starts from their boxes.
        const HevcTile tile = hevcTile(64, 48);
        seed("canvas-larger-than-claimed.heic", 0,
             heifGrid(tile, {.canvasWidth = 30000,
                             .canvasHeight = 30000,
                             .claimedWidth = 64,
                             .claimedHeight = 48}));
        seed("tiles-short-of-canvas.heic", 0,
             heifGrid(tile, {.columns = 2,
                             .rows = 2,
                             .canvasWidth = 200,
                             .canvasHeight = 100,
                             .sharedData = false}));
        seed("tiles-coded-larger.heic", 0,
             heifGrid(tile, {.columns = 2,
                             .rows = 2,
                             .canvasWidth = 32,
                             .canvasHeight = 24,
                             .tileClaimedWidth = 16,
                             .tileClaimedHeight = 12,
                             .sharedData = false}));
        seed("tiles-sharing-data.heic", 0, heifGrid(tile, {.columns = 2, .rows = 2}));
        seed("coded-larger.heic", 0, heifCoded(hevcTile(256, 192), 64, 48));
        HevcTile three = tile;
        for (int i = 0; i < 2; ++i)
            three.data.insert(three.data.end(), tile.data.begin(), tile.data.end());
        seed("three-pictures.heic", 0, heifCoded(three));
        seed("items-past-the-bound.heic", 0,
             heifGrid(hevcTile(16, 16), {.columns = 46, .rows = 45}));
        seed("grid-3x2.heic", 1,
             heifGrid(tile, {.columns = 3,
                             .rows = 2,
                             .canvasWidth = 150,
                             .canvasHeight = 90,
                             .sharedData = false}));
    } else {
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    using namespace quorvant::test;
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: make_seeds FOLDER [resize|selection|batch|png|webp|heif]\n");
        return 2;
    }
    const std::string folder = argv[1];
    if (argc == 3 && std::string(argv[2]) == "batch") {
        writeBatchSeeds(folder);
        return 0;
    }
    if (argc == 3 && writeReaderSeeds(folder, argv[2]))
        return 0;
    auto seed = [&](const std::string &name, Bytes jpeg) {
        jpeg.insert(jpeg.begin(), {13, 7});
        writeFile(folder + "/" + name, jpeg);
    };
    JpegOptions progressive;
    progressive.progressive = true;
    JpegOptions arithmetic;
    arithmetic.arithmetic = true;
    arithmetic.restartRows = 1;
    JpegOptions markers;
    markers.withMarkers = true;
    JpegOptions fullChroma;
    fullChroma.subsampling = 1;
    seed("baseline.jpg", encodeJpeg(patternRaster(24, 16, 3)));
    seed("progressive.jpg", encodeJpeg(patternRaster(17, 23, 3), progressive));
    seed("gray.jpg", encodeJpeg(patternRaster(16, 16, 1)));
    seed("gray-progressive.jpg", encodeJpeg(patternRaster(9, 31, 1), progressive));
    seed("cmyk.jpg", encodeJpeg(patternRaster(16, 8, 4)));
    seed("arithmetic.jpg", encodeJpeg(patternRaster(16, 16, 3), arithmetic));
    seed("markers.jpg", encodeJpeg(patternRaster(8, 8, 3), markers));
    seed("full-chroma.jpg", encodeJpeg(patternRaster(20, 12, 3), fullChroma));
    Bytes cut = encodeJpeg(patternRaster(32, 32, 3));
    cut.resize(cut.size() / 2);
    seed("truncated.jpg", cut);
    // Exif, XMP and IPTC for the metadata that outputs keep, written as a photo application
    // writes them; the second byte (7) asks to keep it.
    const std::string withMetadata = folder + "/metadata.tmp";
    writeFile(withMetadata, encodeJpeg(patternRaster(16, 12, 3)));
    addSampleMetadata(withMetadata);
    seed("metadata.jpg", readFile(withMetadata));
    // Positions in XMP schemas and structures that an output without location leaves out.
    writeWithHidingPlace(withMetadata, HidingPlace::XmpSchemas,
                         encodeJpeg(patternRaster(16, 12, 3)));
    seed("xmp-positions.jpg", readFile(withMetadata));
    std::remove(withMetadata.c_str());
    // Shown on its side, with a colour profile in two chunks stored out of order.
    JpegOptions turned;
    turned.segments = {exifSegment(6, true), iccChunk(2, 2, iccProfileBytes(40)),
                       iccChunk(1, 2, iccProfileBytes(60))};
    seed("turned-with-profile.jpg", encodeJpeg(patternRaster(21, 13, 3), turned));
    JpegOptions upsideDown = progressive;
    upsideDown.segments = {exifSegment(3)};
    seed("upside-down-progressive.jpg", encodeJpeg(patternRaster(13, 21, 1), upsideDown));
    return 0;
}
