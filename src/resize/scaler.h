// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "picture_rows.h"
#include "picture_writer.h"
#include "sizing/target_size.h"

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

// One scaler as a user chooses it: the name the command line takes and the label the window's
// list shows.
struct ScalerRow
{
    ScalingFilter filter;
    std::string_view name;
    std::string_view label;
    const Scaler &(*scaler)();
};

// Every scaler, in the order of the table (scalers.cpp). The window remembers its choice by its
// place in this order, so a new scaler goes at the end.
std::span<const ScalerRow> scalerRows();

const Scaler &scalerFor(ScalingFilter filter);
// The filter a user names ("nearest", "lanczos"); none for a name no scaler has.
std::optional<ScalingFilter> scalingFilterNamed(std::string_view name);

} // namespace quorvant
