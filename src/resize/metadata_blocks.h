// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorvant {

// The metadata a picture carries besides its pixels, as its file holds it: what a reader
// collects while it reads the header, for the output to keep (keepMetadata).
struct MetadataBlocks
{
    std::optional<std::vector<std::uint8_t>> exif; // the TIFF structure after the signature
    std::optional<std::string> xmp;
    std::vector<std::uint8_t> photoshop; // every Photoshop segment's resources, in file order
};

// The largest XMP packet an output keeps; a larger one is left out with a warning. A reader
// that must inflate the packet need inflate no more than one byte past it to tell.
inline constexpr std::size_t kMaxXmpBytes = 256 << 10;

} // namespace quorvant
