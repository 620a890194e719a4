// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "picture_rows.h"
#include "scaler.h"

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace quorvant {

// Nearest-neighbour sampling of one axis: for each target index, the source index whose pixel
// centre lies nearest to the target pixel's centre, mapped evenly across the whole source.
// Shrinking drops source pixels, enlarging repeats them; no two are ever averaged.
std::vector<int> nearestIndices(int sourceSize, int targetSize);

// Exif orientations, 1 to 8: how the stored picture is turned to be shown. 2 mirrors it left to
// right, 3 turns it 180 degrees, 4 mirrors it top to bottom, 5 transposes it, 6 turns it 90
// degrees clockwise, 7 transverses it, 8 turns it 90 degrees anticlockwise.
// Shown rows are the stored rows in their order: as stored, or mirrored left to right.
inline bool keepsRowOrder(int orientation)
{
    return orientation == 1 || orientation == 2;
}

// Samples decoded source rows into target rows of 3-byte RGB.
class RowSampler
{
public:
    RowSampler(DecodedLayout layout, std::span<const std::uint8_t> palette, int sourceWidth,
               int targetWidth);
    // Target pixel i takes the source row's pixel sourceColumns[i].
    RowSampler(DecodedLayout layout, std::span<const std::uint8_t> palette,
               std::vector<int> sourceColumns);
    void sample(const std::uint8_t *source, std::uint8_t *targetRgb) const;

private:
    DecodedLayout layout_;
    std::uint8_t palette_[256] = {};
    std::vector<int> offsets_; // byte offset in the source row of each target pixel
};

// Receives the target rows of streamNearest, top to bottom.
class TargetRowSink
{
public:
    virtual ~TargetRowSink() = default;
    // Room for the next target row, 3 bytes per pixel. The row handed out before it must stay as
    // it is until this row is done: an enlarged row is copied from its predecessor.
    virtual std::uint8_t *nextRow() = 0;
    // The row last handed out is complete.
    virtual void rowDone() = 0;
    // A batch of source rows has been decoded. A sink may throw here to end a decode that is no
    // longer wanted: between batches the codec is in no half-done state.
    virtual void batchDecoded() {}
};

// Decodes every remaining row of a started decode and samples the whole picture by nearest
// neighbour onto targetWidth x targetHeight, handing each target row to `sink` as soon as its
// source row is decoded; only a batch of decoded rows is held at a time. Codec errors propagate
// as they come: the rows already done stay with the sink. `mirrored` samples the picture
// mirrored left to right (orientation 2), which keeps the order of the rows.
void streamNearest(PictureRows &decoder, int targetWidth, int targetHeight, TargetRowSink &sink,
                   bool mirrored = false);

// Decodes every remaining row of a started decode and samples the picture as it is shown (the
// decoded one turned by `orientation`) by nearest neighbour onto `raster`: targetHeight rows of
// targetWidth 3-byte RGB pixels, packed. The same as turning the whole decoded picture and then
// sampling it, without ever holding it: only a batch of decoded rows is held at a time. Target
// pixels whose source rows are not reached (a codec error) keep what they held.
// `batchDecoded` runs after every batch of decoded rows, before they are sampled; it may throw
// to end a decode that is no longer wanted.
void sampleTurned(PictureRows &decoder, int orientation, int targetWidth, int targetHeight,
                  std::uint8_t *raster, const std::function<void()> &batchDecoded = {});

// Nearest-neighbour scaling as the engine's Scaler: the exact path every default run takes.
const Scaler &nearestScaler();

} // namespace quorvant
