// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Photos that carry metadata, written with Exiv2 as a photo application writes them, and what an
// output carries, read back the same way.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace quorvant::test {

// The camera, dates and GPS position that the sample metadata holds.
inline constexpr const char *kSampleMake = "OLYMPUS IMAGING CORP.";
inline constexpr const char *kSampleModel = "QC-1";
inline constexpr const char *kSampleTaken = "2023:07:14 18:30:05";
inline constexpr const char *kSampleCaption = "Harbour at dusk";

// Adds to the JPEG file at `path`:
// - Exif: make, model, the date taken, exposure, orientation 6 (shown turned a quarter),
//   the pixel size of the file, a GPS position, a thumbnail picture, and a maker note with a
//   picture of its own;
// - XMP: a title, the orientation and pixel size, a GPS position in the Exif schema and one in a
//   drone maker's own schema;
// - IPTC: a caption and a keyword.
void addSampleMetadata(const std::string &path);

// A position written where a filter of names with "GPS" in them does not find it, as the text
// each place holds it in; and a place name beside it, which outputs keep.
inline constexpr const char *kHiddenLatitude = "59.32938";
inline constexpr const char *kHiddenLongitude = "18.06871";
inline constexpr const char *kSampleCity = "Stockholm";

// The places a position and a picture of the photo hide in besides the usual ones.
enum class HidingPlace {
    // An Exif IFD0 ImageResources entry (tag 0x8649: a Photoshop block, as files that went
    // through Photoshop carry) whose XMP resource holds exif:GPSLatitude/Longitude, with a
    // thumbnail (resource 0x040C) and an old-style one (0x0409); and an APP13 segment with the
    // same resources beside its IPTC.
    PhotoshopBlocks,
    // XMP in Darwin Core (dwc:decimalLatitude, dwc:verbatimCoordinates, ...) and in IPTC
    // Extension's LocationShown and LocationCreated (Iptc4xmpExt:GPSLatitude, beside the city),
    // and in W3C's geo vocabulary (geo:lat).
    XmpSchemas,
    // A Nikon maker note whose NikonPreview IFD points at a JPEG of the photo, as Nikon's
    // cameras write it.
    NikonPreview,
};

// Writes the JPEG `picture` (the photo's pixels) to `path` with `place` filled; readMetadata
// then finds in it what a photo application would.
void writeWithHidingPlace(const std::string &path, HidingPlace place,
                          const std::vector<std::uint8_t> &picture);

// Blocks of many entries, as no camera or application writes them: `count` IPTC keywords (in
// as many APP13 segments as they need), XMP properties (each an attribute, `a:pN="1"`), or
// elements of a Canon maker note's camera settings array (Exiv2 makes an entry of each).
enum class ManyEntries { IptcDatasets, XmpProperties, MakerNoteElements };
void addManyEntries(const std::string &path, ManyEntries kind, std::size_t count);

// Exif (the TIFF structure, without JPEG's "Exif\0\0") as MakerNoteElements writes it: about
// 2 x `count` bytes, of which Exiv2 makes `count` entries; its IFD0 tells `orientation` (none
// for 0).
std::vector<std::uint8_t> exifOfManyEntries(std::size_t count, int orientation);

// Every property of an XMP packet, by Exiv2's key ("Xmp.dc.title"), as text.
std::map<std::string, std::string> xmpProperties(const std::string &packet);

// How many embedded pictures (thumbnails, previews) Exiv2's PreviewManager finds in the file.
std::size_t embeddedPictureCount(const std::string &path);

// Every Exif, XMP and IPTC property of a JPEG file, by Exiv2's key ("Exif.Image.Make"), as
// text.
std::map<std::string, std::string> readMetadata(const std::string &path);

} // namespace quorvant::test
