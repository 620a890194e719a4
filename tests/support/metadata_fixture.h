#pragma once

// Photos that carry metadata, written with Exiv2 as a photo application writes them, and what an
// output carries, read back the same way.

#include <map>
#include <string>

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

// Every Exif, XMP and IPTC property of a JPEG file, by Exiv2's key ("Exif.Image.Make"), as
// text.
std::map<std::string, std::string> readMetadata(const std::string &path);

} // namespace quorvant::test
