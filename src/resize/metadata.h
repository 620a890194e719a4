// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "jpeg_codec.h"
#include "metadata_blocks.h"

#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace quorvant {

class MemoryBudget;

// Which of its source's metadata an output carries besides the pixels.
enum class MetadataToKeep {
    None,      // nothing: the output is the pixels and JFIF alone
    AllButGps, // Exif, XMP and IPTC, without where the photo was taken
    All,       // Exif, XMP and IPTC, the GPS position included
};

// What the kept metadata says of the output, where it differs from the source.
struct OutputDescription
{
    int width = 0;
    int height = 0;
    // How the output's pixels are to be shown (1: as stored); none: as the source says, for
    // pixels kept as the source stored them.
    std::optional<int> orientation = 1;
    bool keepGps = false;
};

struct KeptMetadata
{
    // The Exif and XMP APP1 and the IPTC APP13 segments, for EncodeSettings::markers.
    std::vector<MarkerSegment> segments;
    // What could not be kept, for the user; empty when everything was.
    std::string warning;
};

// Rewrites a source's Exif, XMP and IPTC (as its reader collected them) for the output: the
// orientation and the pixel size are the output's, every embedded picture is gone (they show the
// picture before the resize: thumbnails, makers' previews, Photoshop's), and so is every position
// unless asked for. A block that cannot be read, that is larger or holds more entries than its
// bound, or that no longer fits in a segment, is left out and named in `warning`. Exiv2's work
// takes its memory from `budget` (nullptr: the process's); a request through `stop` ends it with
// StopRequested, within a block's work.
KeptMetadata keepMetadata(const MetadataBlocks &blocks, const OutputDescription &output,
                          MemoryBudget *budget = nullptr, const std::stop_token &stop = {});

} // namespace quorvant
