#include "jpeg_codec.h"

#include "codec_context.h"
#include "error.h"
#include "header_segments.h"
#include "memory_budget.h"
#include "scan_counter.h"
#include "source_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include <unistd.h>

#include <jerror.h>

namespace quorvant {

namespace {

// Sources above this many pixels are refused before anything is allocated: no real photo comes
// near it, and a hostile header claiming 65500 x 65500 must not send us decoding filler.
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
constexpr long long kMaxSourcePixels = 4'000'000LL;
#else
constexpr long long kMaxSourcePixels = 1'000'000'000LL;
#endif
constexpr int kGrayLevels = 236;
// Source bytes read per chunk.
constexpr std::size_t kInputChunk = 64 * 1024;
// Tables, colour maps and dither errors of a codec set up for a picture: well under this.
constexpr std::size_t kCodecTables = 256 * 1024;
// Rows a consumer of the decoder holds at a time (streamNearest reads in batches of 8 or more).
constexpr std::size_t kConsumerRows = 16;

std::size_t roundUp(std::size_t value, std::size_t multiple)
{
    return (value + multiple - 1) / multiple * multiple;
}

std::size_t sum(std::initializer_list<std::size_t> parts)
{
    std::size_t total = 0;
    for (std::size_t part : parts)
        total = saturatingSum(total, part);
    return total;
}

MemoryBudget &budgetOf(const DecodeControl &control)
{
    return control.budget ? *control.budget : MemoryBudget::process();
}

// ---- input: the source file as a stream -----------------------------------------------------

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

StreamSource &streamOf(j_decompress_ptr cinfo)
{
    return *reinterpret_cast<StreamSource *>(cinfo->src);
}

extern "C" void initSource(j_decompress_ptr) {}
extern "C" void termSource(j_decompress_ptr) {}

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
        if (!src.anyByte)
            ERREXIT(cinfo, JERR_INPUT_EMPTY);
        // The file ends before the image does: an end-of-image marker stands in for the rest,
        // so the codec completes the picture with what it can make up.
        WARNMS(cinfo, JWRN_JPEG_EOF);
        src.buffer[0] = 0xFF;
        src.buffer[1] = JPEG_EOI;
        n = 2;
    } else {
        src.anyByte = true;
        src.offset += n;
        src.scans.feed(src.buffer.data(), static_cast<std::size_t>(n));
        if (src.scans.scans() > kMaxScans)
            failCodec(common, CodecFailure::OverLimit);
    }
    src.pub.next_input_byte = src.buffer.data();
    src.pub.bytes_in_buffer = static_cast<std::size_t>(n);
    return TRUE;
}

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

// ---- header segments: orientation and colour profile ----------------------------------------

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

// Every APP1 and APP2 segment goes through these instead of being saved whole by the codec:
// a phone's photo can carry megabytes of other data there (depth maps in extended XMP), of
// which we keep only the Exif orientation and the colour profile.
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

// The most the codec allocates from jpeg_start_decompress on, for the output settings chosen:
// the whole-image coefficient arrays of a multiple-scan file (exact), and rows as wide as the
// picture for the main buffer with its context rows, upsampling, colour conversion and
// quantisation (bounded generously).
std::size_t codecMemoryNeeded(const jpeg_decompress_struct &ci, bool multipleScans)
{
    const std::size_t maxV = static_cast<std::size_t>(ci.max_v_samp_factor);
    // Buffered-image mode keeps the coefficients of a single-scan file too.
    const bool wholeImage = ci.buffered_image || multipleScans;
    std::size_t total = kCodecTables;
    for (int c = 0; c < ci.num_components; ++c) {
        const jpeg_component_info &comp = ci.comp_info[c];
        const std::size_t h = static_cast<std::size_t>(comp.h_samp_factor);
        const std::size_t v = static_cast<std::size_t>(comp.v_samp_factor);
        const std::size_t rowSamples = static_cast<std::size_t>(comp.width_in_blocks) * DCTSIZE;
        total = sum({total, rowsBytes(10 * v + maxV + 2, rowSamples)});
        if (wholeImage) {
            const std::size_t blocks = roundUp(comp.width_in_blocks, h);
            const std::size_t rows = roundUp(comp.height_in_blocks, v);
            total = sum({total, rowsBytes(rows, saturatingProduct(blocks, sizeof(JBLOCK)))});
        }
    }
    const std::size_t outputRow =
        saturatingProduct(ci.output_width + 64, static_cast<std::size_t>(ci.num_components));
    return sum({total, rowsBytes(2 * (maxV + 2), outputRow)});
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
    CodecContext context;
    jpeg_decompress_struct cinfo;
    StreamSource source;
    bool created = false;
    std::string path;
    MemoryBudget *budget = nullptr;
    std::size_t reserved = 0;
    JpegHeader header;
    std::vector<std::uint8_t> iccProfile;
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
            guarded(context, [this] { jpeg_destroy_decompress(&cinfo); });
        if (reserved > 0)
            budget->release(reserved);
    }
};

