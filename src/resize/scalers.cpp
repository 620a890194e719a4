// SPDX-License-Identifier: GPL-3.0-or-later
#include "scaler.h"

#include "lanczos.h"
#include "nearest.h"

namespace quorvant {

namespace {

// One row per scaler. A new scaler is one file and one row here.
const ScalerRow kScalers[] = {
    {ScalingFilter::Nearest, "nearest", "Nearest neighbour", nearestScaler},
    {ScalingFilter::Lanczos, "lanczos", "Smooth", lanczosScaler},
};

} // namespace

std::span<const ScalerRow> scalerRows()
{
    return kScalers;
}

const Scaler &scalerFor(ScalingFilter filter)
{
    for (const ScalerRow &row : kScalers) {
        if (row.filter == filter)
            return row.scaler();
    }
    return nearestScaler();
}

std::optional<ScalingFilter> scalingFilterNamed(std::string_view name)
{
    for (const ScalerRow &row : kScalers) {
        if (row.name == name)
            return row.filter;
    }
    return std::nullopt;
}

} // namespace quorvant
