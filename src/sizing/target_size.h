#pragma once

#include "resize/resize_image.h"

namespace quorvant {

// Each photo at the two percentages of its own size as it is shown (a photo turned on its side
// by its orientation has its sides swapped), each side rounded up as the percent rule
// rounds (ScaleByPercent). A side past MaxTargetSize is refused with "Image size too large to
// process"; a side of 0 is left for the engine to refuse as too small.
TargetSizeFor TargetSizeByPercent(int widthPercent, int heightPercent);

// Every photo at the same two texts, as typed.
TargetSizeFor TargetSizeByTexts(TargetTexts texts);

} // namespace quorvant