JpegDecoder::JpegDecoder(const SourceFile &source, DecodeControl control)
    : codec_(std::make_unique<Codec>())
{
    Codec &c = *codec_;
    c.path = source.path();
    c.budget = &budgetOf(control);
    c.context.stop = std::move(control.stop);
    c.context.warningsFatal = control.warningsFatal;
    c.source.fd = source.fd();
    c.source.buffer.resize(kInputChunk);
    c.source.pub.init_source = initSource;
    c.source.pub.fill_input_buffer = fillInputBuffer;
    c.source.pub.skip_input_data = skipInputData;
    c.source.pub.resync_to_restart = jpeg_resync_to_restart;
    c.source.pub.term_source = termSource;
    const bool readOrientation = !control.ignoreOrientation;
    const bool readProfile = control.keepColourProfile;
    if (readOrientation || readProfile)
        c.source.segment.resize(0xFFFF);
    attachContext(c.context, reinterpret_cast<j_common_ptr>(&c.cinfo));
    const bool ok = guarded(c.context, [&c, readOrientation, readProfile] {
        jpeg_create_decompress(&c.cinfo);
        c.created = true;
        watchCodec(c.context, reinterpret_cast<j_common_ptr>(&c.cinfo));
        c.cinfo.src = &c.source.pub;
        if (readOrientation)
            jpeg_set_marker_processor(&c.cinfo, JPEG_APP0 + 1, readApp1);
        if (readProfile)
            jpeg_set_marker_processor(&c.cinfo, JPEG_APP0 + 2, readApp2);
        // An empty file fails here with the codec's "empty input" error.
        jpeg_read_header(&c.cinfo, TRUE);
        c.header.multipleScans = jpeg_has_multiple_scans(&c.cinfo);
    });
    if (!ok)
        throwCodecFailure(c.context, c.path);
    c.source.headerRead = true;
    c.source.segment = {};
    c.header.orientation = c.source.segments.orientation();
    c.iccProfile = c.source.segments.iccProfile();
    c.source.segments = {};
    c.header.width = static_cast<int>(c.cinfo.image_width);
    c.header.height = static_cast<int>(c.cinfo.image_height);
    c.header.components = c.cinfo.num_components;
    for (int i = 0; i < c.cinfo.num_components; ++i) {
        const jpeg_component_info &component = c.cinfo.comp_info[i];
        // Rounded up to whole MCUs, as the codec allocates them.
        c.header.coefficientBytes +=
            roundUp(component.width_in_blocks, std::size_t(component.h_samp_factor)) *
            roundUp(component.height_in_blocks, std::size_t(component.v_samp_factor)) *
            sizeof(JBLOCK);
    }
}

JpegDecoder::~JpegDecoder() = default;

const JpegHeader &JpegDecoder::header() const
{
    return codec_->header;
}

std::vector<std::uint8_t> JpegDecoder::takeIccProfile()
{
    return std::exchange(codec_->iccProfile, {});
}

void JpegDecoder::start(std::size_t alongside)
{
    start(DecodeOptions{}, alongside);
}

void JpegDecoder::start(const DecodeOptions &options, std::size_t alongside)
{
    Codec &c = *codec_;
    if (static_cast<long long>(c.header.width) * c.header.height > kMaxSourcePixels)
        throw Error(kOutOfResourcesMessage);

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
    if (!guarded(c.context, [&ci] { jpeg_calc_output_dimensions(&ci); }))
        throwCodecFailure(c.context, c.path);

    const std::size_t codecBytes = codecMemoryNeeded(ci, c.header.multipleScans);
    const std::size_t consumerRows =
        rowsBytes(kConsumerRows, saturatingProduct(ci.output_width, 4));
    const std::size_t wanted = sum({codecBytes, consumerRows, alongside});
    c.budget->acquire(wanted, c.context.stop);
    c.reserved = wanted;
    MemoryAccount &account = c.context.memory;
    account.limit = sum({account.used, codecBytes});

    if (!guarded(c.context, [&ci] { jpeg_start_decompress(&ci); }))
        throwCodecFailure(c.context, c.path);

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
    const bool ok = guarded(c.context, [&c, &got, rows, rowCount] {
        got = jpeg_read_scanlines(&c.cinfo, const_cast<JSAMPARRAY>(rows),
                                  static_cast<JDIMENSION>(rowCount));
    });
    if (!ok)
        throwCodecFailure(c.context, c.path);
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
    if (!guarded(c.context, [&c] { jpeg_finish_decompress(&c.cinfo); }))
        throwCodecFailure(c.context, c.path);
}

