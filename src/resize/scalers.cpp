// SPDX-License-Identifier: GPL-3.0-or-later
#include "scaler.h"

#include "lanczos.h"
#include "nearest.h"

namespace quorvant {

namespace {

// One row per scaler. A new scaler is one file and one row here.
constexpr ScalerRow kScalers[] = {
    {ScalingFilter::Nearest, "nearest", "Nearest neighbour",
     "takes each pixel from one source pixel, exact and reproducible byte for byte, for pixel "
     "art",
     nearestScaler},
    {ScalingFilter::Lanczos, "lanczos", "Smooth",
     "(Lanczos3) weighs each pixel's neighbourhood, smooth and free of jagged edges and moire, "
     "for photos",
     lanczosScaler},
};

} // namespace

std::span<const ScalerRow> scalerRows()
{
    // The span points into the static table, so it stays valid for the whole program and keeps the
    // table's order.
    return kScalers;
}

// The first row whose filter matches gives the scaler; a filter with no row falls back to nearest
// neighbour, so a caller always gets a scaler.
const Scaler &scalerFor(ScalingFilter filter)
{
    for (const ScalerRow &row : kScalers) {
        if (row.filter == filter)
            return row.scaler();
    }
    return nearestScaler();
}

// Words are compared exactly, case and all: "nearest" finds its filter, while "Nearest" or "
// nearest" gives none.
std::optional<ScalingFilter> scalingFilterNamed(std::string_view word)
{
    for (const ScalerRow &row : kScalers) {
        if (row.word == word)
            return row.filter;
    }
    return std::nullopt;
}

} // namespace quorvant
