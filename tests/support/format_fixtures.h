// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Pictures of the formats besides JPEG, made on the spot with each format's own library, and
// the RGB picture a correct reader hands out for each (transparency laid over white, 16 bits
// rounded to 8).

#include "test_support.h"

#include <optional>
#include <string>

namespace quorvant::test {

// What a fixture carries besides its pixels.
struct FixtureExtras
{
    // An Exif block (TIFF structure) telling this orientation, with a camera make; none for 0.
    int exifOrientation = 0;
    // An Exif block (TIFF structure) of its own, in place of exifOrientation's.
    Bytes exif{};
    // A colour profile.
    Bytes iccProfile{};
    // An XMP packet.
    std::string xmp{};
    // HEIF: a thumbnail of at most this many pixels a side beside the picture; none for 0.
    int heifThumbnail = 0;
};

struct Fixture
{
    Bytes file;
    // What a reader hands out, before any orientation is applied.
    Raster expected;
};

enum class PngKind { Rgb8, Rgb16, Palette, Gray, Gray16, Alpha, PaletteAlpha, Interlaced };
Fixture pngFixture(PngKind kind, int width, int height, const FixtureExtras &extras = {});
// The same picture interlaced (Adam7).
Fixture interlacedPngFixture(PngKind kind, int width, int height);

enum class WebpKind { Lossy, Lossless, LossyAlpha, LosslessAlpha, Animated };
// The animation's first frame is smaller than its canvas and stands at an offset.
Fixture webpFixture(WebpKind kind, int width, int height, const FixtureExtras &extras = {});

enum class HeifKind { Hevc, HevcAlpha, HevcTenBits, Av1 };
// Written with libheif's own encoders (x265, aom); `orientation` (Exif's numbering) is written
// as the container's rotation and mirror, which libheif applies in its decode.
Fixture heifFixture(HeifKind kind, int width, int height, const FixtureExtras &extras = {},
                    int orientation = 1);

// A WebP as libwebp decodes it scaled to width x height (dwebp -scale), over white.
Raster webpDecodedAt(const Bytes &file, int width, int height);

// A picture (3 bytes a pixel) in each format, as the benchmark times them: PNG 8-bit RGB, WebP
// lossy at quality 90, HEIC (x265) or AVIF (aom) at quality 90.
Bytes pngOf(const Raster &rgb);
Bytes webpOf(const Raster &rgb);
Bytes heifOf(const Raster &rgb, bool av1);

// A profile libpng and the others take for one (a valid header, no tags), of data in "RGB ".
Bytes plausibleIccProfile(std::size_t size = 560);

// The Exif TIFF structure of exifSegment (without the "Exif\0\0" of JPEG).
Bytes exifTiff(int orientation);

// `rgba` (4 bytes a pixel) laid over white, rounded.
Raster overWhite(const Raster &rgba);

} // namespace quorvant::test
