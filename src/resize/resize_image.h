#pragma once

#include "jpeg_codec.h"
#include "metadata.h"
#include "output_file.h"

#include <functional>
#include <stop_token>
#include <string>
#include <string_view>

namespace quorvant {

class MemoryBudget;

// The target size of a resize as the two texts the user typed (or a caller made up).
struct TargetTexts
{
    std::string width;
    std::string height;
};

// Asked once per file, after its header has been read: the window answers with its two pixel
// edits, the command line's percentage with a size of the file's own.
using TargetSizeFor = std::function<TargetTexts(const JpegHeader &source)>;

// Error messages of the target size.
inline constexpr std::string_view kTooSmallMessage = "Image size too small to process";

// How a resize goes about its work, beyond the target size.
struct ResizeOptions
{
    // Where the decode's memory comes from; nullptr: the process's budget.
    MemoryBudget *budget = nullptr;
    // A request ends the resize within milliseconds with StopRequested, writing nothing.
    std::stop_token stop{};
    // A photo the codec had to patch up (data made up or skipped) fails with the codec's words
    // instead of being written with a warning; so does metadata that cannot be kept.
    bool strict = false;
    // The encoder's quality, 1 to 100.
    int quality = 90;
    // What the output keeps of the source's Exif, XMP and IPTC.
    MetadataToKeep metadata = MetadataToKeep::None;
    // The photo is resized as stored, not as its Exif orientation shows it.
    bool ignoreOrientation = false;
};

// A resized photo waiting to be put under its name.
struct PendingOutput
{
    OutputFile file;
    // What the codec said it made up or skipped while decoding, and what metadata could not be
    // kept; empty for a sound photo.
    std::string warning;
};

// Scales the whole picture of `source` to the target size by nearest neighbour and writes it
// to `output` as a JFIF file at the options' quality (progressive exactly when the source had
// several scans). The picture is the one the photo shows: the stored one turned by its Exif
// orientation (the target size names the shown width and height), unless the options ask for
// it as stored. The output carries the source's colour profile, unchanged, and the metadata
// the options keep; nothing else. The output gets the source's permission bits (the owner may
// always write it), limited by the umask. Every failure throws Error with the message for the
// user; a failure never leaves a file at `output` that was not there before, nor changes one
// that was.
void ResizeImage(const std::string &source, const std::string &output, std::string_view widthText,
                 std::string_view heightText);
void ResizeImage(const std::string &source, const std::string &output,
                 const TargetSizeFor &targetSize, const ResizeOptions &options = {});

// As ResizeImage, but stops short of putting the result under `output`: the caller publishes
// the returned file when it chooses (the batch run commits in list order).
PendingOutput resizeToPendingFile(const std::string &source, const std::string &output,
                                  const TargetSizeFor &targetSize,
                                  const ResizeOptions &options = {});

} // namespace quorvant
