// SPDX-License-Identifier: GPL-3.0-or-later
#include "jpeg_markers.h"

#include "codec_context.h"
#include "jpeg_source.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <span>

namespace quorvant {

namespace {

// Our source never suspends: at the end of the file it hands out an end-of-image marker.
unsigned nextByte(j_decompress_ptr cinfo)
{
    jpeg_source_mgr &src = *cinfo->src;
    if (src.bytes_in_buffer == 0)
        src.fill_input_buffer(cinfo);
    --src.bytes_in_buffer;
    return *src.next_input_byte++;
}

// Hands one marker segment's payload to the kept segments. Plain code, no C++ object that
// outlives a call: the codec may jump out of it at any read.
void readSegment(j_decompress_ptr cinfo,
                 void (HeaderSegments::*take)(std::span<const std::uint8_t>))
{
    StreamSource &src = streamOf(cinfo);
    const unsigned high = nextByte(cinfo);
    const unsigned length = high << 8 | nextByte(cinfo);
    // A length word below 2 is passed over as the codec's own skipping does: no payload.
    std::size_t left = length > 2 ? length - 2 : 0;
    if (src.headerRead) {
        src.pub.skip_input_data(cinfo, static_cast<long>(left));
        return;
    }
    const std::size_t size = left;
    std::uint8_t *to = src.segment.data();
    while (left > 0) {
        if (src.pub.bytes_in_buffer == 0)
            fillInputBuffer(cinfo);
        const std::size_t n = std::min(left, src.pub.bytes_in_buffer);
        std::memcpy(to, src.pub.next_input_byte, n);
        src.pub.next_input_byte += n;
        src.pub.bytes_in_buffer -= n;
        to += n;
        left -= n;
    }
    bool kept = true;
    try {
        (src.segments.*take)(std::span<const std::uint8_t>(src.segment.data(), size));
    } catch (const std::bad_alloc &) {
        kept = false;
    }
    if (!kept)
        failCodec(reinterpret_cast<j_common_ptr>(cinfo), CodecFailure::OverLimit);
}

} // namespace

extern "C" boolean readApp1(j_decompress_ptr cinfo)
{
    readSegment(cinfo, &HeaderSegments::takeApp1);
    return TRUE;
}

extern "C" boolean readApp2(j_decompress_ptr cinfo)
{
    readSegment(cinfo, &HeaderSegments::takeApp2);
    return TRUE;
}

extern "C" boolean readApp13(j_decompress_ptr cinfo)
{
    readSegment(cinfo, &HeaderSegments::takeApp13);
    return TRUE;
}

} // namespace quorvant
