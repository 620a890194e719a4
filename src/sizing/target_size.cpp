/*
 * Builds the functions that turn each photo's JPEG header into the width and height texts a resize
 * aims at: by two percentages of the shown size, by two fixed texts, or by fitting into a box.
 * Each factory copies its arguments into a lambda, so the result does not depend on the caller's
 * variables, and the header is read only when the lambda runs. fitWithin keeps the photo's shape
 * with exact integer arithmetic and rounds the derived side up.
 */
#include "target_size.h"

#include "resize/error.h"
#include "sizing/dimension_math.h"
#include "sizing/limits.h"

#include <string>

namespace quorvant {

TargetSizeFor targetSizeByPercent(int widthPercent, int heightPercent)
{
    return [widthPercent, heightPercent](const JpegHeader &source) {
        const auto width = ScaleByPercent(source.displayedWidth(), widthPercent);
        const auto height = ScaleByPercent(source.displayedHeight(), heightPercent);
        // The error escapes the returned function, so whoever calls it for a photo gets the
        // refusal.
        if (width > MaxTargetSize || height > MaxTargetSize)
            throw Error(std::string(kTooLargeMessage));
        return TargetTexts{std::to_string(width), std::to_string(height)};
    };
}

TargetSizeFor targetSizeByTexts(TargetTexts texts)
{
    return [texts = std::move(texts)](const JpegHeader &) { return texts; };
}

namespace {

long long ceilDiv(long long a, long long b)
{
    // Rounds up for a non-negative a and a positive b: 7 and 2 give (7 + 1) / 2 = 4.
    return (a + b - 1) / b;
}

} // namespace

PixelSize fitWithin(PixelSize photo, PixelSize box)
{
    const long long w0 = photo.width, h0 = photo.height, w = box.width, h = box.height;
    // Cross-multiplied rather than divided: comparing the two aspect ratios exactly.
    if (w0 * h >= h0 * w)
        return {box.width, static_cast<int>(ceilDiv(h0 * w, w0))};
    return {static_cast<int>(ceilDiv(w0 * h, h0)), box.height};
}

TargetSizeFor targetSizeToFit(PixelSize box, bool shrinkOnly)
{
    return [box, shrinkOnly](const JpegHeader &source) {
        const PixelSize shown{source.displayedWidth(), source.displayedHeight()};
        // A header without a picture: left for the engine to refuse as too small.
        if (shown.width <= 0 || shown.height <= 0)
            return TargetTexts{"0", "0"};
        const bool fits = shown.width <= box.width && shown.height <= box.height;
        // Without shrinkOnly, or for a photo too big for the box, fitWithin also enlarges small
        // photos until one side meets the box.
        const PixelSize size = shrinkOnly && fits ? shown : fitWithin(shown, box);
        return TargetTexts{std::to_string(size.width), std::to_string(size.height)};
    };
}

} // namespace quorvant
