// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "metadata_blocks.h"
#include <cstddef>

#include <cstdint>
#include <span>
#include <vector>

namespace quorvant {

// What a decode keeps of the marker segments before the first scan, fed one segment at a time
// (what follows each segment's length): the orientation of the first Exif segment, and the
// chunks of an ICC colour profile. Everything else in them (camera, GPS, dates) is dropped, so
// an output never carries it.
class HeaderSegments
{
public:
    // An APP1 segment. The first one that begins "Exif\0\0" decides the orientation.
    void takeApp1(std::span<const std::uint8_t> payload);
    // An Exif block as other containers hold it, the TIFF structure alone: taken as a JPEG's
    // Exif segment would be. A block larger than an output keeps (kMaxExifBytes) still tells
    // the orientation, at the cost of reading IFD0; only its being there is kept.
    void takeExif(std::span<const std::uint8_t> tiff);
    // An APP13 segment: Photoshop's resources, kept for the metadata when asked for.
    void takeApp13(std::span<const std::uint8_t> payload);
    // The first Exif (unless too large: MetadataBlocks::exifTooLarge) and the first XMP
    // segment, as readers take them, and the Photoshop segments, which readers join (at most
    // kMaxPhotoshopBytes of them), are kept for takeMetadata(). May throw std::bad_alloc.
    void keepMetadata() { keepMetadata_ = true; }
    MetadataBlocks takeMetadata() { return std::move(metadata_); }

    // An APP2 segment. "ICC_PROFILE\0" chunks are kept, each at most once: a chunk that breaks
    // the sequence drops the profile at once, so a file of repeated chunks costs nothing more.
    // May throw std::bad_alloc.
    void takeApp2(std::span<const std::uint8_t> payload);

    // 1 to 8 as the Exif segment tells it; 1 without one, or for one that tells no value in
    // 1 to 8 or cannot be read.
    int orientation() const { return orientation_; }
    // The profile: its chunks in sequence order, joined. Empty without one, and when the chunks
    // do not make one (a chunk missing, sequence numbers out of range, counts that disagree).
    std::vector<std::uint8_t> iccProfile() const;
    // Bytes of profile chunks kept so far.
    std::size_t iccBytes() const { return iccBytes_; }

    static constexpr std::size_t kMaxPhotoshopBytes = 4 << 20;

private:
    void dropIcc();

    bool keepMetadata_ = false;
    MetadataBlocks metadata_;
    bool sawExif_ = false;
    int orientation_ = 1;
    bool iccBroken_ = false;
    int iccCount_ = 0;                                 // chunks the profile says it has
    std::vector<std::vector<std::uint8_t>> iccChunks_; // by sequence number, from 1
    std::vector<bool> iccSeen_;
    std::size_t iccBytes_ = 0;
};

} // namespace quorvant
