// SPDX-License-Identifier: GPL-3.0-or-later
#include "nearest.h"

#include <algorithm>

namespace quorvant {

std::vector<int> nearestIndices(int sourceSize, int targetSize)
{
    std::vector<int> indices(static_cast<std::size_t>(std::max(targetSize, 0)));
    const long long s = sourceSize;
    const long long t = targetSize;
    for (long long d = 0; d < t; ++d)
        indices[static_cast<std::size_t>(d)] = static_cast<int>(((2 * d + 1) * s) / (2 * t));
    return indices;
}

RowSampler::RowSampler(DecodedLayout layout, std::span<const std::uint8_t> palette,
                       int sourceWidth, int targetWidth)
    : RowSampler(layout, palette, nearestIndices(sourceWidth, targetWidth))
{
}

RowSampler::RowSampler(DecodedLayout layout, std::span<const std::uint8_t> palette,
                       std::vector<int> sourceColumns)
    : layout_(layout), offsets_(std::move(sourceColumns))
{
    std::copy_n(palette.begin(), std::min<std::size_t>(palette.size(), 256), palette_);
    const int bytesPerPixel = layout == DecodedLayout::Rgb    ? 3
                              : layout == DecodedLayout::Cmyk ? 4
                                                              : 1;
    for (int &x : offsets_)
        x *= bytesPerPixel;
}

void RowSampler::sample(const std::uint8_t *source, std::uint8_t *target) const
{
    switch (layout_) {
    case DecodedLayout::Rgb:
        for (int offset : offsets_) {
            const std::uint8_t *p = source + offset;
            target[0] = p[0];
            target[1] = p[1];
            target[2] = p[2];
            target += 3;
        }
        break;
    case DecodedLayout::Gray:
        for (int offset : offsets_) {
            std::fill_n(target, 3, source[offset]);
            target += 3;
        }
        break;
    case DecodedLayout::Palette:
        for (int offset : offsets_) {
            const std::uint8_t gray = palette_[source[offset]];
            target[0] = gray;
            target[1] = gray;
            target[2] = gray;
            target += 3;
        }
        break;
    case DecodedLayout::Cmyk:
        // Adobe writes CMYK inverted: a stored value is 255 - ink, so colour = stored * K / 255.
        for (int offset : offsets_) {
            const std::uint8_t *p = source + offset;
            const unsigned k = p[3];
            target[0] = static_cast<std::uint8_t>((p[0] * k + 127) / 255);
            target[1] = static_cast<std::uint8_t>((p[1] * k + 127) / 255);
            target[2] = static_cast<std::uint8_t>((p[2] * k + 127) / 255);
            target += 3;
        }
        break;
    }
}

namespace {

// The decoder's rows, a batch at a time.
class DecodedRows
{
public:
    explicit DecodedRows(PictureRows &decoder)
        : decoder_(decoder), batch_(std::max(decoder.preferredRowBatch(), 8)),
          stride_(static_cast<std::size_t>(decoder.outputWidth()) *
                  static_cast<std::size_t>(decoder.bytesPerPixel())),
          rows_(stride_ * static_cast<std::size_t>(batch_)),
          pointers_(static_cast<std::size_t>(batch_))
    {
        for (int i = 0; i < batch_; ++i)
            pointers_[static_cast<std::size_t>(i)] = rows_.data() + stride_ * i;
    }

