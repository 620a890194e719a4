#pragma once

#include "jpeg_codec.h"

#include <cstddef>
#include <cstdint>
#include <stop_token>
#include <string>

namespace quorvant {

// What encoding within a size limit needs beside the decode: the target raster, kept so that
// the photo is decoded once however often it is encoded, and the bytes of two attempts (the
// best that fitted and the one under way), each at most the limit. 0 without a limit.
std::size_t sizeLimitMemory(int width, int height, std::uint64_t maxBytes);

// Decodes the rest of a started decoder into the target raster (turned by `orientation`), then
// writes to `fd` the output at the highest quality from 1 to `settings.quality` whose bytes fit
// in `maxBytes`, found by bisection on encodes into memory. Assumes the bytes shrink with the
// quality, as they do for the codec's scaled tables. When not even quality 1 fits, writes that
// and returns a warning saying so; with `strict`, throws it as Error instead. Returns "" when
// the output fits.
std::string encodeWithinLimit(JpegDecoder &decoder, int orientation, int width, int height,
                              EncodeSettings settings, std::uint64_t maxBytes, bool strict, int fd,
                              const std::stop_token &stop);

} // namespace quorvant
