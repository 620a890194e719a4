// SPDX-License-Identifier: GPL-3.0-or-later
#include "size_choices.h"

#include "sizing/dimension_rules.h"

namespace quorvant {

TargetRule targetRuleOf(const SizeChoices &choices)
{
    // Percent mode with a multiple selection or "Never enlarge" sizes each photo by the
    // percentages; a single photo in Percent mode without it falls through to the pixel texts.
    if (!choices.pixels && (choices.multiple || choices.neverEnlarge))
        return TargetRule::percent(spinEditValue(choices.widthPercent),
                                   spinEditValue(choices.heightPercent), choices.neverEnlarge);
    // A box only in Pixel mode with fitWithin, shrink-only when neverEnlarge is set too; every
    // other case reaching here takes the texts as an exact size.
    const PixelSizesAre sizes = !(choices.pixels && choices.fitWithin) ? PixelSizesAre::Exact
                                : choices.neverEnlarge ? PixelSizesAre::BoxShrinkOnly
                                                       : PixelSizesAre::Box;
    return targetRuleFromTexts(choices.width, choices.height, sizes);
}

} // namespace quorvant
