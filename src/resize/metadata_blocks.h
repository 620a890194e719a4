// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorvant {

// The largest Exif an output can carry: what one APP1 segment holds after "Exif\0\0". A JPEG's
// own Exif is never larger, and cameras make theirs for it. A larger block, from another
// container, is left out unread: Exiv2's work on a block grows with its size (one of 2 MB took
// seconds and half a gigabyte), and what is left of it after the rewrite may still not fit.
inline constexpr std::size_t kMaxExifBytes = 65533 - 6;

// The metadata a picture carries besides its pixels, as its file holds it: what a reader
// collects while it reads the header, for the output to keep (keepMetadata).
struct MetadataBlocks
{
    std::optional<std::vector<std::uint8_t>> exif; // the TIFF structure after the signature
    // The source's Exif is larger than kMaxExifBytes: not held, and left out with a warning.
    bool exifTooLarge = false;
    std::optional<std::string> xmp;
    std::vector<std::uint8_t> photoshop; // every Photoshop segment's resources, in file order
};

// The largest XMP packet an output keeps; a larger one is left out with a warning. A reader
// that must inflate the packet need inflate no more than one byte past it to tell.
inline constexpr std::size_t kMaxXmpBytes = 256 << 10;

} // namespace quorvant
