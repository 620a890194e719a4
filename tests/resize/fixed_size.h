#pragma once

// The target size most engine tests want: every photo at the same two texts, whatever its own
// size.

#include "resize/resize_image.h"

#include <string>

namespace quorvant::test {

inline TargetSizeFor fixedSize(std::string width, std::string height)
{
    return [texts = TargetTexts{std::move(width), std::move(height)}](const JpegHeader &) {
        return texts;
    };
}

inline TargetSizeFor fixedSize(int width, int height)
{
    return fixedSize(std::to_string(width), std::to_string(height));
}

} // namespace quorvant::test
