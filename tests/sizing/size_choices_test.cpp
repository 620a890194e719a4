// SPDX-License-Identifier: GPL-3.0-or-later
// The rule a run sizes its photos by, from what the window's inputs hold as it starts.

#include "base/error.h"
#include "sizing/size_choices.h"

#include "size_by.h"

#include <gtest/gtest.h>

#include <string>

namespace quorvant {
namespace {

using test::sizeBy;

constexpr bool kPixel = true, kPercent = false;
// The choices besides the mode and the texts.
enum : int { kSingle = 0, kMultiple = 1, kFit = 2, kNeverEnlarge = 4 };

struct SizeCase
{
    bool pixels;
    const char *width, *height, *widthPercent, *heightPercent;
    int flags;
    PixelSize photo;
    const char *result;
};

TEST(TargetRuleOf, EachModeAndOutputChoiceSizesAsTheWindowMeansIt)
{
    // clang-format off
    const SizeCase cases[] = {
        // Percent mode: a single photo at the size the pixel edits worked out for it...
        {kPercent, "320", "240", "50", "50", kSingle, {640, 480}, "320x240"},
        // ... but each photo of a multiple selection at the percentages of its own size.
        {kPercent, "0", "0", "50", "25", kMultiple, {640, 480}, "320x120"},
        {kPercent, "0", "0", "abc", "50", kMultiple, {640, 480}, "Image size too small to process"},
        // Never enlarge sizes a single photo from its own size too, at most 100 %.
        {kPercent, "1280", "240", "200", "50", kNeverEnlarge, {640, 480}, "640x240"},
        {kPercent, "0", "0", "150", "150", kMultiple | kNeverEnlarge, {640, 480}, "640x480"},
        // Fit belongs to Pixel mode: in Percent mode it changes nothing.
        {kPercent, "320", "240", "50", "50", kFit, {640, 480}, "320x240"},
        // Pixel mode: every photo at the two sizes, whatever its own; never enlarge needs fit.
        {kPixel, "30", "20", "100", "100", kMultiple, {80, 40}, "30x20"},
        {kPixel, "30", "20", "100", "100", kMultiple | kNeverEnlarge, {10, 6}, "30x20"},
        // Fit: each photo keeps its shape within the box, enlarged unless never enlarged.
        {kPixel, "30", "20", "100", "100", kMultiple | kFit, {80, 40}, "30x15"},
        {kPixel, "30", "20", "100", "100", kMultiple | kFit, {40, 80}, "10x20"},
        {kPixel, "30", "20", "100", "100", kMultiple | kFit, {10, 6}, "30x18"},
        {kPixel, "30", "20", "100", "100", kFit | kNeverEnlarge, {10, 6}, "10x6"},
        {kPixel, "30", "20", "100", "100", kFit | kNeverEnlarge, {80, 40}, "30x15"},
        {kPixel, "5000", "5000", "100", "100", kFit, {80, 40}, "5000x2500"},
        // A box the edits would refuse is read as a size, and refused or made as one is; a
        // width of 0 decides before the height is read.
        {kPixel, "3O", "20", "100", "100", kFit, {80, 40}, "'3O' is not a valid integer value"},
        {kPixel, "30", "", "100", "100", kFit, {80, 40}, "'' is not a valid integer value"},
        {kPixel, "0", "abc", "100", "100", kFit, {80, 40}, "Image size too small to process"},
        {kPixel, "30", "0", "100", "100", kFit, {80, 40}, "Image size too small to process"},
        {kPixel, "5001", "20", "100", "100", kFit, {80, 40}, "5001x20"},
    };
    // clang-format on
    for (const SizeCase &c : cases) {
        const SizeChoices choices{.pixels = c.pixels,
                                  .width = c.width,
                                  .height = c.height,
                                  .widthPercent = c.widthPercent,
                                  .heightPercent = c.heightPercent,
                                  .multiple = (c.flags & kMultiple) != 0,
                                  .fitWithin = (c.flags & kFit) != 0,
                                  .neverEnlarge = (c.flags & kNeverEnlarge) != 0};
        EXPECT_EQ(sizeBy(targetRuleOf(choices), c.photo), c.result)
            << (c.pixels ? "pixel '" : "percent '") << c.width << "' x '" << c.height << "', "
            << c.widthPercent << " % x " << c.heightPercent << " %, flags " << c.flags << ", a "
            << c.photo.width << "x" << c.photo.height << " photo";
    }
}

} // namespace
} // namespace quorvant
