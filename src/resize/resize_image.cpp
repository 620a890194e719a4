#include "resize_image.h"

#include "error.h"
#include "nearest.h"
#include "size_limit.h"
#include "source_file.h"

#include <algorithm>
#include <optional>
#include <vector>

#include <sys/stat.h>

namespace quorvant {

namespace {

// Target rows handed to the encoder per call.
constexpr int kTargetRowBatch = 16;

// Gathers target rows into batches for the encoder, so that only a batch is held at a time.
class EncoderSink final : public TargetRowSink
{
public:
    EncoderSink(JpegEncoder &encoder, int targetWidth)
        : encoder_(encoder), rows_(static_cast<std::size_t>(targetWidth) * 3 * kTargetRowBatch),
          pointers_(kTargetRowBatch)
    {
        for (int i = 0; i < kTargetRowBatch; ++i)
            pointers_[static_cast<std::size_t>(i)] =
                rows_.data() + static_cast<std::size_t>(targetWidth) * 3 * i;
    }

    std::uint8_t *nextRow() override { return pointers_[static_cast<std::size_t>(pending_)]; }

    // A flush leaves the slots' contents alone, so the row before the next one stays intact.
    void rowDone() override
    {
        if (++pending_ == kTargetRowBatch)
            flush();
    }

    void flush()
    {
        if (pending_ > 0)
            encoder_.writeRows(pointers_.data(), pending_);
        pending_ = 0;
    }

private:
    JpegEncoder &encoder_;
    std::vector<std::uint8_t> rows_;
    std::vector<std::uint8_t *> pointers_;
    int pending_ = 0;
};

// Outputs hold RGB, whatever the source held: a profile of gray or CMYK data would describe
// colours the output does not have (a viewer would refuse it or misread the pixels), so only a
// profile of RGB data goes along.
std::vector<std::uint8_t> profileForOutput(std::vector<std::uint8_t> profile)
{
    constexpr std::size_t kColourSpace = 16; // the data colour space in the profile's header
    constexpr std::string_view kRgb = "RGB ";
    if (profile.size() < kColourSpace + kRgb.size() ||
        !std::equal(kRgb.begin(), kRgb.end(), profile.begin() + kColourSpace))
        return {};
    return profile;
}

std::size_t rasterBytes(int width, int height)
{
    return static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3;
}

// A turned photo's target rows come out of the decoder in no useful order (a sideways turn
// makes them of its columns): they are gathered in a raster of the target's size, never one of
// the source's, and encoded once the decode is done.
void encodeTurned(JpegDecoder &decoder, int orientation, int width, int height,
                  JpegEncoder &encoder)
{
    std::vector<std::uint8_t> raster(rasterBytes(width, height));
    sampleTurned(decoder, orientation, width, height, raster.data());
    decoder.finish();
    const std::size_t stride = static_cast<std::size_t>(width) * 3;
    std::uint8_t *rows[kTargetRowBatch];
    for (int y = 0; y < height; y += kTargetRowBatch) {
        const int count = std::min(kTargetRowBatch, height - y);
        for (int i = 0; i < count; ++i)
            rows[i] = raster.data() + stride * static_cast<std::size_t>(y + i);
        encoder.writeRows(rows, count);
    }
}

// How the output is encoded, with the source's metadata that it keeps; `warning` gets what could
// not be kept.
EncodeSettings encodeSettingsFor(const SourceFile &file, const JpegHeader &header, int width,
                                 int height, const ResizeSettings &options,
                                 const std::stop_token &stop, std::string &warning)
{
    EncodeSettings settings{.progressive = header.multipleScans, .quality = options.quality};
    if (options.metadata == MetadataToKeep::None)
        return settings;
    const OutputDescription output{
        .width = width,
        .height = height,
        // The output's pixels are written as the photo is shown, so no turn is left to tell;
        // or they are kept as stored, and the source's own orientation still holds.
        .orientation = options.ignoreOrientation ? std::nullopt : std::optional<int>(1),
        .keepGps = options.metadata == MetadataToKeep::All,
    };
    KeptMetadata kept = keepMetadata(file, output, options.budget, stop);
    if (!kept.warning.empty() && options.strict)
        throw Error(kept.warning);
    settings.markers = std::move(kept.segments);
    warning = std::move(kept.warning);
    return settings;
}

std::string joinedWarnings(std::string first, const std::string &second)
{
    if (first.empty() || second.empty())
        return first + second;
    return first + "; " + second;
}

// The one pass of an output without a size limit: rows go to the encoder as they are sampled.
void encodeStreamed(JpegDecoder &decoder, int orientation, int width, int height,
                    const EncodeSettings &settings, int fd, const std::stop_token &stop)
{
    JpegEncoder encoder(fd, width, height, settings, stop);
    if (keepsRowOrder(orientation)) {
        EncoderSink sink(encoder, width);
        streamNearest(decoder, width, height, sink, orientation == 2);
        sink.flush();
        decoder.finish();
    } else {
        encodeTurned(decoder, orientation, width, height, encoder);
    }
    encoder.finish();
}

} // namespace

PendingOutput resizeToPendingFile(const std::string &source, const std::string &output,
                                  const TargetRule &target, const ResizeSettings &options,
                                  std::stop_token stop)
{
    const SourceFile file(source);
    const DecodeControl control{.budget = options.budget,
                                .stop = stop,
                                .warningsFatal = options.strict,
                                .ignoreOrientation = options.ignoreOrientation,
                                .keepColourProfile = true};
    // An empty file loads without a header; the codec refuses it when it comes to decoding.
    std::optional<JpegDecoder> decoder;
    if (!file.empty())
        decoder.emplace(file, control);
    const JpegHeader header = decoder ? decoder->header() : JpegHeader{};

    const auto [width, height] =
        target.sizeFor({header.displayedWidth(), header.displayedHeight()});
    std::string metadataWarning;
    EncodeSettings settings =
        encodeSettingsFor(file, header, width, height, options, stop, metadataWarning);

    if (!decoder)
        decoder.emplace(file, control);
    const int orientation = header.orientation;
    settings.iccProfile = profileForOutput(decoder->takeIccProfile());
    const std::size_t raster = options.maxBytes > 0
                                   ? sizeLimitMemory(width, height, options.maxBytes)
                                   : (keepsRowOrder(orientation) ? 0 : rasterBytes(width, height));
    decoder->start(JpegEncoder::memoryNeeded(width, height, header.multipleScans) +
                   settings.iccProfile.size() + raster);

    // The owner keeps the right to write: a later run must be able to replace the output.
    OutputFile pending(output, file.permissions() | S_IRUSR | S_IWUSR);
    std::string limitWarning;
    if (options.maxBytes > 0)
        limitWarning = encodeWithinLimit(*decoder, orientation, width, height, settings,
                                         options.maxBytes, options.strict, pending.fd(), stop);
    else
        encodeStreamed(*decoder, orientation, width, height, settings, pending.fd(), stop);
    pending.sync();
    if (options.keepDates)
        copyFileTimes(file.fd(), pending.fd());
    return {std::move(pending),
            joinedWarnings(joinedWarnings(decoder->warning(), metadataWarning), limitWarning)};
}

void resizePhoto(const std::string &source, const std::string &output, const TargetRule &target,
                 const ResizeSettings &settings, std::stop_token stop)
{
    resizeToPendingFile(source, output, target, settings, std::move(stop)).file.publish();
}

void ResizeImage(const std::string &source, const std::string &output, std::string_view widthText,
                 std::string_view heightText)
{
    resizePhoto(source, output, targetRuleFromTexts(widthText, heightText));
}

} // namespace quorvant
