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

void streamNearest(JpegDecoder &decoder, int targetWidth, int targetHeight, TargetRowSink &sink)
{
    // The rows as they come out: the file's size, or less when the decode is scaled.
    const int sourceWidth = decoder.outputWidth();
    const RowSampler sampler(decoder.layout(), decoder.palette(), sourceWidth, targetWidth);
    const std::vector<int> sourceRowOf = nearestIndices(decoder.outputHeight(), targetHeight);

    const int sourceBatch = std::max(decoder.preferredRowBatch(), 8);
    const std::size_t sourceStride =
        static_cast<std::size_t>(sourceWidth) * static_cast<std::size_t>(decoder.bytesPerPixel());
    std::vector<std::uint8_t> sourceRows(sourceStride * static_cast<std::size_t>(sourceBatch));
    std::vector<std::uint8_t *> sourcePointers(static_cast<std::size_t>(sourceBatch));
    for (int i = 0; i < sourceBatch; ++i)
        sourcePointers[static_cast<std::size_t>(i)] = sourceRows.data() + sourceStride * i;

    const std::size_t targetStride = static_cast<std::size_t>(std::max(targetWidth, 0)) * 3;
    int nextTarget = 0;
    int sourceRow = 0;
    while (nextTarget < targetHeight) {
        const int got = decoder.readRows(sourcePointers.data(), sourceBatch);
        if (got == 0)
            break;
        sink.batchDecoded();
        for (int i = 0; i < got; ++i, ++sourceRow) {
            const std::uint8_t *row = sourcePointers[static_cast<std::size_t>(i)];
            const std::uint8_t *sampled = nullptr;
            while (nextTarget < targetHeight &&
                   sourceRowOf[static_cast<std::size_t>(nextTarget)] == sourceRow) {
                std::uint8_t *target = sink.nextRow();
                if (sampled)
                    std::copy_n(sampled, targetStride, target); // an enlarged row repeats
                else
                    sampler.sample(row, target);
                sink.rowDone();
                sampled = target;
                ++nextTarget;
            }
        }
    }
    // Rows below the last one sampled still have to be read before the codec can finish.
    while (decoder.readRows(sourcePointers.data(), sourceBatch) > 0)
        sink.batchDecoded();
}

} // namespace quorvant
