// SPDX-License-Identifier: GPL-3.0-or-later
#include "webp_reader.h"

#include "base/error.h"
#include "picture_reader_support.h"
#include "source_file.h"
#include "webp_lossless_codes.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>
#include <webp/decode.h>
#include <webp/demux.h>

namespace quorvant {

namespace {

// The RIFF header: "RIFF", the size of what follows, "WEBP".
constexpr std::size_t kRiffHeader = 12;
// A chunk's header: its name and its size.
constexpr std::size_t kChunkHeader = 8;
// Input handed to the decoder at a time, the stop looked at between: a few milliseconds' work.
constexpr std::size_t kDecodeStep = 64 * 1024;
// What libwebp holds besides the pictures it allocates whole and its tables of codes (below):
// its structures, and rows of the width of the frame (the lossy decoder's macroblock rows and
// filter cache, about 180 bytes a column; the lossless decoder's 16 rows of 4 bytes a pixel;
// the rescaler's rows), measured with /usr/bin/time -v on frames of every kind up to 14,000 wide.
constexpr std::size_t kDecoderBase = 2 << 20;
constexpr std::size_t kDecoderBytesPerColumn = 256;

std::uint32_t littleEndian32(const std::uint8_t *p)
{
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
}

struct DemuxDeleter
{
    void operator()(WebPDemuxer *demuxer) const { WebPDemuxDelete(demuxer); }
};

struct IdecDeleter
{
    void operator()(WebPIDecoder *decoder) const { WebPIDelete(decoder); }
};

std::string statusText(VP8StatusCode status)
{
    switch (status) {
    case VP8_STATUS_UNSUPPORTED_FEATURE:
        return "WebP error: a feature this decoder does not support";
    case VP8_STATUS_NOT_ENOUGH_DATA:
    case VP8_STATUS_SUSPENDED:
        return "WebP error: the file ends before the picture does";
    default:
        return "WebP error: the picture's data is damaged";
    }
}

bool chunkNamed(std::span<const std::uint8_t> bytes, const char (&name)[5])
{
    return bytes.size() >= kChunkHeader && std::memcmp(bytes.data(), name, 4) == 0;
}

// The data of the chunk that `bytes` begin with, as far as they hold it.
std::span<const std::uint8_t> chunkData(std::span<const std::uint8_t> bytes)
{
    const std::size_t size = littleEndian32(bytes.data() + 4);
    return bytes.subspan(kChunkHeader, std::min(size, bytes.size() - kChunkHeader));
}

// The frame's lossless image stream: its picture's (a VP8L chunk's data after the signature and
// the size), or that of its alpha plane where a lossy picture's is compressed (an ALPH chunk's
// data after its header byte); empty for neither.
std::span<const std::uint8_t> losslessStream(const WebPIterator &frame)
{
    constexpr std::size_t kLosslessHeader = 5;
    constexpr std::uint8_t kCompressionBits = 0x03;
    const std::span<const std::uint8_t> chunks{frame.fragment.bytes, frame.fragment.size};
    if (chunkNamed(chunks, "VP8L")) {
        const std::span<const std::uint8_t> data = chunkData(chunks);
        return data.size() >= kLosslessHeader ? data.subspan(kLosslessHeader) : data.last(0);
    }
    if (chunkNamed(chunks, "ALPH")) {
        const std::span<const std::uint8_t> data = chunkData(chunks);
        if (!data.empty() && (data[0] & kCompressionBits) != 0)
            return data.subspan(1);
    }
    return {};
}

// What libwebp allocates to decode `frame` (its chunks from VP8, VP8L or ALPH on) besides the
// output, `codes` being those of its lossless stream where they could be read: the lossless
// decoder's pictures and tables of codes, or the lossy decoder's rows and, for a picture with
// transparency, its whole alpha plane and, when that is compressed, a lossless decoder for it.
std::size_t decoderBytes(const WebPIterator &frame, const std::optional<LosslessCodes> &codes)
{
    const std::span<const std::uint8_t> chunks{frame.fragment.bytes, frame.fragment.size};
    std::size_t bytes =
        kDecoderBase + kDecoderBytesPerColumn * static_cast<std::size_t>(frame.width);
    const bool lossless = chunkNamed(chunks, "VP8L");
    if (!lossless && chunkNamed(chunks, "ALPH"))
        bytes += pictureBytes(frame.width, frame.height, 1);
    if (codes)
        return bytes + codes->pictureBytes(frame.height, !lossless) + codes->tableBytes();
    // A lossless stream that breaks before its codes: libwebp fails there, having decoded at
    // most its transforms' pictures and its map (a quarter of the width and height each).
    if (lossless || !losslessStream(frame).empty())
        bytes += 3 * pictureBytes((frame.width + 3) / 4, (frame.height + 3) / 4, 4);
    return bytes;
}

// The prefix codes of the frame's lossless stream, read before libwebp reads them, `reserve`
// told the size of the map of groups before it is read; none for a lossy picture, or for a
// stream that breaks before its groups are known. Refuses a stream naming more groups of codes
// than an encoder writes, whose codes alone would keep libwebp busy for seconds.
std::optional<LosslessCodes> losslessCodes(const WebPIterator &frame,
                                           const std::function<void(std::size_t)> &reserve)
{
    const std::span<const std::uint8_t> stream = losslessStream(frame);
    if (stream.empty())
        return std::nullopt;
    std::optional<LosslessCodes> codes =
        readLosslessCodes(stream, frame.width, frame.height, reserve);
    if (codes && codes->groupsRead > kMaxLosslessGroups)
        throw Error("WebP error: more prefix codes than any encoder writes");
    // Counted from the frame's first byte.
    if (codes && codes->headerBytes > 0)
        codes->headerBytes += static_cast<std::size_t>(stream.data() - frame.fragment.bytes);
    return codes;
}

// Where a frame's pixels land among the rows handed out, and the size it is decoded at.
struct Placement
{
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

// A frame at `offset` of `size` along an axis of the canvas of `canvas`, drawn on rows of
// `out`: every row or column it touches, which a scaled frame fills.
std::pair<int, int> placedSpan(int offset, int size, int canvas, int out)
{
    const long long from = static_cast<long long>(offset) * out / canvas;
    const long long to = (static_cast<long long>(offset + size) * out + canvas - 1) / canvas;
    return {static_cast<int>(from), static_cast<int>(std::min<long long>(to, out) - from)};
}

class WebpReader final : public HeldPictureReader
{
public:
    // With a box, a picture much larger than it is decoded at a smaller size that still fills
    // it (libwebp scales while it decodes).
    WebpReader(const SourceFile &source, const DecodeControl &control, int boxWidth = 0,
               int boxHeight = 0)
        : HeldPictureReader(control, "WebP warning: "), boxWidth_(boxWidth), boxHeight_(boxHeight)
    {
        readFile(source);
        WebPData data{file_.data(), file_.size()};
        WebPDemuxState state = WEBP_DEMUX_PARSE_ERROR;
        demuxer_.reset(WebPDemuxPartial(&data, &state));
        if (!demuxer_ || state == WEBP_DEMUX_PARSING_HEADER)
            throw Error(demuxer_ ? "WebP error: the file ends before the picture does"
                                 : "WebP error: the file is no WebP this decoder reads");
        WebPDemuxer *demuxer = demuxer_.get();
        facts_.width = static_cast<int>(WebPDemuxGetI(demuxer, WEBP_FF_CANVAS_WIDTH));
        facts_.height = static_cast<int>(WebPDemuxGetI(demuxer, WEBP_FF_CANVAS_HEIGHT));
        pictureBytes(facts_.width, facts_.height, 3);
        readChunks(control);
        facts_.orientation = control.ignoreOrientation ? 1 : segments_.orientation();
        metadata_ = segments_.takeMetadata();
        if (xmp_)
            metadata_.xmp = std::move(xmp_);
    }

