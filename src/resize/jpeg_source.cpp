// SPDX-License-Identifier: GPL-3.0-or-later
#include "jpeg_source.h"

#include "codec_context.h"
#include "jpeg_codec.h"

#include <cerrno>

#include <unistd.h>

#include <jerror.h>

namespace quorvant {

// Relies on pub being StreamSource's first member and on cinfo->src pointing at it.
StreamSource &streamOf(j_decompress_ptr cinfo)
{
    return *reinterpret_cast<StreamSource *>(cinfo->src);
}

namespace {

extern "C" void initSource(j_decompress_ptr) {}
extern "C" void termSource(j_decompress_ptr) {}

} // namespace

// Each refill first honours a stop request, then reads the next chunk at offset, retrying reads
// interrupted by a signal.
extern "C" boolean fillInputBuffer(j_decompress_ptr cinfo)
{
    auto *common = reinterpret_cast<j_common_ptr>(cinfo);
    StreamSource &src = streamOf(cinfo);
    const CodecContext &context = *static_cast<CodecContext *>(cinfo->client_data);
    if (context.stop.stop_requested())
        failCodec(common, CodecFailure::Stopped);
    ssize_t n;
    do {
        n = ::pread(src.fd, src.buffer.data(), src.buffer.size(), src.offset);
    } while (n < 0 && errno == EINTR);
    if (n < 0)
        failCodec(common, CodecFailure::System, errno);
    if (n == 0) {
        // Zero bytes before any byte was read means the file is empty. Later, zero means the file
        // ended early.
        if (!src.anyByte)
            ERREXIT(cinfo, JERR_INPUT_EMPTY);
        // The file ends before the image does: an end-of-image marker stands in for the rest,
        // so the codec completes the picture with what it can make up.
        WARNMS(cinfo, JWRN_JPEG_EOF);
        src.buffer[0] = 0xFF;
        src.buffer[1] = JPEG_EOI;
        // offset is not advanced, so every later refill reads nothing again and hands out the same
        // two bytes.
        n = 2;
    } else {
        src.anyByte = true;
        src.offset += n;
        // The bytes are counted here, before the codec sees them, so a file of too many scans
        // fails while still being read.
        src.scans.feed(src.buffer.data(), static_cast<std::size_t>(n));
        if (src.scans.scans() > kMaxScans)
            failCodec(common, CodecFailure::OverLimit);
    }
    src.pub.next_input_byte = src.buffer.data();
    src.pub.bytes_in_buffer = static_cast<std::size_t>(n);
    return TRUE;
}

namespace {

extern "C" void skipInputData(j_decompress_ptr cinfo, long count)
{
    if (count <= 0)
        return;
    StreamSource &src = streamOf(cinfo);
    auto left = static_cast<std::size_t>(count);
    while (left > src.pub.bytes_in_buffer) {
        left -= src.pub.bytes_in_buffer;
        fillInputBuffer(cinfo);
    }
    src.pub.next_input_byte += left;
    src.pub.bytes_in_buffer -= left;
}

} // namespace

void initStreamSource(StreamSource &source, int fd)
{
    source.fd = fd;
    // The chunk buffer is allocated once here and reused by every refill.
    source.buffer.resize(kInputChunk);
    source.pub.init_source = initSource;
    source.pub.fill_input_buffer = fillInputBuffer;
    source.pub.skip_input_data = skipInputData;
    source.pub.resync_to_restart = jpeg_resync_to_restart;
    source.pub.term_source = termSource;
}

} // namespace quorvant
