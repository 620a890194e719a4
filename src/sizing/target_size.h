#pragma once

#include "resize/resize_image.h"

namespace quorvant {

// Each photo at the two percentages of its own size as it is shown (a photo turned on its side
// by its orientation has its sides swapped), each side rounded up as the percent rule
// rounds (ScaleByPercent). A side past MaxTargetSize is refused with "Image size too large to
// process"; a side of 0 is left for the engine to refuse as too small.
TargetSizeFor targetSizeByPercent(int widthPercent, int heightPercent);

// Every photo at the same two texts, as typed.
TargetSizeFor targetSizeByTexts(TargetTexts texts);

struct PixelSize
{
    int width = 0;
    int height = 0;
    friend bool operator==(const PixelSize &, const PixelSize &) = default;
};

// The largest size of a `photo`'s shape within a box of `box` (both sides at least 1): the side
// that meets the box takes its size, the other its share rounded up, in exact integer
// arithmetic, so the result never leaves the box and never has a side of 0.
PixelSize fitWithin(PixelSize photo, PixelSize box);

// Each photo, as it is shown, fitted within the box (fitWithin). With `shrinkOnly` a photo that
// already fits keeps its own size rather than being enlarged.
TargetSizeFor targetSizeToFit(PixelSize box, bool shrinkOnly);

} // namespace quorvant
