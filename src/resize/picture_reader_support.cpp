// SPDX-License-Identifier: GPL-3.0-or-later
#include "picture_reader_support.h"

#include "base/error.h"
#include "memory_budget.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string_view>
#include <utility>

namespace quorvant {

namespace {

// The size is given so that both NULs count: the literal alone would end at the first one.
constexpr std::string_view kExifName{"Exif\0\0", 6};

} // namespace

void throwIfStopped(const DecodeControl &control)
{
    if (control.stop.stop_requested())
        throw StopRequested();
}

std::size_t pictureBytes(long long width, long long height, int bytesPerPixel)
{
    // Each side is checked alone first, so the product is at most kMaxSourcePixels squared and
    // cannot overflow long long.
    if (width <= 0 || height <= 0 || width > kMaxSourcePixels || height > kMaxSourcePixels ||
        width * height > kMaxSourcePixels)
        throw Error(kOutOfResourcesMessage);
    // For example, 4000 x 3000 at 3 bytes gives 36000000.
    return static_cast<std::size_t>(width * height) * static_cast<std::size_t>(bytesPerPixel);
}

// A control without a budget of its own draws on the process-wide one.
BudgetHold::BudgetHold(const DecodeControl &control)
    : budget_(control.budget ? *control.budget : MemoryBudget::process()), stop_(control.stop)
{
}

BudgetHold::~BudgetHold()
{
    if (held_ > 0)
        budget_.release(held_);
}

void BudgetHold::take(std::size_t bytes)
{
    // Refused at once when what the hold would have in all passes the whole budget: waiting
    // for room that its own part keeps taken would never end.
    if (bytes > std::numeric_limits<std::size_t>::max() - held_ || held_ + bytes > budget_.limit())
        throw Error(kOutOfResourcesMessage);
    // held_ grows only after acquire returns, so a throw from it leaves nothing for the destructor
    // to release.
    budget_.acquire(bytes, stop_);
    held_ += bytes;
}

void ReaderWarnings::add(const std::string &text)
{
    // When warnings are fatal, every warning throws. Otherwise only the first is kept and later
    // ones are dropped.
    if (fatal_)
        throw Error(prefix_ + text);
    if (first_.empty())
        first_ = prefix_ + text;
}

void ReaderWarnings::note(const std::string &text)
{
    if (first_.empty())
        first_ = prefix_ + text;
}

void compositeOverWhite(const std::uint8_t *rgba, std::uint8_t *rgb, std::size_t pixels)
{
    for (std::size_t i = 0; i < pixels; ++i, rgba += 4, rgb += 3) {
        const unsigned alpha = rgba[3];
        // Alpha 0 gives white and 255 the colour itself. The +127 rounds: colour 0 at alpha 128
        // gives (0 + 32385 + 127) / 255 = 127.
        const unsigned white = 255 * (255 - alpha);
        for (int c = 0; c < 3; ++c)
            rgb[c] = static_cast<std::uint8_t>((rgba[c] * alpha + white + 127) / 255);
    }
}

void takeExifBlock(HeaderSegments &segments, std::span<const std::uint8_t> block)
{
    const bool named = block.size() >= kExifName.size() &&
                       std::memcmp(block.data(), kExifName.data(), kExifName.size()) == 0;
    segments.takeExif(named ? block.subspan(kExifName.size()) : block);
}

void clearExifOrientation(std::vector<std::uint8_t> &tiff)
{
    constexpr std::uint32_t kOrientationTag = 0x0112;
    constexpr std::uint32_t kShortType = 3;
    // The block must begin "II" (little-endian) or "MM" (big-endian). Anything else is left
    // untouched.
    if (tiff.size() < 8 || tiff[0] != tiff[1] || (tiff[0] != 'I' && tiff[0] != 'M'))
        return;
    const bool bigEndian = tiff[0] == 'M';
    auto u16 = [&](std::size_t at) -> std::uint32_t {
        return bigEndian ? std::uint32_t{tiff[at]} << 8 | tiff[at + 1]
                         : std::uint32_t{tiff[at + 1]} << 8 | tiff[at];
    };
    auto u32 = [&](std::size_t at) -> std::uint32_t {
        return bigEndian ? u16(at) << 16 | u16(at + 2) : u16(at + 2) << 16 | u16(at);
    };
    const std::size_t ifd = u32(4);
    // The IFD offset must leave room for its two-byte entry count. The subtraction cannot wrap
    // because the size is at least 8.
    if (ifd > tiff.size() - 2)
        return;
    const std::uint32_t entries = u16(ifd);
    for (std::uint32_t i = 0; i < entries; ++i) {
        // Each entry is 12 bytes: tag, type, a four-byte count and a four-byte value, whose first
        // two bytes hold a SHORT.
        const std::size_t entry = ifd + 2 + std::size_t{i} * 12;
        if (entry > tiff.size() - 12)
            return;
        if (u16(entry) != kOrientationTag)
            continue;
        if (u16(entry + 2) == kShortType) {
            // Writes 1 in the block's byte order. An orientation of another type is left as it is,
            // and the search ends at the first orientation tag.
            tiff[entry + 8] = bigEndian ? 0 : 1;
            tiff[entry + 9] = bigEndian ? 1 : 0;
        }
        return;
    }
}

std::vector<std::uint8_t> HeldPictureReader::takeIccProfile()
{
    return std::exchange(iccProfile_, {});
}

MetadataBlocks HeldPictureReader::takeMetadata()
{
    return std::exchange(metadata_, {});
}

int HeldPictureReader::readRows(std::uint8_t *const *rows, int rowCount)
{
    throwIfStopped(control_);
    const std::size_t stride = static_cast<std::size_t>(width_) * 3;
    // Rows are copied from nextRow_ on. Once all are read, the count is 0.
    const int count = std::min(rowCount, height_ - nextRow_);
    for (int i = 0; i < count; ++i)
        std::memcpy(rows[i], pixels_.data() + stride * static_cast<std::size_t>(nextRow_ + i),
                    stride);
    nextRow_ += count;
    if (nextRow_ == height_)
        pixels_ = {}; // given back before the writer finishes
    return count;
}

} // namespace quorvant
