#pragma once

#include "picture_rows.h"
#include "picture_writer.h"
#include "sizing/target_size.h"

#include <cstddef>
#include <optional>
#include <string_view>

namespace quorvant {

// How a picture is brought to its target size.
enum class ScalingFilter {
    Nearest, // each target pixel is one source pixel: exact, and as fast as the codec
};

// Brings a decoded picture to its target size, as it is shown.
class Scaler
{
public:
    virtual ~Scaler() = default;
    // Bytes it holds besides the reader's rows and the writer's, taken from the budget beside
    // the decode.
    virtual std::size_t memoryNeeded(int orientation, PixelSize target) const = 0;
    // Reads every row of a started decode and writes the picture turned by `orientation` (Exif,
    // 1 to 8) at `target`, top to bottom. Errors of the decode or the writer propagate as they
    // come.
    virtual void scale(PictureRows &rows, int orientation, PixelSize target,
                       PictureWriter &writer) const = 0;
};

const Scaler &scalerFor(ScalingFilter filter);
// The filter a user names ("nearest"); none for a name no scaler has.
std::optional<ScalingFilter> scalingFilterNamed(std::string_view name);

} // namespace quorvant
