#pragma once

#include "jpeg_codec.h"

#include <functional>
#include <string>
#include <string_view>

namespace quorvant {

class OutputFile;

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

// Scales the whole picture of `source` to the target size by nearest neighbour and writes it
// to `output` as a JFIF file at quality 90 (progressive exactly when the source had several
// scans). Every failure throws Error with the message for the user; a failure never leaves a
// file at `output` that was not there before, nor changes one that was.
void ResizeImage(const std::string &source, const std::string &output, std::string_view widthText,
                 std::string_view heightText);
void ResizeImage(const std::string &source, const std::string &output,
                 const TargetSizeFor &targetSize);

// As ResizeImage, but stops short of putting the result under `output`: the caller publishes
// the returned file when it chooses (the batch run commits in list order).
OutputFile ResizeToPendingFile(const std::string &source, const std::string &output,
                               const TargetSizeFor &targetSize);

} // namespace quorvant
