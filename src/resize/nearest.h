#pragma once

#include "jpeg_codec.h"

#include <cstdint>
#include <span>
#include <vector>

namespace quorvant {

// Nearest-neighbour sampling of one axis: for each target index, the source index whose pixel
// centre lies nearest to the target pixel's centre, mapped evenly across the whole source.
// Shrinking drops source pixels, enlarging repeats them; no two are ever averaged.
std::vector<int> nearestIndices(int sourceSize, int targetSize);

// Samples decoded source rows into target rows of 3-byte RGB.
class RowSampler
{
public:
    RowSampler(DecodedLayout layout, std::span<const std::uint8_t> palette, int sourceWidth,
               int targetWidth);
    void sample(const std::uint8_t *source, std::uint8_t *targetRgb) const;

private:
    DecodedLayout layout_;
    std::uint8_t palette_[256] = {};
    std::vector<int> offsets_; // byte offset in the source row of each target pixel
};

} // namespace quorvant
