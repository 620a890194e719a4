// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "jpeg_header_segments.h"
#include "jpeg_scan_counter.h"

#include <cstddef>
#include <cstdint>
#include <vector>

#include <cstdio>
#include <sys/types.h>

#include <jpeglib.h>

namespace quorvant {

// Source bytes read per chunk.
inline constexpr std::size_t kInputChunk = 64 * 1024;

// The source file as a stream for the codec: read a chunk at a time from its descriptor, up to
// the end-of-image marker, with the scans counted as the bytes go by and the header's segments
// handed to `segments` while the header is read.
struct StreamSource
{
    jpeg_source_mgr pub;
    int fd = -1;
    off_t offset = 0;
    bool anyByte = false;
    ScanCounter scans;
    std::vector<std::uint8_t> buffer;
    // The segments kept while the header is read; none are looked at after it.
    HeaderSegments segments;
    bool headerRead = false;
    std::vector<std::uint8_t> segment; // room for one segment, made before the codec runs
};

// Sets up `source` to read `fd` from its start; the caller points cinfo->src at source.pub.
void initStreamSource(StreamSource &source, int fd);

StreamSource &streamOf(j_decompress_ptr cinfo);

// The codec's callbacks, for the marker readers that read through the same stream.
extern "C" boolean fillInputBuffer(j_decompress_ptr cinfo);

} // namespace quorvant
