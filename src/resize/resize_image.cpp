// SPDX-License-Identifier: GPL-3.0-or-later
#include "resize_image.h"

#include "base/error.h"
#include "picture_reader.h"
#include "scaler.h"
#include "size_limit.h"
#include "source_file.h"

#include <algorithm>
#include <optional>
#include <vector>

#include <sys/stat.h>

namespace quorvant {

namespace {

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

// How the output is encoded, with the source's metadata that it keeps; `warning` gets what could
// not be kept.
EncodeSettings encodeSettingsFor(const MetadataBlocks &blocks, const PictureFacts &facts,
                                 int width, int height, const ResizeSettings &options,
                                 const std::stop_token &stop, std::string &warning)
{
    EncodeSettings settings{.progressive = facts.progressive, .quality = options.quality};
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
    KeptMetadata kept = keepMetadata(blocks, output, options.budget, stop);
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

} // namespace

PendingOutput resizeToPendingFile(const std::string &source, const std::string &output,
                                  const TargetRule &target, const ResizeSettings &options,
                                  std::stop_token stop)
{
    const SourceFile file(source);
    const std::unique_ptr<PictureReader> reader =
        openPicture(file, {.budget = options.budget,
                           .stop = stop,
                           .warningsFatal = options.strict,
                           .ignoreOrientation = options.ignoreOrientation,
                           .keepColourProfile = true,
                           .keepMetadata = options.metadata != MetadataToKeep::None});
    const PictureFacts &facts = reader->facts();
    const PixelSize size = target.sizeFor({facts.displayedWidth(), facts.displayedHeight()});

    std::string metadataWarning;
    EncodeSettings settings = encodeSettingsFor(reader->takeMetadata(), facts, size.width,
                                                size.height, options, stop, metadataWarning);
    settings.iccProfile = profileForOutput(reader->takeIccProfile());
    const Scaler &scaler = scalerFor(options.filter);
    const ScalerNeeds needs =
        scaler.needsFor({facts.width, facts.height}, facts.orientation, size);
    reader->startFor(JpegEncoder::memoryNeeded(size.width, size.height, facts.progressive) +
                         settings.iccProfile.size() + needs.memory +
                         sizeLimitMemory(size.width, size.height, options.maxBytes),
                     needs.rows);

    // The owner keeps the right to write: a later run must be able to replace the output.
    OutputFile pending(output, file.permissions() | S_IRUSR | S_IWUSR);
    std::string limitWarning;
    if (options.maxBytes > 0) {
        // Scaled once, encoded as often as the limit asks.
        PictureRaster raster(size);
        scaler.scale(*reader, facts.orientation, size, raster);
        reader->finish();
        limitWarning = encodeWithinLimit(raster, settings, options.maxBytes, options.strict,
                                         pending.fd(), stop);
    } else {
        JpegEncoder encoder(pending.fd(), size.width, size.height, settings, stop);
        scaler.scale(*reader, facts.orientation, size, encoder);
        reader->finish();
        encoder.finish();
    }
    pending.sync();
    if (options.keepDates)
        copyFileTimes(file.fd(), pending.fd());
    return {std::move(pending),
            joinedWarnings(joinedWarnings(reader->warning(), metadataWarning), limitWarning)};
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
