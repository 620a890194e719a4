// SPDX-License-Identifier: GPL-3.0-or-later
#include "jpeg_reader.h"

#include "source_file.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <optional>

#include <jpeglib.h>

#include <jerror.h>
#include <unistd.h>

namespace quorvant {

namespace {

class JpegReader final : public PictureReader
{
public:
    JpegReader(const SourceFile &source, const DecodeControl &control)
        : source_(source), control_(control)
    {
        // An empty file has no header to read: it opens, and the codec refuses it when it
        // comes to decoding, after the target size has been looked at.
        if (source.empty())
            return;
        decoder_.emplace(source, control);
        const JpegHeader &header = decoder_->header();
        facts_ = {.width = header.width,
                  .height = header.height,
                  .orientation = header.orientation,
                  .progressive = header.multipleScans};
    }

    const PictureFacts &facts() const override { return facts_; }
    std::vector<std::uint8_t> takeIccProfile() override
    {
        return decoder_ ? decoder_->takeIccProfile() : std::vector<std::uint8_t>{};
    }
    MetadataBlocks takeMetadata() override
    {
        return decoder_ ? decoder_->takeMetadata() : MetadataBlocks{};
    }
    void start(std::size_t alongside) override { startFor(alongside, {}); }
    void startFor(std::size_t alongside, const RowRequest &request) override
    {
        if (!decoder_)
            decoder_.emplace(source_, control_);
        decoder_->start(
            DecodeOptions{.scaleDenom = request.scaleDenom, .quantizeGray = !request.exactGray},
            alongside);
    }
    void finish() override { decoder_->finish(); }
    std::string warning() const override { return decoder_ ? decoder_->warning() : ""; }

    int outputWidth() const override { return decoder_->outputWidth(); }
    int outputHeight() const override { return decoder_->outputHeight(); }
    DecodedLayout layout() const override { return decoder_->layout(); }
    int bytesPerPixel() const override { return decoder_->bytesPerPixel(); }
    std::span<const std::uint8_t> palette() const override { return decoder_->palette(); }
    int readRows(std::uint8_t *const *rows, int rowCount) override
    {
        return decoder_->readRows(rows, rowCount);
    }
    int preferredRowBatch() const override { return decoder_->preferredRowBatch(); }

private:
    const SourceFile &source_;
    DecodeControl control_;
    std::optional<JpegDecoder> decoder_;
    PictureFacts facts_;
};

// The codec refuses such a file at its first two bytes too, with this same error. Refused
// before anything else reads it (the metadata reader, a read ahead of the codec), so that a
// sparse file's gigabytes of hole are never gone through.
void refuseWithoutStartMarker(const SourceFile &source)
{
    constexpr std::uint8_t kStartOfImage = 0xD8;
    std::uint8_t start[2] = {};
    ssize_t n;
    do {
        n = ::pread(source.fd(), start, sizeof start, 0);
    } while (n < 0 && errno == EINTR);
    // A shorter file, or one that cannot be read, fails in the codec as it always has.
    if (n != static_cast<ssize_t>(sizeof start) || (start[0] == 0xFF && start[1] == kStartOfImage))
        return;
    throwJpegError(JERR_NO_SOI, {start[0], start[1]});
}

} // namespace

std::unique_ptr<PictureReader> openJpeg(const SourceFile &source, const DecodeControl &control)
{
    refuseWithoutStartMarker(source);
    return std::make_unique<JpegReader>(source, control);
}

} // namespace quorvant
