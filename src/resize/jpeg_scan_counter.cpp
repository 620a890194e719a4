// SPDX-License-Identifier: GPL-3.0-or-later
#include "jpeg_scan_counter.h"

#include <algorithm>
#include <cstring>

namespace quorvant {

namespace {

constexpr std::uint8_t kSoi = 0xD8, kEoi = 0xD9, kSos = 0xDA, kTem = 0x01;

bool isRestart(std::uint8_t code)
{
    return code >= 0xD0 && code <= 0xD7;
}

} // namespace

// A marker's code decides what follows. The end-of-image marker stops counting for good. Codes
// that carry no length (start of image, TEM, restarts) go back to hunting for 0xFF. Any other code
// reads a two-byte length. A scan is counted at its SOS code, before its header is read.
void ScanCounter::onMarker(std::uint8_t code)
{
    if (code == kEoi) {
        state_ = State::Done;
    } else if (code == kSoi || code == kTem || isRestart(code)) {
        state_ = State::BetweenSegments; // markers without a length
    } else {
        marker_ = code;
        state_ = State::LengthHigh;
        if (code == kSos)
            ++scans_;
    }
}

// The header of an SOS segment is followed by entropy-coded data, where a 0xFF is read
// differently. Any other segment is followed directly by the next marker.
void ScanCounter::endOfSegment()
{
    state_ = marker_ == kSos ? State::EntropyData : State::BetweenSegments;
}

// Bytes may arrive split anywhere, even between a 0xFF and its code or between the two length
// bytes. All progress lives in state_, marker_ and remaining_, so each call resumes where the last
// one stopped.
void ScanCounter::feed(const std::uint8_t *bytes, std::size_t size)
{
    const std::uint8_t *p = bytes;
    const std::uint8_t *const end = bytes + size;
    while (p < end) {
        switch (state_) {
        case State::Done:
            return;
        case State::BetweenSegments:
        case State::EntropyData: {
            // Entropy-coded data holds a 0xFF only before a stuffed zero, a restart or a marker.
            const void *ff = std::memchr(p, 0xFF, static_cast<std::size_t>(end - p));
            if (!ff)
                return;
            p = static_cast<const std::uint8_t *>(ff) + 1;
            state_ = state_ == State::EntropyData ? State::EntropyFF : State::MarkerCode;
            break;
        }
        case State::EntropyFF: {
            const std::uint8_t code = *p++;
            // 0xFF 0x00 is a stuffed data byte, and 0xFF followed by a restart code stays in the
            // scan. A further 0xFF is fill and keeps EntropyFF for the next byte. Anything else is
            // a marker that ends the scan.
            if (code == 0x00 || isRestart(code))
                state_ = State::EntropyData;
            else if (code != 0xFF)
                onMarker(code);
            break;
        }
        case State::MarkerCode: {
            const std::uint8_t code = *p++;
            // A 0xFF followed by 0x00 outside a scan is no marker, so the search goes on.
            if (code == 0x00)
                state_ = State::BetweenSegments;
            else if (code != 0xFF) // 0xFF fill bytes may come before a marker code
                onMarker(code);
            break;
        }
        case State::LengthHigh:
            remaining_ = std::size_t{*p++} << 8;
            state_ = State::LengthLow;
            break;
        case State::LengthLow:
            remaining_ |= *p++;
            // The length counts its own two bytes.
            remaining_ = remaining_ >= 2 ? remaining_ - 2 : 0;
            if (remaining_ == 0)
                endOfSegment();
            else
                state_ = State::SegmentBody;
            break;
        case State::SegmentBody: {
            // A body longer than this chunk is finished by later calls through remaining_.
            const std::size_t skip = std::min(remaining_, static_cast<std::size_t>(end - p));
            p += skip;
            remaining_ -= skip;
            if (remaining_ == 0)
                endOfSegment();
            break;
        }
        }
    }
}

} // namespace quorvant
