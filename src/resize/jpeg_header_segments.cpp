// SPDX-License-Identifier: GPL-3.0-or-later
#include "jpeg_header_segments.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>

namespace quorvant {

namespace {

// The lengths are given explicitly so that each name includes its trailing NUL bytes.
constexpr std::string_view kExifName{"Exif\0\0", 6};
constexpr std::string_view kIccName{"ICC_PROFILE\0", 12};
constexpr std::string_view kXmpName{"http://ns.adobe.com/xap/1.0/\0", 29};
constexpr std::string_view kPhotoshopName{"Photoshop 3.0\0", 14};
// The name, then the chunk's sequence number (from 1) and the number of chunks.
constexpr std::size_t kIccHeader = kIccName.size() + 2;
// The Exif orientation tag, the TIFF SHORT type, and the size of an IFD entry: tag, type, count
// and value field.
constexpr std::uint16_t kOrientationTag = 0x0112;
constexpr std::uint16_t kShortType = 3;
constexpr std::size_t kIfdEntry = 12;

bool beginsWith(std::span<const std::uint8_t> bytes, std::string_view name)
{
    return bytes.size() >= name.size() && std::memcmp(bytes.data(), name.data(), name.size()) == 0;
}

// The TIFF structure inside an Exif segment, read in its own byte order. Offsets count from the
// TIFF header; anything past the end of the segment reads as nothing.
class Tiff
{
public:
    explicit Tiff(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    // "II" is little-endian and "MM" big-endian; the TIFF magic number 42 must follow at offset 2.
    bool readByteOrder()
    {
        if (beginsWith(bytes_, "II"))
            bigEndian_ = false;
        else if (beginsWith(bytes_, "MM"))
            bigEndian_ = true;
        else
            return false;
        return u16(2) == 42;
    }

    std::optional<std::uint32_t> u16(std::size_t at) const
    {
        // Written so that neither at nor at + 2 can overflow past the span's size.
        if (at > bytes_.size() || bytes_.size() - at < 2)
            return std::nullopt;
        const std::uint32_t a = bytes_[at], b = bytes_[at + 1];
        return bigEndian_ ? a << 8 | b : b << 8 | a;
    }

    std::optional<std::uint32_t> u32(std::size_t at) const
    {
        const auto first = u16(at), second = u16(at + 2);
        if (!first || !second)
            return std::nullopt;
        return bigEndian_ ? *first << 16 | *second : *second << 16 | *first;
    }

private:
    std::span<const std::uint8_t> bytes_;
    bool bigEndian_ = false;
};

// The orientation in IFD0 of an Exif block: the tag's first SHORT value, or nothing.
std::optional<std::uint32_t> exifOrientation(std::span<const std::uint8_t> block)
{
    Tiff tiff(block);
    if (!tiff.readByteOrder())
        return std::nullopt;
    // Offset 4 of the TIFF header holds the offset of IFD0.
    const auto ifd = tiff.u32(4);
    const auto entries = ifd ? tiff.u16(*ifd) : std::nullopt;
    if (!entries)
        return std::nullopt;
    for (std::uint32_t i = 0; i < *entries; ++i) {
        // Example: IFD0 at offset 8 puts entry 3 at 8 + 2 + 3 x 12 = 46.
        const std::size_t entry = std::size_t{*ifd} + 2 + i * kIfdEntry;
        const auto tag = tiff.u16(entry);
        if (!tag)
            return std::nullopt; // the directory runs past the segment
        if (*tag != kOrientationTag)
            continue;
        const auto type = tiff.u16(entry + 2);
        const auto count = tiff.u32(entry + 4);
        // Only a SHORT with at least one value is accepted; any other form of the tag gives
        // nothing.
        if (type != kShortType || !count || *count < 1)
            return std::nullopt;
        // A single SHORT sits inside the entry's value field, at offset 8, in place of an offset.
        return tiff.u16(entry + 8);
    }
    return std::nullopt;
}

} // namespace

void HeaderSegments::takeApp1(std::span<const std::uint8_t> payload)
{
    // Exif is read even when metadata is not kept, because the orientation comes from it. Only the
    // first XMP block is kept.
    if (beginsWith(payload, kExifName))
        takeExif(payload.subspan(kExifName.size()));
    else if (keepMetadata_ && beginsWith(payload, kXmpName) && !metadata_.xmp)
        metadata_.xmp.emplace(payload.begin() + kXmpName.size(), payload.end());
}

void HeaderSegments::takeExif(std::span<const std::uint8_t> tiff)
{
    // Only the first Exif block counts, for both the metadata and the orientation.
    if (sawExif_)
        return;
    sawExif_ = true;
    if (keepMetadata_) {
        if (tiff.size() > kMaxExifBytes)
            metadata_.exifTooLarge = true;
        else
            metadata_.exif.emplace(tiff.begin(), tiff.end());
    }
    // Read whatever the block's size: IFD0 alone is read, at most 65,535 entries of it.
    const auto value = exifOrientation(tiff);
    // A missing or out-of-range value, e.g. 0 or 9, gives 1.
    orientation_ = value && *value >= 1 && *value <= 8 ? static_cast<int>(*value) : 1;
}

void HeaderSegments::takeApp13(std::span<const std::uint8_t> payload)
{
    // Past the bound a segment is passed over whole, as if the file had none.
    if (!keepMetadata_ || metadata_.photoshop.size() + payload.size() > kMaxPhotoshopBytes ||
        !beginsWith(payload, kPhotoshopName))
        return;
    metadata_.photoshop.insert(metadata_.photoshop.end(), payload.begin() + kPhotoshopName.size(),
                               payload.end());
}

void HeaderSegments::takeApp2(std::span<const std::uint8_t> payload)
{
    if (iccBroken_ || !beginsWith(payload, kIccName))
        return;
    if (payload.size() < kIccHeader)
        return dropIcc();
    const int sequence = payload[kIccName.size()];
    const int count = payload[kIccName.size() + 1];
    // The first chunk fixes the chunk count. Any later chunk that disagrees, lies outside
    // 1..count, or repeats a sequence number drops the whole profile. A count of 0 always drops
    // it.
    if (iccCount_ == 0 && count > 0) {
        iccCount_ = count;
        iccChunks_.resize(static_cast<std::size_t>(count));
        iccSeen_.resize(static_cast<std::size_t>(count));
    }
    if (count != iccCount_ || sequence < 1 || sequence > count ||
        iccSeen_[static_cast<std::size_t>(sequence - 1)])
        return dropIcc();
    const auto data = payload.subspan(kIccHeader);
    iccChunks_[static_cast<std::size_t>(sequence - 1)].assign(data.begin(), data.end());
    iccSeen_[static_cast<std::size_t>(sequence - 1)] = true;
    iccBytes_ += data.size();
}

std::vector<std::uint8_t> HeaderSegments::iccProfile() const
{
    // A profile is returned only when every chunk arrived. It is joined in sequence order,
    // whatever order the chunks had in the file.
    if (iccBroken_ || iccBytes_ == 0 || !std::ranges::all_of(iccSeen_, [](bool b) { return b; }))
        return {};
    std::vector<std::uint8_t> profile;
    profile.reserve(iccBytes_);
    for (const auto &chunk : iccChunks_)
        profile.insert(profile.end(), chunk.begin(), chunk.end());
    return profile;
}

void HeaderSegments::dropIcc()
{
    // Once broken, the profile stays dropped: takeApp2 ignores every later APP2 segment.
    iccBroken_ = true;
    iccChunks_ = {};
    iccSeen_ = {};
    iccBytes_ = 0;
}

} // namespace quorvant