    ~WebpReader() override { WebPDemuxReleaseIterator(&frame_); }

    void start(std::size_t alongside) override { startFor(alongside, {}); }

    // A smooth scaler's wish for rows at 1/scaleDenom is granted by libwebp's scaled decode:
    // it averages what it drops, as a smooth filter would, and the rows held and scaled are
    // fewer. The nearest scaler never asks, and so keeps every pixel as decoded.
    void startFor(std::size_t alongside, const RowRequest &request) override
    {
        throwIfStopped(control_);
        if (!WebPDemuxGetFrame(demuxer_.get(), 1, &frame_))
            throw Error("WebP error: the file ends before the picture does");
        if (frame_.num_frames > 1)
            warnings_.note("an animation: only its first frame is resized");
        width_ = facts_.width;
        height_ = facts_.height;
        if (boxWidth_ > 0 && boxHeight_ > 0)
            chooseSizeForBox();
        else if (request.scaleDenom > 1)
            chooseScaledSize(request.scaleDenom);
        const auto [left, width] = placedSpan(frame_.x_offset, frame_.width, facts_.width, width_);
        const auto [top, height] =
            placedSpan(frame_.y_offset, frame_.height, facts_.height, height_);
        place_ = {left, top, width, height};
        frameBytesPerPixel_ = frame_.has_alpha ? 4 : 3;
        // The map of groups that the reading keeps is held from then on: libwebp keeps its own.
        std::size_t mapBytes = 0;
        const std::optional<LosslessCodes> codes = losslessCodes(frame_, [&](std::size_t bytes) {
            hold_.take(bytes);
            mapBytes += bytes;
        });
        headerBytes_ = codes ? codes->headerBytes : 0;
        // Only the frame is held, whatever the canvas: the rows around it are made as they are
        // read. Refused before anything is decoded when the decode cannot fit.
        hold_.take(pictureBytes(width, height, frameBytesPerPixel_) + decoderBytes(frame_, codes) -
                   mapBytes + alongside);
        pixels_.resize(pictureBytes(width, height, frameBytesPerPixel_));
        decodeFrame();
    }

