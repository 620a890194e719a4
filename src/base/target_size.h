// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace quorvant {

struct PixelSize
{
    int width = 0;
    int height = 0;
    friend bool operator==(const PixelSize &, const PixelSize &) = default;
};

// Error messages of the target size.
inline constexpr std::string_view kTooSmallMessage = "Image size too small to process";

// No target raster of more pixels than this could be made; the window never asks for more than
// 5000 x 5000, but a script may.
inline constexpr long long kMaxTargetPixels = 1'000'000'000LL;

// How a run sizes each of its photos: a rule decided once, where the user stated it, and applied
// to every photo as it is shown (a photo turned on its side by its orientation has its sides
// swapped) once its header has been read. A rule holds numbers, never text.
class TargetRule
{
public:
    // Every photo at the same width and height.
    static TargetRule exact(int width, int height);
    // Each photo at the two percentages of its own size, each side rounded up as the percent
    // rule rounds (ScaleByPercent); a side past MaxTargetSize is refused with "Image size too
    // large to process". With `shrinkOnly` a percentage past 100 counts as 100.
    static TargetRule percent(int widthPercent, int heightPercent, bool shrinkOnly = false);
    // Each photo fitted within the box (fitWithin). With `shrinkOnly` a photo that already fits
    // keeps its own size rather than being enlarged.
    static TargetRule fit(PixelSize box, bool shrinkOnly = false);
    // What the user stated is no size: every photo fails with `message`, after its header has
    // been read as for any other rule.
    static TargetRule refused(std::string message);

    // The size of a photo shown at `shown`. Throws Error with the message for the user: a side
    // of 0 or less is "Image size too small to process" (the width is looked at first), a raster
    // of more than kMaxTargetPixels "Out of system resources".
    PixelSize sizeFor(PixelSize shown) const;

private:
    enum class Kind { Exact, Percent, Fit, Refused };

    TargetRule(Kind kind, PixelSize numbers, bool shrinkOnly = false, std::string message = {})
        : kind_(kind), numbers_(numbers), shrinkOnly_(shrinkOnly), message_(std::move(message))
    {
    }

    Kind kind_;
    PixelSize numbers_; // the size, the two percentages, or the box
    bool shrinkOnly_ = false;
    std::string message_; // Refused
};

// What the two pixel sizes stand for.
enum class PixelSizesAre {
    Exact,         // every photo at that size
    Box,           // a box each photo is fitted within, keeping its shape (TargetRule::fit)
    BoxShrinkOnly, // the same, a photo that fits already keeping its own size
};

// The two texts of the pixel edits, read as the window reads them, each once: the width first,
// and a width that is already too small decides before the height is read. A text that is no
// integer gives a rule that refuses every photo with "'<text>' is not a valid integer value". A
// box with a side the edits would refuse (0 or less, or past MaxTargetSize) is taken as an exact
// size instead, and refused or made as that size is.
TargetRule targetRuleFromTexts(std::string_view widthText, std::string_view heightText,
                               PixelSizesAre sizes = PixelSizesAre::Exact);

// The largest size of a `photo`'s shape within a box of `box` (both sides at least 1): the side
// that meets the box takes its size, the other its share rounded up, in exact integer
// arithmetic, so the result never leaves the box and never has a side of 0.
PixelSize fitWithin(PixelSize photo, PixelSize box);

} // namespace quorvant
