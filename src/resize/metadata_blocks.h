// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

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

} // namespace quorvant