    // Decodes the next batch; returns how many rows came (0 at the end).
    int next() { return decoder_.readRows(pointers_.data(), batch_); }
    const std::uint8_t *row(int i) const { return pointers_[static_cast<std::size_t>(i)]; }

private:
    PictureRows &decoder_;
    int batch_;
    std::size_t stride_;
    std::vector<std::uint8_t> rows_;
    std::vector<std::uint8_t *> pointers_;
};

std::vector<int> mirroredIndices(std::vector<int> indices, int size, bool mirrored)
{
    if (mirrored) {
        for (int &i : indices)
            i = size - 1 - i;
    }
    return indices;
}

} // namespace

void streamNearest(PictureRows &decoder, int targetWidth, int targetHeight, TargetRowSink &sink,
                   bool mirrored)
{
    // The rows as they come out: the file's size, or less when the decode is scaled.
    const int sourceWidth = decoder.outputWidth();
    const RowSampler sampler(
        decoder.layout(), decoder.palette(),
        mirroredIndices(nearestIndices(sourceWidth, targetWidth), sourceWidth, mirrored));
    const std::vector<int> sourceRowOf = nearestIndices(decoder.outputHeight(), targetHeight);

    DecodedRows rows(decoder);
    const std::size_t targetStride = static_cast<std::size_t>(std::max(targetWidth, 0)) * 3;
    int nextTarget = 0;
    int sourceRow = 0;
    while (nextTarget < targetHeight) {
        const int got = rows.next();
        if (got == 0)
            break;
        sink.batchDecoded();
        for (int i = 0; i < got; ++i, ++sourceRow) {
            const std::uint8_t *sampled = nullptr;
            while (nextTarget < targetHeight &&
                   sourceRowOf[static_cast<std::size_t>(nextTarget)] == sourceRow) {
                std::uint8_t *target = sink.nextRow();
                if (sampled)
                    std::copy_n(sampled, targetStride, target); // an enlarged row repeats
                else
                    sampler.sample(rows.row(i), target);
                sink.rowDone();
                sampled = target;
                ++nextTarget;
            }
        }
    }
    // Rows below the last one sampled still have to be read before the codec can finish.
    while (rows.next() > 0)
        sink.batchDecoded();
}

void sampleTurned(PictureRows &decoder, int orientation, int targetWidth, int targetHeight,
                  std::uint8_t *raster, const std::function<void()> &batchDecoded)
{
    const int storedWidth = decoder.outputWidth();
    const int storedHeight = decoder.outputHeight();
    // Shown pixel (u, v) is stored pixel (u, v), or (v, u) for a sideways turn, with the
    // stored columns and rows counted from the other end where the turn mirrors them.
    const bool sideways = orientation >= 5 && orientation <= 8;
    const bool columnsBackwards =
        orientation == 2 || orientation == 3 || orientation == 7 || orientation == 8;
    const bool rowsBackwards =
        orientation == 3 || orientation == 4 || orientation == 6 || orientation == 7;
    const std::vector<int> shownColumns =
        nearestIndices(sideways ? storedHeight : storedWidth, targetWidth);
    const std::vector<int> shownRows =
        nearestIndices(sideways ? storedWidth : storedHeight, targetHeight);

    // Each stored row feeds whole lines of the raster: its rows, or for a sideways turn its
    // columns. A line samples its stored row at the same columns as every other line.
    const std::vector<int> storedRowOfLine =
        mirroredIndices(sideways ? shownColumns : shownRows, storedHeight, rowsBackwards);
    const RowSampler sampler(
        decoder.layout(), decoder.palette(),
        mirroredIndices(sideways ? shownRows : shownColumns, storedWidth, columnsBackwards));
    const std::size_t rowBytes = static_cast<std::size_t>(std::max(targetWidth, 0)) * 3;
    const std::size_t lineStep = sideways ? 3 : rowBytes;
    const std::size_t pixelStep = sideways ? rowBytes : 3;
    const std::size_t pixelsPerLine =
        static_cast<std::size_t>(sideways ? targetHeight : targetWidth);
    std::vector<std::uint8_t> line(pixelsPerLine * 3);

    // The lines are taken in the order their stored rows come out of the decoder.
    const std::size_t lines = storedRowOfLine.size();
    const auto lineAt = [&](std::size_t n) { return rowsBackwards ? lines - 1 - n : n; };
    DecodedRows rows(decoder);
    std::size_t next = 0;
    int storedRow = 0;
    while (next < lines) {
        const int got = rows.next();
        if (got == 0)
            break;
        if (batchDecoded)
            batchDecoded();
        for (int i = 0; i < got; ++i, ++storedRow) {
            bool sampled = false;
            for (; next < lines && storedRowOfLine[lineAt(next)] == storedRow; ++next) {
                if (!sampled)
                    sampler.sample(rows.row(i), line.data());
                sampled = true;
                std::uint8_t *to = raster + lineAt(next) * lineStep;
                if (!sideways) {
                    std::copy_n(line.data(), rowBytes, to);
                    continue;
                }
                for (std::size_t p = 0; p < pixelsPerLine; ++p, to += pixelStep)
                    std::copy_n(line.data() + p * 3, 3, to);
            }
        }
    }
    // Rows past the last one sampled still have to be read before the codec can finish.
    while (rows.next() > 0) {
        if (batchDecoded)
            batchDecoded();
    }
}

namespace {

// Target rows handed to the encoder per call.
constexpr int kTargetRowBatch = 16;

// Gathers target rows into batches for the writer, so that only a batch is held at a time.
class WriterSink final : public TargetRowSink
{
public:
    WriterSink(PictureWriter &encoder, int targetWidth)
        : encoder_(encoder), rows_(static_cast<std::size_t>(targetWidth) * 3 * kTargetRowBatch),
          pointers_(kTargetRowBatch)
    {
        for (int i = 0; i < kTargetRowBatch; ++i)
            pointers_[static_cast<std::size_t>(i)] =
                rows_.data() + static_cast<std::size_t>(targetWidth) * 3 * i;
    }

