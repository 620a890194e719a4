#include "jpeg_codec.h"

#include "error.h"

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include <jerror.h>
#include <jpeglib.h>

namespace quorvant {

namespace {

// Sources above this many pixels are refused before anything is allocated: no real photo comes
// near it, and a hostile header claiming 65500 x 65500 must not send us decoding filler.
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
constexpr long long kMaxSourcePixels = 4'000'000LL;
#else
constexpr long long kMaxSourcePixels = 1'000'000'000LL;
#endif
// libjpeg's own working memory (the coefficient buffer of a progressive source is the big one:
// about 3 bytes per pixel). Past it the codec fails fast instead of exhausting the machine.
constexpr long kMaxCodecMemory = 1536L * 1024 * 1024;
constexpr int kGrayLevels = 236;
constexpr int kQuality = 90;

struct ErrorManager
{
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    int systemErrno = 0; // set by our destination manager when a write fails
};

extern "C" void jumpOnError(j_common_ptr cinfo)
{
    auto *err = reinterpret_cast<ErrorManager *>(cinfo->err);
    std::longjmp(err->jump, 1);
}

// Warnings (corrupt data, premature end of file) are ignored on purpose: a damaged or truncated
// photo still decodes with what the codec can make of it.
extern "C" void ignoreMessage(j_common_ptr, int) {}
extern "C" void ignoreOutput(j_common_ptr) {}

void initErrorManager(ErrorManager &err)
{
    jpeg_std_error(&err.pub);
    err.pub.error_exit = jumpOnError;
    err.pub.emit_message = ignoreMessage;
    err.pub.output_message = ignoreOutput;
}

// Runs one call into libjpeg with the error jump armed. `call` must hold nothing that needs a
// destructor: a fatal error unwinds it with longjmp. Returns false when the codec failed.
template <typename Call>
bool guarded(ErrorManager &err, Call &&call)
{
    if (setjmp(err.jump))
        return false;
    call();
    return true;
}

[[noreturn]] void throwCodecFailure(const ErrorManager &err)
{
    if (err.systemErrno != 0)
        throw Error(std::strerror(err.systemErrno));
    throwJpegError(err.pub.msg_code);
}

} // namespace

void throwJpegError(int code)
{
    throw Error("JPEG error #" + std::to_string(code));
}

// ---------------------------------------------------------------------------------------------
// Decoder

struct JpegDecoder::Codec
{
    ErrorManager err;
    jpeg_decompress_struct cinfo;
    bool created = false;
    JpegHeader header;
    DecodedLayout layout = DecodedLayout::Rgb;
    std::uint8_t palette[256] = {};
    bool buffered = false;
    bool midScan = false; // buffered: a scan has begun and is not read to its end

    // The gray value of each colour the quantiser hands out.
    void latchPalette()
    {
        if (layout != DecodedLayout::Palette || cinfo.colormap == nullptr)
            return;
        for (int i = 0; i < cinfo.actual_number_of_colors && i < 256; ++i)
            palette[i] = cinfo.colormap[0][i];
    }

