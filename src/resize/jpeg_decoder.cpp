// SPDX-License-Identifier: GPL-3.0-or-later
#include "jpeg_codec.h"

#include "base/error.h"
#include "codec_context.h"
#include "jpeg_markers.h"
#include "jpeg_memory.h"
#include "jpeg_source.h"
#include "memory_budget.h"
#include "picture_reader.h"
#include "source_file.h"

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

#include <jerror.h>

namespace quorvant {

namespace {

// Number of colours asked of the codec's quantiser for gray sources. With a single output
// component, each colormap entry is one gray value, which latchPalette copies out.
constexpr int kGrayLevels = 236;
// Rows a consumer of the decoder holds at a time (streamNearest reads in batches of 8 or more).
constexpr std::size_t kConsumerRows = 16;

// The Codec keeps a pointer to the budget chosen here and releases its reservation to it on
// destruction, so a caller's own budget must outlive the decoder.
MemoryBudget &budgetOf(const DecodeControl &control)
{
    return control.budget ? *control.budget : MemoryBudget::process();
}

} // namespace

// The error code becomes the Error's message and the formatted words its detail, e.g. "JPEG error
// #42" with the codec's sentence for code 42.
void throwJpegError(const jpeg_error_mgr &codec)
{
    // The codec formats through the struct it is given: a copy, as the caller's is const.
    jpeg_error_mgr err = codec;
    // format_message reaches the error manager through the common struct's err field, so nothing
    // else in it needs to be set.
    jpeg_common_struct common{};
    common.err = &err;
    char words[JMSG_LENGTH_MAX] = {};
    err.format_message(&common, words);
    throw Error("JPEG error #" + std::to_string(codec.msg_code), words);
}

// Builds a standard error manager so that the code is looked up in the codec's own message table.
void throwJpegError(int code, std::initializer_list<int> parameters)
{
    jpeg_error_mgr err;
    jpeg_std_error(&err);
    err.msg_code = code;
    std::size_t at = 0;
    // Parameters are copied in order into the integer slots of msg_parm; any beyond the last slot
    // are ignored.
    for (const int parameter : parameters) {
        if (at < std::size(err.msg_parm.i))
            err.msg_parm.i[at++] = parameter;
    }
    throwJpegError(err);
}

// ---------------------------------------------------------------------------------------------
// Decoder

struct JpegDecoder::Codec
{
    // Shared with the codec through attachContext and watchCodec: the stop token, the warning
    // policy, the first warning and the memory account all live here.
    CodecContext context;
    jpeg_decompress_struct cinfo;
    StreamSource source;
    bool created = false;
    // Only used to name the file when throwCodecFailure reports a failure.
    std::string path;
    MemoryBudget *budget = nullptr;
    // Zero until start() has acquired from the budget; nonzero means the destructor owes the
    // budget this much.
    std::size_t reserved = 0;
    JpegHeader header;
    std::vector<std::uint8_t> iccProfile;
    MetadataBlocks metadata;
    DecodedLayout layout = DecodedLayout::Rgb;
    // Stays all zero unless the layout is Palette and the quantiser has made its colours.
    std::uint8_t palette[256] = {};
    bool buffered = false;
    bool midScan = false; // buffered: a scan has begun and is not read to its end

    // The gray value of each colour the quantiser hands out.
    void latchPalette()
    {
        // There is no colormap before jpeg_start_decompress, and in buffered-image mode none
        // before jpeg_start_output, so both start() and startPass() call this.
        if (layout != DecodedLayout::Palette || cinfo.colormap == nullptr)
            return;
        // Gray has one component, so row 0 of the colormap holds every colour; the 256 bound keeps
        // the copy inside the array.
        for (int i = 0; i < cinfo.actual_number_of_colors && i < 256; ++i)
            palette[i] = cinfo.colormap[0][i];
    }

