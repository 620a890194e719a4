// SPDX-License-Identifier: GPL-3.0-or-later
#include "webp_reader.h"

#include "error.h"
#include "picture_reader_support.h"
#include "source_file.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>
#include <webp/decode.h>
#include <webp/demux.h>

namespace quorvant {

namespace {

// The RIFF header: "RIFF", the size of what follows, "WEBP".
constexpr std::size_t kRiffHeader = 12;
// Input handed to the decoder at a time, the stop looked at between: a few milliseconds' work.
constexpr std::size_t kDecodeStep = 64 * 1024;
// libwebp's own tables and the rows it keeps besides the picture, at most.
constexpr std::size_t kDecoderTables = 1 << 20;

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

class WebpReader final : public HeldPictureReader
{
public:
    // With a box, a still picture much larger than it is decoded at a smaller size that still
    // fills it (libwebp scales while it decodes).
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

    void start(std::size_t alongside) override
    {
        throwIfStopped(control_);
        if (!WebPDemuxGetFrame(demuxer_.get(), 1, &frame_))
            throw Error("WebP error: the file ends before the picture does");
        if (frame_.num_frames > 1)
            warnings_.note("an animation: only its first frame is resized");
        const std::size_t canvasBytes = pictureBytes(facts_.width, facts_.height, 3);
        const std::size_t frameBytes = pictureBytes(frame_.width, frame_.height, 4);
        // A lossless picture is decoded into a picture of its own (4 bytes a pixel) first.
        hold_.take(canvasBytes + 2 * frameBytes + kDecoderTables + alongside);
        width_ = facts_.width;
        height_ = facts_.height;
        const bool wholeCanvas = frame_.x_offset == 0 && frame_.y_offset == 0 &&
                                 frame_.width == width_ && frame_.height == height_;
        if (wholeCanvas && boxWidth_ > 0 && boxHeight_ > 0 && frame_.num_frames <= 1)
            chooseScaledSize();
        if (wholeCanvas && !frame_.has_alpha) {
            pixels_.resize(pictureBytes(width_, height_, 3));
            decodeFrame(MODE_RGB, pixels_.data(), 3);
            return;
        }
        if (wholeCanvas) {
            std::vector<std::uint8_t> rgba(pictureBytes(width_, height_, 4));
            decodeFrame(MODE_RGBA, rgba.data(), 4);
            pixels_.resize(pictureBytes(width_, height_, 3));
            compositeOverWhite(rgba.data(), pixels_.data(),
                               static_cast<std::size_t>(width_) *
                                   static_cast<std::size_t>(height_));
            return;
        }
        std::vector<std::uint8_t> rgba(frameBytes);
        decodeFrame(MODE_RGBA, rgba.data(), 4);
        // What the first frame does not cover is clear, and so white.
        pixels_.assign(canvasBytes, 0xFF);
        const std::size_t frameRow = static_cast<std::size_t>(frame_.width);
        for (int y = 0; y < frame_.height; ++y) {
            std::uint8_t *into =
                pixels_.data() + (static_cast<std::size_t>(frame_.y_offset + y) * width_ +
                                  static_cast<std::size_t>(frame_.x_offset)) *
                                     3;
            compositeOverWhite(rgba.data() + frameRow * 4 * static_cast<std::size_t>(y), into,
                               frameRow);
        }
    }

private:
    // The smallest size of the picture's shape that still fills the box.
    void chooseScaledSize()
    {
        const double scale = std::max(static_cast<double>(boxWidth_) / width_,
                                      static_cast<double>(boxHeight_) / height_);
        if (scale >= 1)
            return;
        width_ = std::clamp(static_cast<int>(std::ceil(width_ * scale)), 1, width_);
        height_ = std::clamp(static_cast<int>(std::ceil(height_ * scale)), 1, height_);
        scaled_ = true;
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

    // Decodes the first frame into `into`, a step of input at a time so that a stop is seen.
    // A frame cut short keeps the rows that came, the rest white, with a warning.
    void decodeFrame(WEBP_CSP_MODE mode, std::uint8_t *into, int bytesPerPixel)
    {
        WebPDecoderConfig config;
        if (!WebPInitDecoderConfig(&config))
            throw Error("WebP error: the library does not match its headers");
        // The frame's size, or the scaled size of a picture decoded for a box.
        const int outWidth = scaled_ ? width_ : frame_.width;
        const int outHeight = scaled_ ? height_ : frame_.height;
        if (scaled_) {
            config.options.use_scaling = 1;
            config.options.scaled_width = outWidth;
            config.options.scaled_height = outHeight;
        }
        const std::size_t stride = static_cast<std::size_t>(outWidth) * bytesPerPixel;
        const std::size_t size = stride * static_cast<std::size_t>(outHeight);
        config.output.colorspace = mode;
        config.output.is_external_memory = 1;
        config.output.u.RGBA.rgba = into;
        config.output.u.RGBA.stride = static_cast<int>(stride);
        config.output.u.RGBA.size = size;
        std::unique_ptr<WebPIDecoder, IdecDeleter> decoder(WebPIDecode(nullptr, 0, &config));
        if (!decoder)
            throw Error(kOutOfResourcesMessage);
        VP8StatusCode status = VP8_STATUS_SUSPENDED;
        for (std::size_t at = 0; at < frame_.fragment.size && status == VP8_STATUS_SUSPENDED;) {
            throwIfStopped(control_);
            const std::size_t step = std::min(kDecodeStep, frame_.fragment.size - at);
            status = WebPIAppend(decoder.get(), frame_.fragment.bytes + at, step);
            at += step;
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
        std::fill(into + decoded, into + size, 0xFF);
    }

    int boxWidth_ = 0;
    int boxHeight_ = 0;
    bool scaled_ = false;
    std::vector<std::uint8_t> file_;
    // The file holds less than its container says.
    bool cutShort_ = false;
    std::unique_ptr<WebPDemuxer, DemuxDeleter> demuxer_;
    WebPIterator frame_{};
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