    // The frame's rows over white, white around it.
    int readRows(std::uint8_t *const *rows, int rowCount) override
    {
        throwIfStopped(control_);
        const int count = std::min(rowCount, height_ - rowsRead_);
        for (int i = 0; i < count; ++i)
            composeRow(rowsRead_ + i, rows[i]);
        rowsRead_ += count;
        if (rowsRead_ == height_)
            pixels_ = {}; // given back before the writer finishes
        return count;
    }

private:
    // The smallest size of the picture's shape that still fills the box.
    void chooseSizeForBox()
    {
        const double scale = std::max(static_cast<double>(boxWidth_) / width_,
                                      static_cast<double>(boxHeight_) / height_);
        if (scale >= 1)
            return;
        width_ = std::clamp(static_cast<int>(std::ceil(width_ * scale)), 1, width_);
        height_ = std::clamp(static_cast<int>(std::ceil(height_ * scale)), 1, height_);
    }

    // 1/denom of the picture's size, rounded up, as a JPEG's scaled decode rounds it.
    void chooseScaledSize(int denom)
    {
        width_ = (width_ + denom - 1) / denom;
        height_ = (height_ + denom - 1) / denom;
    }

    void composeRow(int y, std::uint8_t *into) const
    {
        const std::size_t rowBytes = static_cast<std::size_t>(width_) * 3;
        if (y < place_.top || y >= place_.top + place_.height) {
            std::memset(into, 0xFF, rowBytes);
            return;
        }
        const std::size_t before = static_cast<std::size_t>(place_.left) * 3;
        const std::size_t inside = static_cast<std::size_t>(place_.width) * 3;
        std::memset(into, 0xFF, before);
        std::memset(into + before + inside, 0xFF, rowBytes - before - inside);
        const std::uint8_t *frameRow =
            pixels_.data() + static_cast<std::size_t>(y - place_.top) * place_.width *
                                 static_cast<std::size_t>(frameBytesPerPixel_);
        if (frameBytesPerPixel_ == 4)
            compositeOverWhite(frameRow, into + before, static_cast<std::size_t>(place_.width));
        else
            std::memcpy(into + before, frameRow, inside);
    }

    void readFile(const SourceFile &source)
    {
        std::uint8_t header[kRiffHeader];
        const std::size_t got = readAt(source, header, sizeof header, 0);
        if (got < sizeof header)
            throw Error("WebP error: the file ends before the picture does");
        // The container tells its size: what follows it (another file's bytes, a hole) is
        // never read. A file cut short holds less.
        struct stat st;
        if (::fstat(source.fd(), &st) != 0)
            throw Error(cannotOpenMessage(source.path(), systemErrorText(errno)));
        const std::size_t wanted = std::min(std::size_t{littleEndian32(header + 4)} + 8,
                                            static_cast<std::size_t>(st.st_size));
        hold_.take(wanted);
        file_.resize(wanted);
        std::size_t at = 0;
        while (at < wanted) {
            throwIfStopped(control_);
            const std::size_t n =
                readAt(source, file_.data() + at, std::min(wanted - at, kDecodeStep), at);
            if (n == 0)
                break;
            at += n;
        }
        file_.resize(at);
        cutShort_ = at < std::size_t{littleEndian32(header + 4)} + 8;
    }