std::string JpegDecoder::warning() const
{
    return codec_->context.firstWarning;
}

std::size_t JpegDecoder::memoryReserved() const
{
    return codec_->reserved;
}

std::size_t JpegDecoder::memoryUsed() const
{
    return codec_->context.memory.used;
}

bool JpegDecoder::buffered() const
{
    return codec_->buffered;
}

bool JpegDecoder::inputComplete() const
{
    Codec &c = *codec_;
    bool complete = false;
    if (!guarded(c.context, [&c, &complete] { complete = jpeg_input_complete(&c.cinfo); }))
        throwCodecFailure(c.context, c.path);
    return complete;
}

JpegDecoder::InputStep JpegDecoder::readInput()
{
    Codec &c = *codec_;
    int status = JPEG_REACHED_EOI;
    if (!guarded(c.context, [&c, &status] { status = jpeg_consume_input(&c.cinfo); }))
        throwCodecFailure(c.context, c.path);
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
        // The end of the image; our source never suspends.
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
    if (!guarded(c.context, [&c] { jpeg_start_output(&c.cinfo, c.cinfo.input_scan_number); }))
        throwCodecFailure(c.context, c.path);
    c.latchPalette(); // in buffered-image mode the quantiser makes its colours only now
}

void JpegDecoder::finishPass()
{
    Codec &c = *codec_;
    if (!guarded(c.context, [&c] { jpeg_finish_output(&c.cinfo); }))
        throwCodecFailure(c.context, c.path);
}

// ---------------------------------------------------------------------------------------------
// Encoder

namespace {

constexpr std::size_t kOutputBufferSize = 256 * 1024;
// Target rows a producer hands over per call (resize_image's batches).
constexpr std::size_t kProducerRows = 16;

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

// The codec's part of an encode: with progression, the whole-image coefficient arrays of the
// three components (luma sampled 2x2, chroma 1x1); always, the preprocessing and main buffers.
std::size_t encoderCodecMemory(std::size_t width, std::size_t height, bool progressive)
{
    const std::size_t lumaBlocks = (width + 7) / 8, lumaRows = (height + 7) / 8;
    const std::size_t chromaBlocks = (width + 15) / 16, chromaRows = (height + 15) / 16;
    std::size_t total =
        sum({kCodecTables, 3 * rowsBytes(2, 2 * chromaBlocks * DCTSIZE),
             rowsBytes(16, lumaBlocks * DCTSIZE), 2 * rowsBytes(8, chromaBlocks * DCTSIZE)});
    if (progressive) {
        total =
            sum({total, rowsBytes(roundUp(lumaRows, 2), roundUp(lumaBlocks, 2) * sizeof(JBLOCK)),
                 2 * rowsBytes(chromaRows, chromaBlocks * sizeof(JBLOCK))});
    }
    return total;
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
    const auto w = static_cast<std::size_t>(std::max(width, 0));
    const auto h = static_cast<std::size_t>(std::max(height, 0));
    // Beside the codec: the output buffer, the producer's rows and its sampling tables.
    return sum({encoderCodecMemory(w, h, progressive), kOutputBufferSize,
                rowsBytes(kProducerRows, saturatingProduct(w, 3)), saturatingProduct(w + h, 8)});
}

namespace {

// The segments of `markers` with (or without) the APP1 code, in their order.
void writeMarkers(j_compress_ptr cinfo, const std::vector<MarkerSegment> &markers, bool app1)
{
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
    out.bytes.clear();
    out.pastLimit = false;
    codec_->dest.memory = &out;
    open(width, height, settings, std::move(stop));
}

void JpegEncoder::open(int width, int height, const EncodeSettings &settings, std::stop_token stop)
{
    const bool progressive = settings.progressive;
    const int quality = std::clamp(settings.quality, 1, 100);
    Codec &c = *codec_;
    c.context.stop = std::move(stop);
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
            c.context.memory.limit = sum({kSetupAllowance, codecBytes});
            c.cinfo.dest = &c.dest.pub;
            c.cinfo.image_width = static_cast<JDIMENSION>(width);
            c.cinfo.image_height = static_cast<JDIMENSION>(height);
            c.cinfo.input_components = 3;
            c.cinfo.in_color_space = JCS_RGB;
            jpeg_set_defaults(&c.cinfo);
            jpeg_set_quality(&c.cinfo, quality, TRUE);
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
