// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>

namespace quorvant {

// Counts the scans of a JPEG stream from its bytes, as they are read and before the codec gets
// to them. A file of thousands of empty scans is only a few bytes per scan, so the count runs
// far ahead of the decoding, and such a file is refused before its first pass over the picture.
// Marker segments are skipped by their length (a thumbnail inside an APP1 segment is no scan of
// ours), entropy-coded data up to its next real marker; counting ends at the end-of-image marker.
class ScanCounter
{
public:
    void feed(const std::uint8_t *bytes, std::size_t size);
    int scans() const { return scans_; }

private:
    enum class State {
        BetweenSegments, // looking for 0xFF
        MarkerCode,      // after 0xFF
        LengthHigh,
        LengthLow,
        SegmentBody,
        EntropyData,
        EntropyFF,
        Done,
    };
    void onMarker(std::uint8_t code);
    void endOfSegment();

    State state_ = State::BetweenSegments;
    std::uint8_t marker_ = 0;
    std::size_t remaining_ = 0;
    int scans_ = 0;
};

} // namespace quorvant