    static std::size_t readAt(const SourceFile &source, std::uint8_t *into, std::size_t size,
                              std::size_t offset)
    {
        std::size_t done = 0;
        while (done < size) {
            const ssize_t n =
                ::pread(source.fd(), into + done, size - done, static_cast<off_t>(offset + done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                throw Error(cannotOpenMessage(source.path(), systemErrorText(errno)));
            if (n == 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        return done;
    }

    void readChunks(const DecodeControl &control)
    {
        if (control.keepMetadata)
            segments_.keepMetadata();
        WebPChunkIterator chunk;
        if (WebPDemuxGetChunk(demuxer_.get(), "EXIF", 1, &chunk))
            takeExifBlock(segments_, {chunk.chunk.bytes, chunk.chunk.size});
        WebPDemuxReleaseChunkIterator(&chunk);
        if (control.keepColourProfile && WebPDemuxGetChunk(demuxer_.get(), "ICCP", 1, &chunk))
            iccProfile_.assign(chunk.chunk.bytes, chunk.chunk.bytes + chunk.chunk.size);
        WebPDemuxReleaseChunkIterator(&chunk);
        if (control.keepMetadata && WebPDemuxGetChunk(demuxer_.get(), "XMP ", 1, &chunk))
            xmp_.emplace(reinterpret_cast<const char *>(chunk.chunk.bytes), chunk.chunk.size);
        WebPDemuxReleaseChunkIterator(&chunk);
    }

    // Decodes the first frame into pixels_ at place_'s size, a step of input at a time so that
    // a stop is seen. The input is the file read, never copied (WebPIUpdate). A frame cut short
    // keeps the rows that came, the rest white, with a warning.
    void decodeFrame()
    {
        WebPDecoderConfig config;
        if (!WebPInitDecoderConfig(&config))
            throw Error("WebP error: the library does not match its headers");
        if (place_.width != frame_.width || place_.height != frame_.height) {
            config.options.use_scaling = 1;
            config.options.scaled_width = place_.width;
            config.options.scaled_height = place_.height;
        }
        const std::size_t stride = static_cast<std::size_t>(place_.width) * frameBytesPerPixel_;
        config.output.colorspace = frameBytesPerPixel_ == 4 ? MODE_RGBA : MODE_RGB;
        config.output.is_external_memory = 1;
        config.output.u.RGBA.rgba = pixels_.data();
        config.output.u.RGBA.stride = static_cast<int>(stride);
        config.output.u.RGBA.size = pixels_.size();
        std::unique_ptr<WebPIDecoder, IdecDeleter> decoder(WebPIDecode(nullptr, 0, &config));
        if (!decoder)
            throw Error(kOutOfResourcesMessage);
        VP8StatusCode status = VP8_STATUS_SUSPENDED;
        for (std::size_t at = 0; at < frame_.fragment.size && status == VP8_STATUS_SUSPENDED;) {
            throwIfStopped(control_);
            // libwebp reads a lossless header again from its start on every step of input until
            // it has all of it (megabytes of it, step after step): it gets it whole at once.
            const std::size_t step = at == 0 ? std::max(kDecodeStep, headerBytes_) : kDecodeStep;
            at += std::min(step, frame_.fragment.size - at);
            status = WebPIUpdate(decoder.get(), frame_.fragment.bytes, at);
        }
        if (status == VP8_STATUS_OK)
            return;
        if (status == VP8_STATUS_OUT_OF_MEMORY)
            throw Error(kOutOfResourcesMessage);
        int lastRow = 0;
        // Data that ends early in a whole file tells a size wrong: damage, not a cut.
        if (!cutShort_)
            throw Error(statusText(VP8_STATUS_BITSTREAM_ERROR));
        if (status != VP8_STATUS_SUSPENDED ||
            !WebPIDecGetRGB(decoder.get(), &lastRow, nullptr, nullptr, nullptr))
            throw Error(statusText(status));
        warnings_.add("the file ends before the picture does");
        const std::size_t decoded = stride * static_cast<std::size_t>(std::max(lastRow, 0));
        std::fill(pixels_.begin() + static_cast<std::ptrdiff_t>(decoded), pixels_.end(), 0xFF);
    }

    int boxWidth_ = 0;
    int boxHeight_ = 0;
    std::vector<std::uint8_t> file_;
    // The file holds less than its container says.
    bool cutShort_ = false;
    std::unique_ptr<WebPDemuxer, DemuxDeleter> demuxer_;
    WebPIterator frame_{};
    Placement place_;
    // The bytes of the frame up to the first pixel of its lossless stream, where it has one.
    std::size_t headerBytes_ = 0;
    // 4 where the frame has transparency, laid over white as its rows are read.
    int frameBytesPerPixel_ = 3;
    int rowsRead_ = 0;
    HeaderSegments segments_;
    std::optional<std::string> xmp_;
};

} // namespace

bool isWebp(std::span<const std::uint8_t> head)
{
    return head.size() >= kRiffHeader && std::memcmp(head.data(), "RIFF", 4) == 0 &&
           std::memcmp(head.data() + 8, "WEBP", 4) == 0;
}

std::unique_ptr<PictureReader> openWebp(const SourceFile &source, const DecodeControl &control)
{
    return std::make_unique<WebpReader>(source, control);
}

std::unique_ptr<PictureReader>
openWebpForBox(const SourceFile &source, const DecodeControl &control, int boxWidth, int boxHeight)
{
    return std::make_unique<WebpReader>(source, control, boxWidth, boxHeight);
}

} // namespace quorvant