    ~Codec()
    {
        if (created)
            guarded(err, [this] { jpeg_destroy_decompress(&cinfo); });
    }
};

JpegDecoder::JpegDecoder(std::span<const std::uint8_t> data) : codec_(std::make_unique<Codec>())
{
    Codec &c = *codec_;
    initErrorManager(c.err);
    c.cinfo.err = &c.err.pub;
    const bool ok = guarded(c.err, [&c, data] {
        jpeg_create_decompress(&c.cinfo);
        c.created = true;
        c.cinfo.mem->max_memory_to_use = kMaxCodecMemory;
        // An empty buffer fails here with the codec's "empty input" error.
        jpeg_mem_src(&c.cinfo, data.data(), static_cast<unsigned long>(data.size()));
        jpeg_read_header(&c.cinfo, TRUE);
    });
    if (!ok)
        throwCodecFailure(c.err);
    c.header.width = static_cast<int>(c.cinfo.image_width);
    c.header.height = static_cast<int>(c.cinfo.image_height);
    c.header.components = c.cinfo.num_components;
    c.header.multipleScans = jpeg_has_multiple_scans(&c.cinfo);
    for (int i = 0; i < c.cinfo.num_components; ++i) {
        const jpeg_component_info &component = c.cinfo.comp_info[i];
        // Rounded up to whole MCUs, as the codec allocates them.
        const auto round = [](std::size_t n, int step) { return (n + step - 1) / step * step; };
        c.header.coefficientBytes += round(component.width_in_blocks, component.h_samp_factor) *
                                     round(component.height_in_blocks, component.v_samp_factor) *
                                     sizeof(JBLOCK);
    }
}

JpegDecoder::~JpegDecoder() = default;

const JpegHeader &JpegDecoder::header() const
{
    return codec_->header;
}

void JpegDecoder::start()
{
    start(DecodeOptions{});
}

void JpegDecoder::start(const DecodeOptions &options)
{
    Codec &c = *codec_;
    if (static_cast<long long>(c.header.width) * c.header.height > kMaxSourcePixels)
        throw Error("Out of system resources");

    jpeg_decompress_struct &ci = c.cinfo;
    const int denom = options.scaleDenom;
    ci.scale_num = 1;
    ci.scale_denom = denom == 2 || denom == 4 || denom == 8 ? denom : 1;
    ci.dct_method = JDCT_FLOAT;
    ci.do_fancy_upsampling = TRUE;
    ci.do_block_smoothing = options.blockSmoothing ? TRUE : FALSE;
    ci.buffered_image = options.bufferedImage && c.header.multipleScans;
    switch (ci.out_color_space) {
    case JCS_GRAYSCALE:
        // One component: the codec takes its one-pass quantiser, dithered.
        ci.quantize_colors = TRUE;
        ci.desired_number_of_colors = kGrayLevels;
        ci.dither_mode = JDITHER_FS;
        c.layout = DecodedLayout::Palette;
        break;
    case JCS_CMYK:
        c.layout = DecodedLayout::Cmyk;
        break;
    default:
        // Colour sources come out as RGB; anything the codec cannot turn into RGB fails in
        // jpeg_start_decompress with its own error code.
        ci.out_color_space = JCS_RGB;
        c.layout = DecodedLayout::Rgb;
        break;
    }
    if (!guarded(c.err, [&ci] { jpeg_start_decompress(&ci); }))
        throwCodecFailure(c.err);

    c.latchPalette();
    // In buffered-image mode the first scan has begun, and none of it is read yet.
    c.buffered = ci.buffered_image;
    c.midScan = c.buffered;
}

int JpegDecoder::outputWidth() const
{
    return static_cast<int>(codec_->cinfo.output_width);
}

int JpegDecoder::outputHeight() const
{
    return static_cast<int>(codec_->cinfo.output_height);
}

bool JpegDecoder::inputComplete() const
{
    return jpeg_input_complete(&codec_->cinfo);
}

DecodedLayout JpegDecoder::layout() const
{
    return codec_->layout;
}

int JpegDecoder::bytesPerPixel() const
{
    return codec_->cinfo.output_components;
}

std::span<const std::uint8_t> JpegDecoder::palette() const
{
    return codec_->palette;
}

int JpegDecoder::readRows(std::uint8_t *const *rows, int rowCount)
{
    Codec &c = *codec_;
    if (c.cinfo.output_scanline >= c.cinfo.output_height)
        return 0;
    JDIMENSION got = 0;
    const bool ok = guarded(c.err, [&c, &got, rows, rowCount] {
        got = jpeg_read_scanlines(&c.cinfo, const_cast<JSAMPARRAY>(rows),
                                  static_cast<JDIMENSION>(rowCount));
    });
    if (!ok)
        throwCodecFailure(c.err);
    return static_cast<int>(got);
}

int JpegDecoder::rowsRead() const
{
    return static_cast<int>(codec_->cinfo.output_scanline);
}

int JpegDecoder::preferredRowBatch() const
{
    return codec_->cinfo.rec_outbuf_height > 0 ? codec_->cinfo.rec_outbuf_height : 1;
}

void JpegDecoder::finish()
{
    Codec &c = *codec_;
    if (!guarded(c.err, [&c] { jpeg_finish_decompress(&c.cinfo); }))
        throwCodecFailure(c.err);
}

bool JpegDecoder::buffered() const
{
    return codec_->buffered;
}

JpegDecoder::InputStep JpegDecoder::readInput()
{
    Codec &c = *codec_;
    int status = JPEG_REACHED_EOI;
    if (!guarded(c.err, [&c, &status] { status = jpeg_consume_input(&c.cinfo); }))
        throwCodecFailure(c.err);
    switch (status) {
    case JPEG_ROW_COMPLETED:
        return InputStep::Row;
    case JPEG_SCAN_COMPLETED:
        c.midScan = false;
        return InputStep::ScanEnd;
    case JPEG_REACHED_SOS:
        c.midScan = true;
        return InputStep::Marker;
    default:
        // The end of the image; a source in memory never suspends.
        c.midScan = false;
        return InputStep::End;
    }
}

bool JpegDecoder::hasEveryDcScan() const
{
    const jpeg_decompress_struct &ci = codec_->cinfo;
    if (codec_->midScan || !ci.progressive_mode || ci.coef_bits == nullptr)
        return false;
    for (int component = 0; component < ci.num_components; ++component) {
        if (ci.coef_bits[component][0] < 0)
            return false;
    }
    return true;
}

void JpegDecoder::startPass()
{
    Codec &c = *codec_;
    if (!guarded(c.err, [&c] { jpeg_start_output(&c.cinfo, c.cinfo.input_scan_number); }))
        throwCodecFailure(c.err);
    c.latchPalette(); // in buffered-image mode the quantiser makes its colours only now
}

void JpegDecoder::finishPass()
{
    Codec &c = *codec_;
    if (!guarded(c.err, [&c] { jpeg_finish_output(&c.cinfo); }))
        throwCodecFailure(c.err);
}

// ---------------------------------------------------------------------------------------------
// Encoder

namespace {

constexpr std::size_t kOutputBufferSize = 256 * 1024;

struct FdDestination
{
    jpeg_destination_mgr pub;
    int fd = -1;
    ErrorManager *err = nullptr;
    std::vector<std::uint8_t> buffer;
};

// Writes everything or fails the codec with the system's reason kept for the message.
void writeAll(j_compress_ptr cinfo, const std::uint8_t *data, std::size_t size)
{
    auto *dest = reinterpret_cast<FdDestination *>(cinfo->dest);
    while (size > 0) {
        const ssize_t n = ::write(dest->fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            dest->err->systemErrno = n < 0 ? errno : ENOSPC;
            ERREXIT(cinfo, JERR_FILE_WRITE);
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

extern "C" void initDestination(j_compress_ptr cinfo)
{
    auto *dest = reinterpret_cast<FdDestination *>(cinfo->dest);
    dest->pub.next_output_byte = dest->buffer.data();
    dest->pub.free_in_buffer = dest->buffer.size();
}

extern "C" boolean emptyOutputBuffer(j_compress_ptr cinfo)
{
    auto *dest = reinterpret_cast<FdDestination *>(cinfo->dest);
    writeAll(cinfo, dest->buffer.data(), dest->buffer.size());
    dest->pub.next_output_byte = dest->buffer.data();
    dest->pub.free_in_buffer = dest->buffer.size();
    return TRUE;
}

extern "C" void termDestination(j_compress_ptr cinfo)
{
    auto *dest = reinterpret_cast<FdDestination *>(cinfo->dest);
    writeAll(cinfo, dest->buffer.data(), dest->buffer.size() - dest->pub.free_in_buffer);
}

} // namespace

struct JpegEncoder::Codec
{
    ErrorManager err;
    jpeg_compress_struct cinfo;
    FdDestination dest;
    bool created = false;

    ~Codec()
    {
        if (created)
            guarded(err, [this] { jpeg_destroy_compress(&cinfo); });
    }
};

JpegEncoder::JpegEncoder(int fd, int width, int height, bool progressive)
    : codec_(std::make_unique<Codec>())
{
    Codec &c = *codec_;
    initErrorManager(c.err);
    c.cinfo.err = &c.err.pub;
    c.dest.fd = fd;
    c.dest.err = &c.err;
    c.dest.buffer.resize(kOutputBufferSize);
    c.dest.pub.init_destination = initDestination;
    c.dest.pub.empty_output_buffer = emptyOutputBuffer;
    c.dest.pub.term_destination = termDestination;

    const bool ok = guarded(c.err, [&c, width, height, progressive] {
        jpeg_create_compress(&c.cinfo);
        c.created = true;
        c.cinfo.mem->max_memory_to_use = kMaxCodecMemory;
        c.cinfo.dest = &c.dest.pub;
        c.cinfo.image_width = static_cast<JDIMENSION>(width);
        c.cinfo.image_height = static_cast<JDIMENSION>(height);
        c.cinfo.input_components = 3;
        c.cinfo.in_color_space = JCS_RGB;
        jpeg_set_defaults(&c.cinfo);
        jpeg_set_quality(&c.cinfo, kQuality, TRUE);
        // The defaults already say so; stated because the output format depends on them.
        c.cinfo.dct_method = JDCT_FLOAT;
        c.cinfo.write_JFIF_header = TRUE;
        c.cinfo.JFIF_major_version = 1;
        c.cinfo.JFIF_minor_version = 1;
        c.cinfo.density_unit = 0;
        c.cinfo.X_density = 1;
        c.cinfo.Y_density = 1;
        if (progressive)
            jpeg_simple_progression(&c.cinfo);
        jpeg_start_compress(&c.cinfo, TRUE);
    });
    if (!ok)
        throwCodecFailure(c.err);
}

JpegEncoder::~JpegEncoder() = default;

void JpegEncoder::writeRows(const std::uint8_t *const *rows, int rowCount)
{
    Codec &c = *codec_;
    const bool ok = guarded(c.err, [&c, rows, rowCount] {
        jpeg_write_scanlines(&c.cinfo, const_cast<JSAMPARRAY>(rows),
                             static_cast<JDIMENSION>(rowCount));
    });
    if (!ok)
        throwCodecFailure(c.err);
}

void JpegEncoder::finish()
{
    Codec &c = *codec_;
    if (!guarded(c.err, [&c] { jpeg_finish_compress(&c.cinfo); }))
        throwCodecFailure(c.err);
}

} // namespace quorvant
