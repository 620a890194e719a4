// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/target_size.h"
#include "jpeg_codec.h"
#include "metadata.h"
#include "output_file.h"
#include "scaler.h"

#include <cstdint>
#include <stop_token>
#include <string>
#include <string_view>

namespace quorvant {

class MemoryBudget;

// What to do where an output's path is taken already.
enum class ExistingOutputs {
    Replace, // the file there is replaced without a question
    Keep,    // the photo is skipped, and what is there stays
    Number,  // the photo goes under the first free "name (k).ext", and what is there stays
};

// How a run treats its photos, beyond their size: one struct, read where it is used.
struct ResizeSettings
{
    // The encoder's quality, 1 to 100.
    int quality = 90;
    // What outputs keep of their sources' Exif, XMP and IPTC.
    MetadataToKeep metadata = MetadataToKeep::None;
    // Photos are resized as stored, not as their Exif orientation shows them.
    bool ignoreOrientation = false;
    // How pictures are brought to their size.
    ScalingFilter filter = ScalingFilter::Nearest;
    // A photo the codec had to patch up (data made up or skipped), or whose metadata cannot be
    // kept, fails with what went wrong (nothing written for it) instead of being written with a
    // warning.
    bool strict = false;
    // Nothing already at an output path is replaced with Keep: that photo is skipped (not even
    // decoded when its output was there before the run) and the run goes on. The clash check then
    // leaves those outputs out, since they replace nothing.
    ExistingOutputs existing = ExistingOutputs::Replace;
    // A run goes on past a photo that fails, writing every photo it can, and reports each
    // failure at its end. Without it the run ends at the first failure, as the window's does.
    bool keepGoing = false;
    // How outputs are named (output_names.h): empty, each takes its source's file name; else a
    // pattern of {name}, {ext}, {width}, {height} and {n}.
    std::string names{};
    // Each output gets its source's modification and access times.
    bool keepDates = false;
    // The most bytes an output may take, 0 for no limit: the highest quality up to `quality`
    // whose output fits is used (size_limit.h).
    std::uint64_t maxBytes = 0;
    // Photos decoded and encoded at once; outputs are committed in list order all the same.
    int jobs = 1;
    // Where decode memory comes from; nullptr: the process's budget, shared by every job.
    MemoryBudget *budget = nullptr;
};

// A resized photo waiting to be put under its name.
struct PendingOutput
{
    OutputFile file;
    // What the codec said it made up or skipped while decoding, and what metadata could not be
    // kept; empty for a sound photo.
    std::string warning;
};

// Scales the whole picture of `source` to the size `target` gives it, by nearest neighbour, and
// writes it to `output` as a JFIF file at the settings' quality (progressive exactly when the
// source had several scans). The picture is the one the photo shows: the stored one turned by
// its Exif orientation (the target size names the shown width and height), unless the settings
// ask for it as stored. The output carries the source's colour profile, unchanged, and the
// metadata the settings keep; nothing else. The output gets the source's permission bits (the
// owner may always write it), limited by the umask. Every failure throws Error with the message
// for the user; a failure never leaves a file at `output` that was not there before, nor changes
// one that was. A request through `stop` ends it within milliseconds with StopRequested.
void resizePhoto(const std::string &source, const std::string &output, const TargetRule &target,
                 const ResizeSettings &settings = {}, std::stop_token stop = {});

// The same with the size as the two texts of the window's pixel edits (targetRuleFromTexts).
void ResizeImage(const std::string &source, const std::string &output, std::string_view widthText,
                 std::string_view heightText);

// As resizePhoto, but stops short of putting the result under `output`: the caller publishes
// the returned file when it chooses (a run commits in list order).
PendingOutput resizeToPendingFile(const std::string &source, const std::string &output,
                                  const TargetRule &target, const ResizeSettings &settings = {},
                                  std::stop_token stop = {});

} // namespace quorvant
