// SPDX-License-Identifier: GPL-3.0-or-later
#include "jpeg_codec.h"

#include "base/error.h"
#include "codec_context.h"
#include "jpeg_memory.h"

#include <algorithm>
#include <cerrno>
#include <utility>
#include <vector>

#include <unistd.h>

#include <jerror.h>

namespace quorvant {

// ---------------------------------------------------------------------------------------------
// Encoder

namespace {

// Each emptyOutputBuffer call writes this whole buffer; memoryNeeded counts it beside the codec.
constexpr std::size_t kOutputBufferSize = 256 * 1024;
// Target rows a producer hands over per call (resize_image's batches).
constexpr std::size_t kProducerRows = 16;

// pub must stay the first member: the callbacks cast the codec's dest pointer, which points at
// pub, back to FdDestination.
struct FdDestination
{
    jpeg_destination_mgr pub;
    int fd = -1;
    EncodedBytes *memory = nullptr; // in place of the file, when set
    std::vector<std::uint8_t> buffer;
};

// Keeps the bytes while they fit; past the limit the encode is not worth finishing.
void keepInMemory(j_compress_ptr cinfo, EncodedBytes &out, const std::uint8_t *data,
                  std::size_t size)
{
    // Compared by subtraction so that the default SIZE_MAX limit cannot overflow. Example: limit
    // 1000 with 900 bytes kept and 200 more gives 200 > 100, so pastLimit is set.
    if (size > out.limit - out.bytes.size()) {
        out.pastLimit = true;
        failCodec(reinterpret_cast<j_common_ptr>(cinfo), CodecFailure::OverLimit);
    }
    // Nothing may be thrown through the codec: no memory ends the encode as the codec's own
    // allocations do.
    bool kept = true;
    try {
        out.bytes.insert(out.bytes.end(), data, data + size);
    } catch (...) {
        kept = false;
    }
    if (!kept)
        failCodec(reinterpret_cast<j_common_ptr>(cinfo), CodecFailure::OverLimit);
}

// Writes everything or fails the codec with the system's reason kept for the message.
void writeAll(j_compress_ptr cinfo, const std::uint8_t *data, std::size_t size)
{
    auto *dest = reinterpret_cast<FdDestination *>(cinfo->dest);
    if (dest->memory)
        return keepInMemory(cinfo, *dest->memory, data, size);
    // Partial writes go on from where they stopped and EINTR retries. A write of zero bytes has no
    // errno, so it is reported as ENOSPC.
    while (size > 0) {
        const ssize_t n = ::write(dest->fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            failCodec(reinterpret_cast<j_common_ptr>(cinfo), CodecFailure::System,
                      n < 0 ? errno : ENOSPC);
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

extern "C" void initDestination(j_compress_ptr cinfo)
{
    auto *dest = reinterpret_cast<FdDestination *>(cinfo->dest);
    // The whole buffer is free when compression begins.
    dest->pub.next_output_byte = dest->buffer.data();
    dest->pub.free_in_buffer = dest->buffer.size();
}

extern "C" boolean emptyOutputBuffer(j_compress_ptr cinfo)
{
    auto *dest = reinterpret_cast<FdDestination *>(cinfo->dest);
    // The codec calls this only when the buffer is full, so all of it is written. Returning TRUE
    // tells the codec the destination never suspends.
    writeAll(cinfo, dest->buffer.data(), dest->buffer.size());
    dest->pub.next_output_byte = dest->buffer.data();
    dest->pub.free_in_buffer = dest->buffer.size();
    return TRUE;
}

extern "C" void termDestination(j_compress_ptr cinfo)
{
    auto *dest = reinterpret_cast<FdDestination *>(cinfo->dest);
    // Only the filled part is written: the buffer size minus what is still free.
    writeAll(cinfo, dest->buffer.data(), dest->buffer.size() - dest->pub.free_in_buffer);
}

} // namespace

struct JpegEncoder::Codec
{
    CodecContext context;
    jpeg_compress_struct cinfo;
    FdDestination dest;
    bool created = false;

    ~Codec()
    {
        if (created)
            guarded(context, [this] { jpeg_destroy_compress(&cinfo); });
    }
};

std::size_t JpegEncoder::memoryNeeded(int width, int height, bool progressive)
{
    // Negative sizes count as 0. The parts are added with memorySum, and the products are computed
    // with saturatingProduct.
    const auto w = static_cast<std::size_t>(std::max(width, 0));
    const auto h = static_cast<std::size_t>(std::max(height, 0));
    // Beside the codec: the output buffer, the producer's rows and its sampling tables.
    return memorySum({encoderCodecMemory(w, h, progressive), kOutputBufferSize,
                      rowsBytes(kProducerRows, saturatingProduct(w, 3)),
                      saturatingProduct(w + h, 8)});
}

namespace {

// The segments of `markers` with (or without) the APP1 code, in their order.
void writeMarkers(j_compress_ptr cinfo, const std::vector<MarkerSegment> &markers, bool app1)
{
    // open() calls this twice, APP1 segments first and the rest after the colour profile, each
    // group keeping the caller's order.
    for (const MarkerSegment &segment : markers) {
        if ((segment.marker == JPEG_APP0 + 1) == app1)
            jpeg_write_marker(cinfo, segment.marker, segment.data.data(),
                              static_cast<unsigned>(segment.data.size()));
    }
}

} // namespace

JpegEncoder::JpegEncoder(int fd, int width, int height, bool progressive, std::stop_token stop)
    : JpegEncoder(fd, width, height, EncodeSettings{.progressive = progressive}, std::move(stop))
{
}

JpegEncoder::JpegEncoder(int fd, int width, int height, const EncodeSettings &settings,
                         std::stop_token stop)
    : codec_(std::make_unique<Codec>())
{
    codec_->dest.fd = fd;
    open(width, height, settings, std::move(stop));
}

JpegEncoder::JpegEncoder(EncodedBytes &out, int width, int height, const EncodeSettings &settings,
                         std::stop_token stop)
    : codec_(std::make_unique<Codec>())
{
    // Emptied before encoding, so bytes from an earlier use neither remain nor count against the
    // limit.
    out.bytes.clear();
    out.pastLimit = false;
    codec_->dest.memory = &out;
    open(width, height, settings, std::move(stop));
}

void JpegEncoder::open(int width, int height, const EncodeSettings &settings, std::stop_token stop)
{
    const bool progressive = settings.progressive;
    // Out-of-range qualities are pulled in, e.g. 0 becomes 1 and 150 becomes 100.
    const int quality = std::clamp(settings.quality, 1, 100);
    Codec &c = *codec_;
    c.context.stop = std::move(stop);
    // Sized here, before the codec exists, so that initDestination hands the codec the whole
    // buffer.
    c.dest.buffer.resize(kOutputBufferSize);
    c.dest.pub.init_destination = initDestination;
    c.dest.pub.empty_output_buffer = emptyOutputBuffer;
    c.dest.pub.term_destination = termDestination;
    attachContext(c.context, reinterpret_cast<j_common_ptr>(&c.cinfo));

    const std::size_t codecBytes =
        encoderCodecMemory(static_cast<std::size_t>(std::max(width, 0)),
                           static_cast<std::size_t>(std::max(height, 0)), progressive);
    const bool ok =
        guarded(c.context, [&c, &settings, width, height, progressive, quality, codecBytes] {
            jpeg_create_compress(&c.cinfo);
            c.created = true;
            watchCodec(c.context, reinterpret_cast<j_common_ptr>(&c.cinfo));
            // Set right after the codec is created, so every allocation from here on is held to a
            // setup allowance plus the estimate for this size.
            c.context.memory.limit = memorySum({kSetupAllowance, codecBytes});
            c.cinfo.dest = &c.dest.pub;
            c.cinfo.image_width = static_cast<JDIMENSION>(width);
            c.cinfo.image_height = static_cast<JDIMENSION>(height);
            c.cinfo.input_components = 3;
            c.cinfo.in_color_space = JCS_RGB;
            jpeg_set_defaults(&c.cinfo);
            // TRUE keeps every quantisation value within 255, so the tables stay usable by
            // baseline decoders.
            jpeg_set_quality(&c.cinfo, quality, TRUE);
            // The defaults already say so; stated because the output format depends on them.
            c.cinfo.dct_method = JDCT_FLOAT;
            c.cinfo.write_JFIF_header = TRUE;
            c.cinfo.JFIF_major_version = 1;
            c.cinfo.JFIF_minor_version = 1;
            // Unit 0 with densities 1 and 1 gives only a square pixel aspect ratio, no physical
            // resolution.
            c.cinfo.density_unit = 0;
            c.cinfo.X_density = 1;
            c.cinfo.Y_density = 1;
            if (progressive)
                jpeg_simple_progression(&c.cinfo);
            // Markers may only be written after jpeg_start_compress and before the first scanline.
            // TRUE writes all the tables.
            jpeg_start_compress(&c.cinfo, TRUE);
            writeMarkers(&c.cinfo, settings.markers, true);
            if (!settings.iccProfile.empty())
                jpeg_write_icc_profile(&c.cinfo, settings.iccProfile.data(),
                                       static_cast<unsigned>(settings.iccProfile.size()));
            writeMarkers(&c.cinfo, settings.markers, false);
        });
    if (!ok)
        throwCodecFailure(c.context);
}

JpegEncoder::~JpegEncoder() = default;

void JpegEncoder::writeRows(const std::uint8_t *const *rows, int rowCount)
{
    Codec &c = *codec_;
    const bool ok = guarded(c.context, [&c, rows, rowCount] {
        jpeg_write_scanlines(&c.cinfo, const_cast<JSAMPARRAY>(rows),
                             static_cast<JDIMENSION>(rowCount));
    });
    if (!ok)
        throwCodecFailure(c.context);
}

void JpegEncoder::finish()
{
    Codec &c = *codec_;
    if (!guarded(c.context, [&c] { jpeg_finish_compress(&c.cinfo); }))
        throwCodecFailure(c.context);
}

std::size_t JpegEncoder::memoryUsed() const
{
    return codec_->context.memory.used;
}

} // namespace quorvant