    ~Codec()
    {
        // Destroying only what was created lets a constructor that failed partway clean up through
        // this destructor.
        if (created)
            guarded(context, [this] { jpeg_destroy_decompress(&cinfo); });
        if (reserved > 0)
            budget->release(reserved);
    }
};

// Sets the source and marker handlers up, reads the header, then takes the orientation, profile
// and metadata out of the collected segments and frees the buffers that held them.
JpegDecoder::JpegDecoder(const SourceFile &source, DecodeControl control)
    : codec_(std::make_unique<Codec>())
{
    Codec &c = *codec_;
    c.path = source.path();
    c.budget = &budgetOf(control);
    c.context.stop = std::move(control.stop);
    c.context.warningsFatal = control.warningsFatal;
    initStreamSource(c.source, source.fd());
    const bool readOrientation = !control.ignoreOrientation;
    const bool readProfile = control.keepColourProfile;
    const bool readMetadata = control.keepMetadata;
    if (readOrientation || readProfile || readMetadata)
        c.source.segment.resize(0xFFFF);
    if (readMetadata)
        c.source.segments.keepMetadata();
    attachContext(c.context, reinterpret_cast<j_common_ptr>(&c.cinfo));
    const bool ok = guarded(c.context, [&c, readOrientation, readProfile, readMetadata] {
        jpeg_create_decompress(&c.cinfo);
        // Set at once, so that a failure in jpeg_read_header still leads the destructor to call
        // jpeg_destroy_decompress.
        c.created = true;
        watchCodec(c.context, reinterpret_cast<j_common_ptr>(&c.cinfo));
        c.cinfo.src = &c.source.pub;
        // The APP1 handler serves both the Exif block, which holds the orientation, and XMP, so it
        // is installed for either need.
        if (readOrientation || readMetadata)
            jpeg_set_marker_processor(&c.cinfo, JPEG_APP0 + 1, readApp1);
        if (readMetadata)
            jpeg_set_marker_processor(&c.cinfo, JPEG_APP0 + 13, readApp13);
        if (readProfile)
            jpeg_set_marker_processor(&c.cinfo, JPEG_APP0 + 2, readApp2);
        // An empty file fails here with the codec's "empty input" error.
        jpeg_read_header(&c.cinfo, TRUE);
        // Known before start(), so a caller can choose buffered-image mode and the budget can
        // count the coefficient buffer.
        c.header.multipleScans = jpeg_has_multiple_scans(&c.cinfo);
    });
    if (!ok)
        throwCodecFailure(c.context, c.path);
    c.source.headerRead = true;
    // Assigning an empty vector gives back the 64 KiB segment buffer now that the header is read.
    c.source.segment = {};
    c.header.orientation = readOrientation ? c.source.segments.orientation() : 1;
    c.iccProfile = c.source.segments.iccProfile();
    c.metadata = c.source.segments.takeMetadata();
    c.source.segments = {};
    c.header.width = static_cast<int>(c.cinfo.image_width);
    c.header.height = static_cast<int>(c.cinfo.image_height);
    c.header.components = c.cinfo.num_components;
    // Example: a component 100 x 75 blocks wide and high with 2 x 2 sampling counts 100 x 76
    // blocks x 128 bytes = 972,800 bytes.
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
    // std::exchange leaves an empty vector behind, so a second call returns nothing.
    return std::exchange(codec_->iccProfile, {});
}

MetadataBlocks JpegDecoder::takeMetadata()
{
    return std::exchange(codec_->metadata, {});
}

void JpegDecoder::start(std::size_t alongside)
{
    start(DecodeOptions{}, alongside);
}

// Sets the decode parameters, computes the output size, reserves memory from the budget, caps the
// codec at its share, and only then starts the decompressor.
void JpegDecoder::start(const DecodeOptions &options, std::size_t alongside)
{
    Codec &c = *codec_;
    // Multiplied in long long so that two large int sizes cannot overflow before the comparison.
    if (static_cast<long long>(c.header.width) * c.header.height > kMaxSourcePixels)
        throw Error(kOutOfResourcesMessage);

    jpeg_decompress_struct &ci = c.cinfo;
    const int denom = options.scaleDenom;
    ci.scale_num = 1;
    // Any other denominator, 3 for example, decodes at full size.
    ci.scale_denom = denom == 2 || denom == 4 || denom == 8 ? denom : 1;
    ci.dct_method = JDCT_FLOAT;
    ci.do_fancy_upsampling = TRUE;
    ci.do_block_smoothing = options.blockSmoothing ? TRUE : FALSE;
    ci.buffered_image = options.bufferedImage && c.header.multipleScans;
    // Before this switch, out_color_space holds the codec's choice from the file's header.
    switch (ci.out_color_space) {
    case JCS_GRAYSCALE:
        if (!options.quantizeGray) {
            c.layout = DecodedLayout::Gray;
            break;
        }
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
    // Needed before the memory estimate: output_width depends on the scaling chosen above.
    if (!guarded(c.context, [&ci] { jpeg_calc_output_dimensions(&ci); }))
        throwCodecFailure(c.context, c.path);

    const std::size_t codecBytes = decoderCodecMemory(ci, c.header.multipleScans);
    // Four bytes per pixel covers the widest layout (CMYK), whatever the layout really is.
    const std::size_t consumerRows =
        rowsBytes(kConsumerRows, saturatingProduct(ci.output_width, 4));
    const std::size_t wanted = memorySum({codecBytes, consumerRows, alongside});
    // May wait for room, watching the stop token. reserved is set only after acquire returns, so
    // the destructor never releases bytes that were not taken.
    c.budget->acquire(wanted, c.context.stop);
    c.reserved = wanted;
    MemoryAccount &account = c.context.memory;
    // The codec may use what it already holds from reading the header plus its estimate. The
    // consumer's rows and `alongside` are reserved but kept outside the codec's limit.
    account.limit = memorySum({account.used, codecBytes});

    if (!guarded(c.context, [&ci] { jpeg_start_decompress(&ci); }))
        throwCodecFailure(c.context, c.path);

    c.latchPalette();
    // In buffered-image mode the first scan has begun, and none of it is read yet.
    c.buffered = ci.buffered_image;
    // In buffered-image mode jpeg_start_decompress has begun the first scan without reading any of
    // it.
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
    // Returns 0 after the last row instead of asking the codec for rows beyond the picture.
    if (c.cinfo.output_scanline >= c.cinfo.output_height)
        return 0;
    JDIMENSION got = 0;
    const bool ok = guarded(c.context, [&c, &got, rows, rowCount] {
        // The codec's array type is non-const; only the pointer array is cast, and the codec
        // writes into the rows it points to.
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
    // Never below 1, so a caller batching by this value always asks for at least one row.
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
    // The value is only read when guarded succeeds, which sets it from jpeg_consume_input.
    int status = JPEG_REACHED_EOI;
    if (!guarded(c.context, [&c, &status] { status = jpeg_consume_input(&c.cinfo); }))
        throwCodecFailure(c.context, c.path);
    switch (status) {
    case JPEG_ROW_COMPLETED:
        return InputStep::Row;
    case JPEG_SCAN_COMPLETED:
        c.midScan = false;
        return InputStep::ScanEnd;
    // A new scan's header is read but none of its data, which counts as mid-scan for
    // hasEveryDcScan.
    case JPEG_REACHED_SOS:
        c.midScan = true;
        return InputStep::Marker;
    // Covers JPEG_REACHED_EOI, and JPEG_SUSPENDED, which this source never returns.
    default:
        // The end of the image; our source never suspends.
        c.midScan = false;
        return InputStep::End;
    }
}

bool JpegDecoder::hasEveryDcScan() const
{
    const jpeg_decompress_struct &ci = codec_->cinfo;
    // coef_bits is only kept in progressive mode. Entry [c][0] is the precision known for
    // component c's DC coefficient and is negative until a scan has given any of it.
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
    // Passing input_scan_number makes the pass show every scan consumed so far.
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

} // namespace quorvant
