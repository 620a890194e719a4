// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <span>

namespace quorvant {

// How the decoder hands out its rows.
enum class DecodedLayout {
    Rgb,     // 3 bytes per pixel, red, green, blue
    Palette, // 1 byte per pixel, an index into palette()
    Cmyk,    // 4 bytes per pixel, Adobe-style inverted C, M, Y, K
    Gray,    // 1 byte per pixel, the decoded gray itself
};

// How a scaler would like its rows decoded. A wish: a reader that cannot grant it hands out its
// rows at full size and in its usual layout, and the scaler takes what comes.
struct RowRequest
{
    // Rows at 1/scaleDenom of the stored size, rounded up (1, 2, 4 or 8), where the format can
    // shrink while decoding at less cost than a full decode.
    int scaleDenom = 1;
    // Gray pictures as their own 256 levels, not quantised to a palette: a filter that averages
    // pixels would average the dither's noise too.
    bool exactGray = false;
};

// The rows of a started decode, top to bottom, as a scaler reads them.
class PictureRows
{
public:
    virtual ~PictureRows() = default;
    // The size of the rows handed out: the picture's, or less when its decode is scaled.
    virtual int outputWidth() const = 0;
    virtual int outputHeight() const = 0;
    virtual DecodedLayout layout() const = 0;
    virtual int bytesPerPixel() const = 0;
    // Gray value of each palette index (Palette layout only).
    virtual std::span<const std::uint8_t> palette() const = 0;
    // Decodes up to rowCount further rows into `rows`; returns how many came (0 at the end).
    virtual int readRows(std::uint8_t *const *rows, int rowCount) = 0;
    // How many rows one readRows call can return at most; a good batch size.
    virtual int preferredRowBatch() const = 0;
};

} // namespace quorvant