    std::uint8_t *nextRow() override { return pointers_[static_cast<std::size_t>(pending_)]; }

    // A flush leaves the slots' contents alone, so the row before the next one stays intact.
    void rowDone() override
    {
        if (++pending_ == kTargetRowBatch)
            flush();
    }

    void flush()
    {
        if (pending_ > 0)
            encoder_.writeRows(pointers_.data(), pending_);
        pending_ = 0;
    }

private:
    PictureWriter &encoder_;
    std::vector<std::uint8_t> rows_;
    std::vector<std::uint8_t *> pointers_;
    int pending_ = 0;
};

std::size_t rasterBytes(int width, int height)
{
    return static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3;
}

// A turned photo's target rows come out of the decoder in no useful order (a sideways turn
// makes them of its columns): they are gathered in a raster of the target's size, never one of
// the source's, and encoded once the decode is done.
void writeTurned(PictureRows &decoder, int orientation, int width, int height,
                 PictureWriter &encoder)
{
    std::vector<std::uint8_t> raster(rasterBytes(width, height));
    sampleTurned(decoder, orientation, width, height, raster.data());
    const std::size_t stride = static_cast<std::size_t>(width) * 3;
    std::uint8_t *rows[kTargetRowBatch];
    for (int y = 0; y < height; y += kTargetRowBatch) {
        const int count = std::min(kTargetRowBatch, height - y);
        for (int i = 0; i < count; ++i)
            rows[i] = raster.data() + stride * static_cast<std::size_t>(y + i);
        encoder.writeRows(rows, count);
    }
}

class NearestScaler final : public Scaler
{
public:
    ScalerNeeds needsFor(PixelSize, int orientation, PixelSize target) const override
    {
        return {.memory =
                    keepsRowOrder(orientation) ? 0 : rasterBytes(target.width, target.height)};
    }

    void scale(PictureRows &rows, int orientation, PixelSize target,
               PictureWriter &writer) const override
    {
        if (!keepsRowOrder(orientation))
            return writeTurned(rows, orientation, target.width, target.height, writer);
        WriterSink sink(writer, target.width);
        streamNearest(rows, target.width, target.height, sink, orientation == 2);
        sink.flush();
    }
};

} // namespace

const Scaler &nearestScaler()
{
    static const NearestScaler scaler;
    return scaler;
}

} // namespace quorvant
