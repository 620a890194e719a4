#include "target_size.h"

#include "resize/error.h"
#include "sizing/dimension_math.h"
#include "sizing/limits.h"

#include <string>

namespace quorvant {

TargetSizeFor TargetSizeByPercent(int widthPercent, int heightPercent)
{
    return [widthPercent, heightPercent](const JpegHeader &source) {
        const auto width = ScaleByPercent(source.displayedWidth(), widthPercent);
        const auto height = ScaleByPercent(source.displayedHeight(), heightPercent);
        if (width > MaxTargetSize || height > MaxTargetSize)
            throw Error(std::string(kTooLargeMessage));
        return TargetTexts{std::to_string(width), std::to_string(height)};
    };
}

TargetSizeFor TargetSizeByTexts(TargetTexts texts)
{
    return [texts = std::move(texts)](const JpegHeader &) { return texts; };
}

} // namespace quorvant
