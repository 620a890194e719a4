// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/target_size.h"

#include <string>

namespace quorvant {

// What the window's inputs say about the size of a run's photos, as they hold it when the run
// starts: the Size page's texts and mode, and the Output page's two size choices.
struct SizeChoices
{
    bool pixels = false;      // Pixel mode: pnlNewDimPix is the one enabled
    std::string width;        // the pixel edits' texts
    std::string height;       // (in Percent mode, the size of the single preview, or "0")
    std::string widthPercent; // the percentages' texts
    std::string heightPercent;
    bool multiple = false;     // a multiple selection
    bool fitWithin = false;    // "Fit within the width and height" (Pixel mode only)
    bool neverEnlarge = false; // "Never enlarge"
};

// The rule that sizes every photo of the run, each text read once. Pixel mode takes the pixel
// edits as a size, or with fitWithin as a box. Percent mode takes the pixel edits too (they hold
// the preview's size at the percentages) unless each photo must be sized from its own size: in
// a multiple selection, and for a photo that is never to be enlarged.
TargetRule targetRuleOf(const SizeChoices &choices);

} // namespace quorvant
