// SPDX-License-Identifier: GPL-3.0-or-later
#include "target_size.h"

#include "base/dimension_math.h"
#include "base/error.h"
#include "base/limits.h"
#include "base/parse_integer.h"

#include <algorithm>

namespace quorvant {

namespace {

// Rounds up only for a >= 0 and b > 0, as in fitWithin: (7 + 2 - 1) / 2 = 4.
long long ceilDiv(long long a, long long b)
{
    return (a + b - 1) / b;
}

// Every rule ends here: a size the engine can make a raster of.
PixelSize checked(long long width, long long height)
{
    // Width is tested first, so a width of 0 reports too small whatever the height; 40000 x 30000
    // is 1.2e9 pixels and is refused.
    if (width <= 0 || height <= 0)
        throw Error(std::string(kTooSmallMessage));
    if (width * height > kMaxTargetPixels)
        throw Error(kOutOfResourcesMessage);
    return {static_cast<int>(width), static_cast<int>(height)};
}

} // namespace

TargetRule TargetRule::exact(int width, int height)
{
    return TargetRule(Kind::Exact, {width, height});
}

TargetRule TargetRule::percent(int widthPercent, int heightPercent, bool shrinkOnly)
{
    // At most its own size: 100 % is the photo's size exactly.
    if (shrinkOnly) {
        // Only percentages above 100 are lowered; smaller ones stand.
        widthPercent = std::min(widthPercent, 100);
        heightPercent = std::min(heightPercent, 100);
    }
    return TargetRule(Kind::Percent, {widthPercent, heightPercent});
}

TargetRule TargetRule::fit(PixelSize box, bool shrinkOnly)
{
    return TargetRule(Kind::Fit, box, shrinkOnly);
}

TargetRule TargetRule::refused(std::string message)
{
    return TargetRule(Kind::Refused, {}, false, std::move(message));
}

PixelSize TargetRule::sizeFor(PixelSize shown) const
{
    // Exact leaves the switch and reaches the final return, which checks its numbers unchanged.
    switch (kind_) {
    case Kind::Exact:
        break;
    case Kind::Percent: {
        // For example, 50 % of a 1001-pixel side is ceil(500.5) = 501.
        const auto width = ScaleByPercent(shown.width, numbers_.width);
        const auto height = ScaleByPercent(shown.height, numbers_.height);
        // This test comes before checked, so a side past 5000 reports too large even when the
        // other side is 0.
        if (width > MaxTargetSize || height > MaxTargetSize)
            throw Error(std::string(kTooLargeMessage));
        return checked(width, height);
    }
    case Kind::Fit: {
        // A header without a picture: too small like any other size of 0.
        if (shown.width <= 0 || shown.height <= 0)
            return checked(0, 0);
        const bool fits = shown.width <= numbers_.width && shown.height <= numbers_.height;
        // A photo of 800 x 600 in a 1000 x 1000 box keeps its size with shrinkOnly, and without it
        // becomes 1000 x 750 through fitWithin.
        const PixelSize size = shrinkOnly_ && fits ? shown : fitWithin(shown, numbers_);
        return checked(size.width, size.height);
    }
    case Kind::Refused:
        throw Error(message_);
    }
    return checked(numbers_.width, numbers_.height);
}

TargetRule targetRuleFromTexts(std::string_view widthText, std::string_view heightText,
                               PixelSizesAre sizes)
{
    const std::optional<std::int32_t> width = tryParseInteger(widthText);
    if (!width)
        return TargetRule::refused(notAnIntegerMessage(widthText));
    // A width of 0 or less gives a height of 0, so the height text is never read, not even to
    // refuse it as no integer.
    if (*width <= 0)
        return TargetRule::exact(*width, 0);
    const std::optional<std::int32_t> height = tryParseInteger(heightText);
    if (!height)
        return TargetRule::refused(notAnIntegerMessage(heightText));
    const bool box = sizes != PixelSizesAre::Exact;
    // Only when both sides are 1 to 5000 is a box used; a 6000 x 4000 box becomes an exact size
    // and is limited only by kMaxTargetPixels.
    if (box && *height > 0 && *width <= MaxTargetSize && *height <= MaxTargetSize)
        return TargetRule::fit({*width, *height}, sizes == PixelSizesAre::BoxShrinkOnly);
    return TargetRule::exact(*width, *height);
}

PixelSize fitWithin(PixelSize photo, PixelSize box)
{
    // For a 4000 x 3000 photo in a 1000 x 1000 box, 4000*1000 >= 3000*1000, so the width meets the
    // box and the height is ceil(3000000 / 4000) = 750; a 3 x 1 photo in 10 x 10 gets height
    // ceil(10 / 3) = 4.
    const long long w0 = photo.width, h0 = photo.height, w = box.width, h = box.height;
    // Cross-multiplied rather than divided: comparing the two aspect ratios exactly.
    if (w0 * h >= h0 * w)
        return {box.width, static_cast<int>(ceilDiv(h0 * w, w0))};
    // Otherwise the photo is relatively taller: the height meets the box and the width takes its
    // share, rounded up.
    return {static_cast<int>(ceilDiv(w0 * h, h0)), box.height};
}

} // namespace quorvant
