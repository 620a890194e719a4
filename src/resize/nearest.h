#pragma once

#include "jpeg_codec.h"

#include <cstdint>
#include <span>
#include <vector>

namespace quorvant {

// Nearest-neighbour sampling of one axis: for each target index, the source index whose pixel
// centre lies nearest to the target pixel's centre, mapped evenly across the whole source.
// Shrinking drops source pixels, enlarging repeats them; no two are ever averaged.
std::vector<int> nearestIndices(int sourceSize, int targetSize);

// Samples decoded source rows into target rows of 3-byte RGB.
class RowSampler
{
public:
    RowSampler(DecodedLayout layout, std::span<const std::uint8_t> palette, int sourceWidth,
               int targetWidth);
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

// Decodes every remaining row of a started decoder and samples the whole picture by nearest
// neighbour onto targetWidth x targetHeight, handing each target row to `sink` as soon as its
// source row is decoded; only a batch of decoded rows is held at a time. Codec errors propagate
// as they come: the rows already done stay with the sink.
void streamNearest(JpegDecoder &decoder, int targetWidth, int targetHeight, TargetRowSink &sink);

} // namespace quorvant
