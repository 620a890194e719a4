#include "nearest.h"

#include <algorithm>

namespace quorvant {

std::vector<int> nearestIndices(int sourceSize, int targetSize)
{
    std::vector<int> indices(static_cast<std::size_t>(std::max(targetSize, 0)));
    const long long s = sourceSize;
    const long long t = targetSize;
    for (long long d = 0; d < t; ++d)
        indices[static_cast<std::size_t>(d)] = static_cast<int>(((2 * d + 1) * s) / (2 * t));
    return indices;
}

RowSampler::RowSampler(DecodedLayout layout, std::span<const std::uint8_t> palette,
                       int sourceWidth, int targetWidth)
    : layout_(layout)
{
    std::copy_n(palette.begin(), std::min<std::size_t>(palette.size(), 256), palette_);
    const int bytesPerPixel = layout == DecodedLayout::Rgb ? 3 : layout == DecodedLayout::Cmyk ? 4 : 1;
    offsets_ = nearestIndices(sourceWidth, targetWidth);
    for (int &x : offsets_)
        x *= bytesPerPixel;
}

void RowSampler::sample(const std::uint8_t *source, std::uint8_t *target) const
{
    switch (layout_) {
    case DecodedLayout::Rgb:
        for (int offset : offsets_) {
            const std::uint8_t *p = source + offset;
            target[0] = p[0];
            target[1] = p[1];
            target[2] = p[2];
            target += 3;
        }
        break;
    case DecodedLayout::Palette:
        for (int offset : offsets_) {
            const std::uint8_t gray = palette_[source[offset]];
            target[0] = gray;
            target[1] = gray;
            target[2] = gray;
            target += 3;
        }
        break;
    case DecodedLayout::Cmyk:
        // Adobe writes CMYK inverted: a stored value is 255 - ink, so colour = stored * K / 255.
        for (int offset : offsets_) {
            const std::uint8_t *p = source + offset;
            const unsigned k = p[3];
            target[0] = static_cast<std::uint8_t>((p[0] * k + 127) / 255);
            target[1] = static_cast<std::uint8_t>((p[1] * k + 127) / 255);
            target[2] = static_cast<std::uint8_t>((p[2] * k + 127) / 255);
            target += 3;
        }
        break;
    }
}

} // namespace quorvant
