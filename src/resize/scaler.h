// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/target_size.h"
#include "picture_rows.h"
#include "picture_writer.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace quorvant {

// How a picture is brought to its target size.
enum class ScalingFilter {
    Nearest, // each target pixel is one source pixel: exact, and as fast as the codec
    Lanczos, // each target pixel a weighted mean of its neighbourhood: smooth, for photos
};

// What a scaler asks of the reader and the budget for one picture.
struct ScalerNeeds
{
    RowRequest rows{};
    // Bytes it holds besides the reader's rows and the writer's, taken from the budget beside
    // the decode.
    std::size_t memory = 0;
};

// Brings a decoded picture to its target size, as it is shown.
class Scaler
{
public:
    virtual ~Scaler() = default;
    // For a picture of `stored` size (as stored), shown turned by `orientation`, at `target`.
    virtual ScalerNeeds needsFor(PixelSize stored, int orientation, PixelSize target) const = 0;
    // Reads every row of a started decode (of whatever size and layout the reader gave) and writes
    // the picture turned by `orientation` (Exif, 1 to 8) at `target`, top to bottom. Errors of the
    // decode or the writer propagate as they come.
    virtual void scale(PictureRows &rows, int orientation, PixelSize target,
                       PictureWriter &writer) const = 0;
};

// One scaler as the program offers it: a row of the table in scalers.cpp, from which the command
// line's --filter (its values, help and error) and the window's choice of scaling are made.
struct ScalerRow
{
    ScalingFilter filter;
    // The word the command line takes for it: "nearest".
    std::string_view word;
    // What the window's choice shows: "Nearest neighbour".
    std::string_view label;
    // What --help says of it, after its word: "takes each pixel from one source pixel, ...".
    std::string_view help;
    const Scaler &(*scaler)();
};

// Every scaler, in the order the command line's help and the window's choice list them. The
// window remembers its choice by its place in this order, so a new scaler goes at the end.
std::span<const ScalerRow> scalerRows();

const Scaler &scalerFor(ScalingFilter filter);
// The filter a user names by its word ("nearest", "lanczos"); none for a word no scaler has.
std::optional<ScalingFilter> scalingFilterNamed(std::string_view word);

} // namespace quorvant
