// SPDX-License-Identifier: GPL-3.0-or-later
#include "size_limit.h"

#include "base/error.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include <unistd.h>

namespace quorvant {

namespace {

// Chunks of the output buffer the codec writes at once, which an attempt may hold past its
// share before it is cut off.
constexpr std::size_t kWriteChunk = 256 * 1024;
// Room for headers, metadata and a colour profile beside the pixels' share of an output.
constexpr std::size_t kOutputOverhead = 1 << 20;

std::size_t rasterBytes(int width, int height)
{
    return static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3;
}

void encodeRaster(JpegEncoder &encoder, const PictureRaster &raster)
{
    constexpr int kRows = 16;
    const int height = raster.size().height;
    const std::uint8_t *rows[kRows];
    for (int y = 0; y < height; y += kRows) {
        const int count = std::min(kRows, height - y);
        for (int i = 0; i < count; ++i)
            rows[i] = raster.row(y + i);
        encoder.writeRows(rows, count);
    }
    encoder.finish();
}

void writeAllTo(int fd, const std::vector<std::uint8_t> &bytes)
{
    const std::uint8_t *data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw Error(systemErrorText(n < 0 ? errno : ENOSPC));
        data += n;
        left -= static_cast<std::size_t>(n);
    }
}

} // namespace

std::size_t sizeLimitMemory(int width, int height, std::uint64_t maxBytes)
{
    if (maxBytes == 0)
        return 0;
    const std::size_t raster = rasterBytes(width, height);
    // An attempt's bytes never pass the limit, nor (for any limit) what an output of this size
    // can take.
    const std::size_t attempt =
        static_cast<std::size_t>(std::min<std::uint64_t>(maxBytes, raster + kOutputOverhead)) +
        kWriteChunk;
    return raster + 2 * attempt;
}

PictureRaster::PictureRaster(PixelSize size)
    : size_(size), stride_(rasterBytes(size.width, 1)),
      pixels_(rasterBytes(size.width, size.height))
{
}

void PictureRaster::writeRows(const std::uint8_t *const *rows, int rowCount)
{
    for (int i = 0; i < rowCount && rowsWritten_ < size_.height; ++i, ++rowsWritten_)
        std::memcpy(pixels_.data() + stride_ * static_cast<std::size_t>(rowsWritten_), rows[i],
                    stride_);
}

const std::uint8_t *PictureRaster::row(int y) const
{
    return pixels_.data() + stride_ * static_cast<std::size_t>(y);
}

std::string encodeWithinLimit(const PictureRaster &raster, EncodeSettings settings,
                              std::uint64_t maxBytes, bool strict, int fd,
                              const std::stop_token &stop)
{
    const int width = raster.size().width, height = raster.size().height;
    const std::size_t limit =
        static_cast<std::size_t>(std::min<std::uint64_t>(maxBytes, SIZE_MAX));
    EncodedBytes best{.limit = limit}, attempt{.limit = limit};
    const auto fitsAt = [&](int quality) {
        settings.quality = quality;
        try {
            JpegEncoder encoder(attempt, width, height, settings, stop);
            encodeRaster(encoder, raster);
        } catch (const Error &) {
            if (attempt.pastLimit)
                return false;
            throw;
        }
        std::swap(best, attempt);
        return true;
    };

    // The quality asked for first: most photos fit at once, and then the output is exactly
    // the one made without a limit. Otherwise fits <= answer < fails, narrowed by halves.
    const int asked = std::clamp(settings.quality, 1, 100);
    int fits = 0, fails = asked;
    if (fitsAt(asked))
        fits = asked;
    while (fails - fits > 1) {
        const int middle = (fits + fails) / 2;
        (fitsAt(middle) ? fits : fails) = middle;
    }
    if (fits > 0) {
        writeAllTo(fd, best.bytes);
        return {};
    }

    const std::string warning = "does not fit in " + std::to_string(maxBytes) +
                                " bytes even at quality 1; written at quality 1";
    if (strict)
        throw Error("does not fit in " + std::to_string(maxBytes) + " bytes even at quality 1");
    settings.quality = 1;
    JpegEncoder encoder(fd, width, height, settings, stop);
    encodeRaster(encoder, raster);
    return warning;
}

} // namespace quorvant
