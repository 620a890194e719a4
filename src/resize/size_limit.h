// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/target_size.h"
#include "jpeg_codec.h"
#include "picture_writer.h"

#include <cstddef>
#include <cstdint>
#include <stop_token>
#include <string>
#include <vector>

namespace quorvant {

// What encoding within a size limit needs beside the decode: the target raster, kept so that
// the photo is decoded and scaled once however often it is encoded, and the bytes of two
// attempts (the best that fitted and the one under way), each at most the limit. 0 without a
// limit.
std::size_t sizeLimitMemory(int width, int height, std::uint64_t maxBytes);

// A picture kept whole, as a scaler writes it: 3-byte RGB rows, top to bottom.
class PictureRaster final : public PictureWriter
{
public:
    explicit PictureRaster(PixelSize size);
    void writeRows(const std::uint8_t *const *rows, int rowCount) override;
    void finish() override {}

    PixelSize size() const { return size_; }
    const std::uint8_t *row(int y) const;

private:
    PixelSize size_;
    std::size_t stride_;
    int rowsWritten_ = 0;
    std::vector<std::uint8_t> pixels_;
};

// Writes to `fd` the picture at the highest quality from 1 to `settings.quality` whose bytes
// fit in `maxBytes`, found by bisection on encodes into memory. Assumes the bytes shrink with
// the quality, as they do for the codec's scaled tables. When not even quality 1 fits, writes
// that and returns a warning saying so; with `strict`, throws it as Error instead. Returns ""
// when the output fits.
std::string encodeWithinLimit(const PictureRaster &raster, EncodeSettings settings,
                              std::uint64_t maxBytes, bool strict, int fd,
                              const std::stop_token &stop);

} // namespace quorvant
